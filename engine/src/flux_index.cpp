#include "flux_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "veltrane/maths.h"
#include "veltrane/simd.h"

namespace veltrane::detail {

// The bits of a double (std::bit_cast, which the WebAssembly toolchain lacks).
inline uint64_t BitsOf(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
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

// Asks the processor for `bytes` from `data`, without waiting for them.
void Fetch(const void* data, std::size_t bytes) {
  const char* const p = static_cast<const char*>(data);
  for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
}

// The same for data about to be written: the lines come for writing, and the other processors' copies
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

template <class T>
std::size_t Bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

}  // namespace

FluxIndex::FluxIndex()
    : velocityAngle_(MaxFluxCount), cell_(MaxFluxCount), order_(MaxFluxCount), byCell_(MaxFluxCount) {
  for (std::size_t code = kWrappedFlag; code < attention_.size(); ++code) attention_[code] = kClearHit;
}

std::size_t FluxIndex::Bytes() const {
  return detail::Bytes(velocityAngle_) + detail::Bytes(cell_) + detail::Bytes(order_) + detail::Bytes(byCell_);
}

void FluxIndex::Layout(std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    velocityAngle_[k] = std::numeric_limits<double>::quiet_NaN();
    order_[k] = static_cast<int16_t>(k);
  }
}

void FluxIndex::Move(ParticleTable& P, std::size_t first, std::size_t count, double step, const Motion& motion,
                     bool keptInside, int32_t* codes) {
  double* const X = P.X.data();
  double* const Y = P.Y.data();
  double* const VX = P.VX.data();
  double* const VY = P.VY.data();
  int32_t* const Hit = P.Hit.data();
  const double* const Angle = P.Angle.data();
  cellStart_.fill(0);
  nowList_ ^= 1;
  int16_t* const cells = cellLists_[static_cast<std::size_t>(nowList_)].data();
  cellCountBefore_ = cellCount_;
  cellCount_ = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t m = first + k;
    if (BitsOf(Angle[m]) != BitsOf(velocityAngle_[k])) {
      double sine = 0, cosine = 0;
      SinCos(Angle[m], &sine, &cosine);
      VX[m] = cosine * step;
      VY[m] = sine * step;
      velocityAngle_[k] = Angle[m];
    }
  }
  int32_t* const code = codes + first;
  kMoveEach[keptInside ? 1 : 0](X + first, Y + first, VX + first, VY + first, code, count, motion);
  for (std::size_t k = 0; k < count; ++k) {
    if ((code[k] & kWrappedFlag) != 0) Hit[first + k] = 0;
    const int32_t cellCode = code[k] & kCellCodeMask;
    const int32_t cell = cellCode == kNoCellCode ? kNoCell : cellCode;
    cell_[k] = cell;
    if (cell != kNoCell && cellStart_[static_cast<std::size_t>(cell) + 1]++ == 0) {
      cells[cellCount_++] = static_cast<int16_t>(cell);
    }
  }
}

void FluxIndex::Index(const ParticleTable& P, std::size_t first, std::size_t count, double diameter) {
  const double* const X = P.X.data();
  const double* const Y = P.Y.data();
  for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
  std::copy(cellStart_.begin(), cellStart_.end() - 1, cellFill_.begin());
  for (std::size_t n = 0; n < count; ++n) {
    const auto k = static_cast<std::size_t>(order_[n]);
    if (cell_[k] == kNoCell) continue;
    const auto slot = static_cast<std::size_t>(cellFill_[static_cast<std::size_t>(cell_[k])]++);
    byCell_[slot] = {Y[first + k], X[first + k], static_cast<int32_t>(first + k)};
  }
  // The attention table changes only at the cells that had flux granules in the last cycle or have
  // them now; it is written only where it changes, so the other threads keep their copies of the
  // unchanged lines.
  auto attend = [&](std::size_t c, uint8_t need) {
    if (attention_[c] != need) attention_[c] = need;
    if (attention_[c + kWrappedFlag] != (need | kClearHit)) attention_[c + kWrappedFlag] = need | kClearHit;
  };
  const int16_t* const before = cellLists_[static_cast<std::size_t>(nowList_ ^ 1)].data();
  const int16_t* const cells = Cells();
  for (int32_t k = 0; k < cellCountBefore_; ++k) attend(static_cast<std::size_t>(before[k]), 0);
  for (int32_t k = 0; k < cellCount_; ++k) {
    const auto c = static_cast<std::size_t>(cells[k]);
    attend(c, kTestFlux);
    // By y: an insertion sort, the granules of a cell being few and mostly in order already.
    FluxEntry* const begin = byCell_.data() + cellStart_[c];
    FluxEntry* const end = byCell_.data() + cellStart_[c + 1];
    for (FluxEntry* e = begin + 1; e < end; ++e) {
      const FluxEntry moving = *e;
      FluxEntry* at = e;
      for (; at > begin && moving.y < (at - 1)->y; --at) *at = *(at - 1);
      *at = moving;
    }
    MapReach(c, diameter);
  }
  // The order for the next cycle.
  const auto placed = static_cast<std::size_t>(cellStart_[kCellSlots]);
  for (std::size_t slot = 0; slot < placed; ++slot) {
    order_[slot] = static_cast<int16_t>(static_cast<std::size_t>(byCell_[slot].index) - first);
  }
  for (std::size_t k = 0, n = placed; n < count; ++k) {
    if (cell_[k] == kNoCell) order_[n++] = static_cast<int16_t>(k);
  }
}

