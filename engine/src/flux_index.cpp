#include "flux_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "veltrane/maths.h"
#include "veltrane/simd.h"

namespace veltrane::detail {

namespace {

using kernels::Motion;

// Moves granules with steps of their own, with the widest kernel the chosen path allows.
using MoveEachFn = void (*)(double*, double*, const double*, const double*, int32_t*, std::size_t, const Motion&);

template <std::size_t (*Kernel)(double*, double*, const double*, const double*, int32_t*, std::size_t, const Motion&),
          bool kKeptInside>
void MoveEachWith(double* X, double* Y, const double* VX, const double* VY, int32_t* codes, std::size_t n,
                  const Motion& m) {
  const std::size_t done = Kernel(X, Y, VX, VY, codes, n, m);
  kernels::MoveEach<lanes::Scalar, kKeptInside>(X + done, Y + done, VX + done, VY + done, codes + done, n - done, m);
}

template <bool kKeptInside>
MoveEachFn ChooseMoveEach() {
  using kernels::MoveEach;
#if VELTRANE_X86_VECTORS
  return ForVectorPath<MoveEachFn>(
      MoveEachWith<MoveEach<lanes::Scalar, kKeptInside>, kKeptInside>,
      MoveEachWith<MoveEach<lanes::Sse2, kKeptInside>, kKeptInside>,
      MoveEachWith<kKeptInside ? kernels::MoveEachAvx2KeptInside : kernels::MoveEachAvx2, kKeptInside>);
#elif VELTRANE_WASM_VECTORS
  return MoveEachWith<MoveEach<lanes::Wasm128, kKeptInside>, kKeptInside>;
#else
  return MoveEachWith<MoveEach<lanes::Scalar, kKeptInside>, kKeptInside>;
#endif
}
const MoveEachFn kMoveEach[2] = {ChooseMoveEach<false>(), ChooseMoveEach<true>()};

// Asks the processor for data about to be written, without waiting for it: the lines come for writing, and the other processors' copies
// are dropped now rather than at the first store. (GCC emits a plain prefetch for a write unless told
// that the processor has the write form; every x86-64 processor runs it, as a hint or a no-op.)
void FetchToWrite(const void* data, std::size_t bytes) {
  const char* const p = static_cast<const char*>(data);
  for (std::size_t at = 0; at < bytes; at += 64) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    asm volatile("prefetchw %0" : : "m"(p[at]));
#else
    __builtin_prefetch(p + at, 1);
#endif
  }
}

// The 64-bit word w of marks read 32 bits at a time (see kernels::kWidesPerRow), as a whole: its low
// half is 32-bit word 2 w, whatever the byte order. Where the bytes lie low first (x86, WebAssembly),
// that is the 64-bit word's own layout, read and written in one access (the compiler does not merge
// the halves by itself); elsewhere it is composed of its halves. The marks are made 64 bits at a time,
// aligned, so that each store reaches the next load of the same word.
inline uint64_t Wide(const uint32_t* bits, std::size_t w) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v = 0;
    std::memcpy(&v, bits + 2 * w, sizeof v);
    return v;
  } else {
    return uint64_t{bits[2 * w]} | uint64_t{bits[2 * w + 1]} << 32U;
  }
}
inline void SetWide(uint32_t* bits, std::size_t w, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bits + 2 * w, &v, sizeof v);
  } else {
    bits[2 * w] = static_cast<uint32_t>(v);
    bits[2 * w + 1] = static_cast<uint32_t>(v >> 32U);
  }
}

// Clears the words of n marks, each in `rows` rows (and so perhaps more than it marked: the marks are
// made again next). The same number of rows for every granule keeps the loop free of branches the
// processor cannot foresee; the second word of a row, which few marks reach, only where they do.
void ClearMarks(uint32_t* bits, const kernels::Marks& m, std::size_t n, uint32_t rows) {
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t w = m.wide[k];
    if (m.hi[k] == 0) {
      for (uint32_t r = 0; r < rows; ++r, w += kWidesPerRow) SetWide(bits, w, 0);
    } else {
      for (uint32_t r = 0; r < rows; ++r, w += kWidesPerRow) {
        SetWide(bits, w, 0);
        SetWide(bits, w + 1, 0);
      }
    }
  }
}

using MarkRectsFn = void (*)(const double*, const double*, const int32_t*, std::size_t, const kernels::MarkRules&,
                             const kernels::Marks&);
