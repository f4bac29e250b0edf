#include "flux_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

// The 64-bit word w of marks made 32 bits at a time (see kernels::kWidesPerRow), as a whole: the marks
// are made 64 bits at a time, aligned, so that each store reaches the next load of the same word.
inline uint64_t Wide(const uint32_t* bits, std::size_t w) {
  uint64_t v = 0;
  std::memcpy(&v, bits + 2 * w, sizeof v);
  return v;
}
inline void SetWide(uint32_t* bits, std::size_t w, uint64_t v) { std::memcpy(bits + 2 * w, &v, sizeof v); }

// Clears the words of n marks, each in `rows` rows and both words of each (and so perhaps more than
// it marked: the marks are made again next). The same number of rows for every granule keeps the loop
// free of branches the processor cannot foresee.
void ClearMarks(uint32_t* bits, const kernels::Marks& m, std::size_t n, uint32_t rows) {
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t w = m.wide[k];
    for (uint32_t r = 0; r < rows; ++r, w += kWidesPerRow) {
      SetWide(bits, w, 0);
      SetWide(bits, w + 1, 0);
    }
  }
}

using MarkRectsFn = void (*)(const double*, const double*, const int32_t*, std::size_t, const kernels::MarkRules&,
                             const kernels::Marks&);
void MarkRectsOneByOne(const double* x, const double* y, const int32_t* cell, std::size_t n,
                       const kernels::MarkRules& r, const kernels::Marks& out) {
  kernels::MarkRectsScalar(x, y, cell, 0, n, r, out);
}
MarkRectsFn ChooseMarkRects() {
#if VELTRANE_X86_VECTORS
  return ForVectorPath<MarkRectsFn>(MarkRectsOneByOne, MarkRectsOneByOne, kernels::MarkRectsAvx2);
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
      k_(MaxFluxCount), cell_(MaxFluxCount) {}

std::size_t FluxIndex::Bytes() const {
  return detail::Bytes(velocityAngle_) + detail::Bytes(turned_) + detail::Bytes(isTurned_) + detail::Bytes(y_) +
         detail::Bytes(x_) + detail::Bytes(k_) + detail::Bytes(cell_);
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
    for (std::size_t k = 0; k < count; ++k) k_[k] = static_cast<int32_t>(k);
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
  for (std::size_t n = 0; n < count; ++n) {
    const std::size_t m = first + static_cast<std::size_t>(k_[n]);
    const int32_t code = codes[m];
    if ((code & kWrappedFlag) != 0) Hit[m] = 0;
    y_[n] = Y[m];
    x_[n] = X[m];
    cell_[n] = code & kCellCodeMask;
  }
}

void FluxIndex::Index() {
  const std::size_t count = count_;
  // By cell and each cell's by y: an insertion sort, the entries being in the last cycle's order, which
  // they mostly keep (a flux granule crosses into another cell only every hundred cycles or so, and
  // passes another of its cell along y only when one of them was turned).
  auto goesBefore = [&](std::size_t a, int32_t cell, double y) { return cell < cell_[a] || (cell == cell_[a] && y < y_[a]); };
  for (std::size_t n = 1; n < count; ++n) {
    const int32_t cell = cell_[n];
    const double y = y_[n];
    if (!goesBefore(n - 1, cell, y)) continue;
    const double x = x_[n];
    const int32_t k = k_[n];
    std::size_t at = n;
    for (; at > 0 && goesBefore(at - 1, cell, y); --at) {
      y_[at] = y_[at - 1];
      x_[at] = x_[at - 1];
      k_[at] = k_[at - 1];
      cell_[at] = cell_[at - 1];
    }
    y_[at] = y;
    x_[at] = x;
    k_[at] = k;
    cell_[at] = cell;
  }
  for (int32_t k = 0; k < cellCount_; ++k) range_[static_cast<std::size_t>(cells_[static_cast<std::size_t>(k)])] = {};
  // Each cell's stretch, and the cells in order, without a branch per cell (those in no cell come last,
  // in range_[kNoCellCode]).
  int32_t cells = 0;
  int32_t before = -1;
  for (std::size_t n = 0; n < count; ++n) {
    const int32_t c = cell_[n];
    Range& range = range_[static_cast<std::size_t>(c)];
    const bool starts = c != before;
    range.begin = starts ? static_cast<int32_t>(n) : range.begin;
    range.end = static_cast<int32_t>(n) + 1;
    cells_[static_cast<std::size_t>(cells)] = static_cast<int16_t>(c);
    cells += starts ? 1 : 0;
    before = c;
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
  // own), and both words of each: the loops then have no branch that the processor cannot foresee.
  uint32_t rows = 0;
  for (std::size_t n = 0; n < count; ++n) rows = std::max(rows, marks.rows[n]);
  for (std::size_t n = 0; n < count; ++n) {
    const uint32_t own = marks.rows[n];
    std::size_t w = marks.wide[n];
    for (uint32_t r = 0; r < rows; ++r, w += kWidesPerRow) {
      const uint64_t keep = r < own ? ~uint64_t{0} : 0;
      SetWide(bits, w, Wide(bits, w) | (marks.lo[n] & keep));
      SetWide(bits, w + 1, Wide(bits, w + 1) | (marks.hi[n] & keep));
    }
  }
  table.count = count;
  table.most = rows;
}

[[gnu::noinline]] int32_t FluxIndex::Striker(std::size_t c, double x, double y, double diameter, double diameterSq) const {
  auto from = static_cast<std::size_t>(range_[c].begin);
  auto end = static_cast<std::size_t>(range_[c].end);
  // The stretch within reach along y (the cell's granules are sorted by y): found by halving in a
  // crowded cell, by walking in a sparse one.
  if (end - from > 16) {
    const double* const ys = y_.data();
    from = static_cast<std::size_t>(std::partition_point(ys + from, ys + end, [&](double fy) { return y - fy >= diameter; }) - ys);
  }
  int32_t other = INT32_MAX;
  for (std::size_t n = from; n < end; ++n) {
    if (y - y_[n] >= diameter) continue;
    if (!(y_[n] - y < diameter)) break;
    const double dx = x - x_[n];
    const double dy = y - y_[n];
    if (dx * dx + dy * dy < diameterSq && k_[n] < other) other = k_[n];
  }
  return other == INT32_MAX ? INT32_MAX : static_cast<int32_t>(first_) + other;
}

void FluxIndex::Claim() const {
  FetchToWrite(y_.data(), count_ * sizeof(double));
  FetchToWrite(x_.data(), count_ * sizeof(double));
  FetchToWrite(k_.data(), count_ * sizeof(int32_t));
  FetchToWrite(range_.data(), sizeof range_);
}

}  // namespace veltrane::detail