// Fills the reach map of cell c from its flux granules. A free granule that a flux granule strikes
// lies less than a diameter from it along both axes (see Striker), so, in exact arithmetic, less than
// reach = diameter + 1e-9 (the rounding of the differences is far smaller than the margin). Its square
// number then lies from that of x - reach to that of x + reach, those being computed in rounded
// arithmetic too (the margin again covers it), and the same along y. Numbers are taken relative to the
// cell's first square: 0 to kReachSide, where kReachSide (the far edge) shares the first square's bit.
// Outside the validated diameters (NaN, negative, huge) the whole cell is marked.
void FluxIndex::MapReach(std::size_t c, double diameter) {
  // Built aside and stored only where it changed: the other threads keep their copies of the lines
  // that did not (most, as flux granules cross a square only every few cycles).
  ReachMap map{};
  if (!(diameter > 0.0 && diameter <= WorldWidth)) {
    map.fill(~uint32_t{0});
  } else {
    const double reach = diameter + 1e-9;
    constexpr int32_t kLast = kReachSide - 1;
    const int32_t baseU = kReachSide * (static_cast<int32_t>(c) / (GridSize + 1) - 1);
    const int32_t baseV = kReachSide * (static_cast<int32_t>(c) % (GridSize + 1) - 1);
    for (const FluxEntry* f = byCell_.data() + cellStart_[c]; f < byCell_.data() + cellStart_[c + 1]; ++f) {
      const int32_t u0 = std::max(ReachSquare(f->x - reach) - baseU, 0);
      const int32_t u1 = std::min(ReachSquare(f->x + reach) - baseU, kReachSide);
      const int32_t v0 = std::max(ReachSquare(f->y - reach) - baseV, 0);
      const int32_t v1 = std::min(ReachSquare(f->y + reach) - baseV, kReachSide);
      // Bits u0..u1 (u0 is at most kLast: the flux granule lies in the cell).
      uint32_t bits = (~uint32_t{0} >> (kLast - (std::min(u1, kLast) - u0))) << u0;
      if (u1 == kReachSide) bits |= 1U;
      for (int32_t v = v0; v <= std::min(v1, kLast); ++v) map[static_cast<std::size_t>(v)] |= bits;
      if (v1 == kReachSide) map[0] |= bits;
    }
  }
  ReachMap& stored = reach_[c];
  constexpr std::size_t kPerLine = 64 / sizeof(uint32_t);
  for (std::size_t line = 0; line < map.size(); line += kPerLine) {
    if (!std::equal(map.begin() + line, map.begin() + line + kPerLine, stored.begin() + line)) {
      std::copy(map.begin() + line, map.begin() + line + kPerLine, stored.begin() + line);
    }
  }
}

[[gnu::noinline]] int32_t FluxIndex::Striker(std::size_t c, double x, double y, double diameter, double diameterSq) const {
  const FluxEntry* from = byCell_.data() + cellStart_[c];
  const FluxEntry* end = byCell_.data() + cellStart_[c + 1];
  // The stretch within reach along y: found by halving in a crowded cell, by walking in a sparse one.
  if (end - from > 16) {
    from = std::partition_point(from, end, [&](const FluxEntry& f) { return y - f.y >= diameter; });
    end = std::partition_point(from, end, [&](const FluxEntry& f) { return f.y - y < diameter; });
  }
  int32_t other = INT32_MAX;
  for (; from != end; ++from) {
    if (y - from->y >= diameter) continue;
    if (!(from->y - y < diameter)) break;
    const double dx = x - from->x;
    const double dy = y - from->y;
    if (dx * dx + dy * dy < diameterSq && from->index < other) other = from->index;
  }
  return other;
}

void FluxIndex::Fetch() const {
  detail::Fetch(attention_.data(), sizeof attention_);
  for (int32_t k = 0; k < cellCount_; ++k) detail::Fetch(&reach_[static_cast<std::size_t>(Cells()[k])], sizeof(ReachMap));
}

void FluxIndex::Claim(std::size_t count) const {
  FetchToWrite(byCell_.data(), count * sizeof(FluxEntry));
  FetchToWrite(cellStart_.data(), sizeof cellStart_);
  FetchToWrite(cellLists_[static_cast<std::size_t>(nowList_ ^ 1)].data(), sizeof cellLists_[0]);
}

}  // namespace veltrane::detail