[[maybe_unused]] void MarkRectsOneByOne(const double* x, const double* y, const int32_t* cell, std::size_t n,
                       const kernels::MarkRules& r, const kernels::Marks& out) {
  kernels::MarkRectsScalar(x, y, cell, 0, n, r, out);
}
MarkRectsFn ChooseMarkRects() {
#if VELTRANE_X86_VECTORS
  return ForVectorPath<MarkRectsFn>(MarkRectsOneByOne, MarkRectsOneByOne, kernels::MarkRectsAvx2);
#elif VELTRANE_WASM_VECTORS
  return kernels::MarkRectsWasm128;
#else
  return MarkRectsOneByOne;
#endif
}
const MarkRectsFn kMarkRects = ChooseMarkRects();

// Words past the last row of marks that a granule's marks may reach (see ClearMarks and Mark): a whole
// cell's rows and one word more.
constexpr std::size_t kMarkSlack = (kRowsPerCell + 1) * kWordsPerRow + 2;

template <class T>
std::size_t Bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

}  // namespace

MarkTable::MarkTable()
    : bits(kReachWords + kMarkSlack), wide(MaxFluxCount), rows(MaxFluxCount), lo(MaxFluxCount), hi(MaxFluxCount) {}

std::size_t MarkTable::Bytes() const {
  return detail::Bytes(bits) + detail::Bytes(wide) + detail::Bytes(rows) + detail::Bytes(lo) + detail::Bytes(hi);
}

FluxIndex::FluxIndex()
    : velocityAngle_(MaxFluxCount), turned_(MaxFluxCount), isTurned_(MaxFluxCount), y_(MaxFluxCount), x_(MaxFluxCount),
      order_(MaxFluxCount), starts_(MaxFluxCount + 1), cell_(MaxFluxCount) {}

std::size_t FluxIndex::Bytes() const {
  return detail::Bytes(velocityAngle_) + detail::Bytes(turned_) + detail::Bytes(isTurned_) + detail::Bytes(y_) +
         detail::Bytes(x_) + detail::Bytes(order_) + detail::Bytes(starts_) + detail::Bytes(cell_);
}

void FluxIndex::Layout(std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) velocityAngle_[k] = std::numeric_limits<double>::quiet_NaN();
  fresh_ = true;  // the next Move enters them in table order
  anyTurned_ = true;
}

void FluxIndex::Move(ParticleTable& P, std::size_t first, std::size_t count, double step, const Motion& motion,
                     bool keptInside, int32_t* codes) {
  double* const X = P.X.data();
  double* const Y = P.Y.data();
  double* const VX = P.VX.data();
  double* const VY = P.VY.data();
  int32_t* const Hit = P.Hit.data();
  const double* const Angle = P.Angle.data();
  if (fresh_ || first != first_ || count != count_) {
    // A new layout (or new counts): in table order.
    fresh_ = false;
    first_ = first;
    count_ = count;
    for (std::size_t k = 0; k < count; ++k) order_[k] = static_cast<int16_t>(k);
    anyTurned_ = true;
  }
  auto velocity = [&](std::size_t k) {
    const std::size_t m = first + k;
    if (BitsOf(Angle[m]) == BitsOf(velocityAngle_[k])) return;
    double sine = 0, cosine = 0;
    SinCos(Angle[m], &sine, &cosine);
    VX[m] = cosine * step;
    VY[m] = sine * step;
    velocityAngle_[k] = Angle[m];
  };
  if (anyTurned_) {
    for (std::size_t k = 0; k < count; ++k) velocity(k);
  } else {
    for (std::size_t t = 0; t < turnedCount_; ++t) velocity(static_cast<std::size_t>(turned_[t]));
  }
  for (std::size_t t = 0; t < turnedCount_; ++t) isTurned_[static_cast<std::size_t>(turned_[t])] = 0;
  anyTurned_ = false;
  turnedCount_ = 0;
  kMoveEach[keptInside ? 1 : 0](X + first, Y + first, VX + first, VY + first, codes + first, count, motion);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t m = first + k;
    const int32_t code = codes[m];
    if ((code & kWrappedFlag) != 0) Hit[m] = 0;
    y_[k] = Y[m];
    x_[k] = X[m];
    cell_[k] = code & kCellCodeMask;
  }
}

void FluxIndex::Index(bool byY) {
  byY_ = byY;
  const std::size_t count = count_;
  // The order by cell and each cell's by y: an insertion sort of the granules' numbers, in the last
  // cycle's order, which they mostly keep (a flux granule crosses into another cell only every hundred
  // cycles or so, and passes another of its cell along y only when one of them was turned).
  int16_t* const order = order_.data();
  const int32_t* const cellOf = cell_.data();
  const double* const yOf = y_.data();
  // The entries out of order, found without a branch: those before the greatest of the ones before
  // them (inserting one in its place leaves that greatest where it was, for the next).
  int16_t* const late = starts_.data();
  std::size_t lateCount = 0;
  int32_t topCell = count > 0 ? cellOf[order[0]] : 0;
  double topY = count > 0 ? yOf[order[0]] : 0;
  for (std::size_t n = 1; n < count; ++n) {
    const int16_t k = order[n];
    const int32_t cell = cellOf[k];
    const double y = yOf[k];
    const bool before = (cell < topCell) | (byY & (cell == topCell) & (y < topY));
    late[lateCount] = static_cast<int16_t>(n);
    lateCount += before ? 1 : 0;
    topCell = before ? topCell : cell;
    topY = before ? topY : y;
  }
  // Each into its place, in ascending order of position (an insertion moves only the entries before it).
  for (std::size_t j = 0; j < lateCount; ++j) Insert(static_cast<std::size_t>(late[j]));
  for (int32_t k = 0; k < cellCount_; ++k) range_[static_cast<std::size_t>(cells_[static_cast<std::size_t>(k)])] = {};
  // Where each cell's stretch begins, listed without a branch, and then each cell's stretch (those in no
  // cell come last, in range_[kNoCellCode]).
  int16_t* const starts = starts_.data();
  std::size_t stretches = 0;
  int32_t before = -1;
  for (std::size_t n = 0; n < count; ++n) {
    const int32_t c = cell_[static_cast<std::size_t>(order[n])];
    starts[stretches] = static_cast<int16_t>(n);
    stretches += c != before ? 1 : 0;
    before = c;
  }
  starts[stretches] = static_cast<int16_t>(count);
  int32_t cells = 0;
  for (std::size_t b = 0; b < stretches; ++b) {
    const int32_t c = cell_[static_cast<std::size_t>(order[static_cast<std::size_t>(starts[b])])];
    range_[static_cast<std::size_t>(c)] = {starts[b], starts[b + 1]};
    cells_[static_cast<std::size_t>(cells++)] = static_cast<int16_t>(c);
  }
  // The last may be those in no cell, which are no cell's.
  if (cells > 0 && cells_[static_cast<std::size_t>(cells) - 1] == kNoCellCode) --cells;
  range_[kNoCellCode] = {};
  cellCount_ = cells;
}

// Marks the squares where the flux granules can strike. A free granule that a flux granule strikes
// lies less than a diameter from it along both axes (see Striker), so, in exact arithmetic, less than
// reach = diameter + 1e-9 (the rounding of the differences is far smaller than the margin). Its square
// number then lies from that of x - reach to that of x + reach, those being computed in rounded
// arithmetic too (the margin again covers it), and the same along y; and it lies in the same cell, whose
// squares bound the marks. Outside the validated diameters (NaN, negative, huge) the whole cell is marked.
void FluxIndex::Mark(MarkTable& table, double diameter) const {
  uint32_t* const bits = table.bits.data();
  const kernels::Marks marks{table.wide.data(), table.rows.data(), table.lo.data(), table.hi.data()};
  // The last marks go.
  ClearMarks(bits, marks, table.count, table.most);
  const std::size_t count = count_;
  // The square numbers of x - reach and x + reach are those of 64 x - 64 reach and 64 x + 64 reach
  // (scaling by a power of two commutes with the rounding), and the same along y.
  const double reach = diameter + 1e-9;
  const kernels::MarkRules rules{reach * kColumnsPerUnit, reach * kRowsPerUnit, !(diameter > 0.0 && diameter <= WorldWidth)};
  kMarkRects(x_.data(), y_.data(), cell_.data(), count, rules, marks);
  // Every granule marks as many rows as the one that marks most (with nothing, in the rows past its
  // own): the loops then have no branch that the processor cannot foresee; the second word of a row,
  // which few marks reach, only where they do.
  uint32_t rows = 0;
  for (std::size_t n = 0; n < count; ++n) rows = std::max(rows, marks.rows[n]);
  auto mark = [&](std::size_t n) {
    const uint32_t own = marks.rows[n];
    std::size_t w = marks.wide[n];
    const uint64_t lo = marks.lo[n], hi = marks.hi[n];
    if (hi == 0) {
      for (uint32_t r = 0; r < rows; ++r, w += kWidesPerRow) SetWide(bits, w, Wide(bits, w) | (r < own ? lo : 0));
    } else {
      for (uint32_t r = 0; r < rows; ++r, w += kWidesPerRow) {
        SetWide(bits, w, Wide(bits, w) | (r < own ? lo : 0));
        SetWide(bits, w + 1, Wide(bits, w + 1) | (r < own ? hi : 0));
      }
    }
  };
  // Four granules far apart in the table at a time: granules next to each other in it often mark the
  // same words (they start as one column), and each such word would wait for the last one's store.
  const std::size_t quarter = (count + 3) / 4;
  for (std::size_t n = 0; n < quarter; ++n) {
    for (std::size_t j = n; j < count; j += quarter) mark(j);
  }
  table.count = count;
  table.most = rows;
}

// Moves order_[n] down to its place among order_[0 .. n - 1], which are in order.
[[gnu::noinline]] void FluxIndex::Insert(std::size_t n) {
  int16_t* const order = order_.data();
  const int16_t moving = order[n];
  const int32_t cell = cell_[static_cast<std::size_t>(moving)];
  const double y = y_[static_cast<std::size_t>(moving)];
  const bool byY = byY_;
  auto goesBefore = [&](int16_t a) {
    const auto k = static_cast<std::size_t>(a);
    return cell < cell_[k] || (byY && cell == cell_[k] && y < y_[k]);
  };
  std::size_t at = n;
  for (; at > 0 && goesBefore(order[at - 1]); --at) order[at] = order[at - 1];
  order[at] = moving;
}

[[gnu::noinline]] int32_t FluxIndex::Striker(std::size_t c, double x, double y, double diameter, double diameterSq) const {
  const int16_t* const order = order_.data();
  auto from = static_cast<std::size_t>(range_[c].begin);
  auto end = static_cast<std::size_t>(range_[c].end);
  int32_t other = INT32_MAX;
  if (!byY_) {
    // In no order: each one of the cell.
    for (std::size_t n = from; n < end; ++n) {
      const auto k = static_cast<std::size_t>(order[n]);
      if (!(y - y_[k] < diameter && y_[k] - y < diameter)) continue;
      const double dx = x - x_[k];
      const double dy = y - y_[k];
      if (dx * dx + dy * dy < diameterSq && static_cast<int32_t>(k) < other) other = static_cast<int32_t>(k);
    }
    return other == INT32_MAX ? INT32_MAX : static_cast<int32_t>(first_) + other;
  }
  // In order of y: the stretch within reach along y, found by halving in a crowded cell, by walking in a
  // sparse one.
  if (end - from > 16) {
    from = static_cast<std::size_t>(std::partition_point(order + from, order + end, [&](int16_t k) {
                                      return y - y_[static_cast<std::size_t>(k)] >= diameter;
                                    }) - order);
  }
  for (std::size_t n = from; n < end; ++n) {
    const auto k = static_cast<std::size_t>(order[n]);
    if (y - y_[k] >= diameter) continue;
    if (!(y_[k] - y < diameter)) break;
    const double dx = x - x_[k];
    const double dy = y - y_[k];
    if (dx * dx + dy * dy < diameterSq && static_cast<int32_t>(k) < other) other = static_cast<int32_t>(k);
  }
  return other == INT32_MAX ? INT32_MAX : static_cast<int32_t>(first_) + other;
}

void FluxIndex::Claim() const {
  // (Only worth it when other threads read these: see RunCycle.)
  FetchToWrite(y_.data(), count_ * sizeof(double));
  FetchToWrite(x_.data(), count_ * sizeof(double));
  FetchToWrite(cell_.data(), count_ * sizeof(int32_t));
  FetchToWrite(order_.data(), count_ * sizeof(int16_t));
  FetchToWrite(range_.data(), sizeof range_);
}

}  // namespace veltrane::detail
