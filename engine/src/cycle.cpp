// One simulation cycle.
//
// As written, a cycle moves every particle and enters it into the grid (ascending index), then tests
// every particle against every other particle of its own cell. Only a free granule with Hit = 0 meeting
// a flux granule closer than one diameter has any effect, and for a given free granule only the first
// such flux granule of its cell's list counts. The list holds the particles in ascending index order,
// and every flux slot lies above every free slot, so that is the lowest-indexed flux granule of the cell
// within reach.
//
// This cycle reaches the same state with far less work:
// - Motion depends on nothing but the particle itself, so the flux granules (at most 500) move first and
//   are sorted by cell; then each free granule moves and is tested at once against the flux granules of
//   its cell. Strikes therefore still happen in ascending order of the free granule, which is the order
//   that matters: a deflection changes only a flux granule's heading, which no later test of this cycle
//   reads, and the deflections of one flux granule are applied in the same sequence as written.
// - The cycle's filling of the grid is kept as each slot's cell code: the cycle enters the particles in
//   ascending order, so the codes give every cell's list in its order (see GridView), and the
//   counts are summed from them.
// - A free granule is compared only with the flux granules of its cell that lie within a diameter of
//   it along y (each cell's flux granules are sorted by y), and only when it stands on a square of the
//   cell that one of them reaches (a bit map of 32 x 32 squares per cell); the strike goes to the
//   lowest-indexed one within reach, the first of the list.
// - VX and VY are recomputed from the heading only when it changed (cos and sin of an unchanged
//   heading give the unchanged result). Free granules never turn, so theirs are constants.
// - The free granules move in blocks, two or four at a time in vector registers where the processor
//   has them; the flux granules too, each with its own step.
// - The free granules' motion and tests are independent of each other (a test reads only positions,
//   which no test changes), so several threads share them, a block at a time; the free granules start
//   moving while the flux granules are still being moved and indexed (by whichever thread comes first).
//   A strike is only noted there; the deflections are applied afterwards by one thread, in ascending
//   order of the free granule, so the result is the same bits for any number of threads, and whichever
//   thread does which part.
//
// The stages, in order: MoveFlux and IndexFluxByCell (beside the free granules' motion),
// MoveFreeAndTest (on every thread), ResolveStrikes, Count.

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>

#include "internals.h"

namespace veltrane {
namespace {

// The deflection factors: the flux granule that struck turns with the strike factor, its neighbours in
// the table (one index on each side) with 30 + 4k at index distance k = 1; the larger the factor, the
// smaller the turn.
constexpr double kStrikeFactor = 25.0;
constexpr double kNeighbourFactor = 30.0 + 4.0 * 1;
// Drawing, showing the count and handling events come once in this many cycles: where the count ends
// in 1 (before the cycle for drawing, after it for the rest).
constexpr int32_t kCadence = 10;
constexpr bool EndsInOne(int32_t count) { return count % kCadence == 1; }

// A cycle is shared only when each thread gets at least Internals::smallestShare granules: below that
// (measured on two cores: 10,000 free granules), what the threads hand each other through the caches
// (the flux granules' index, the blocks where their stretches meet) costs more than sharing saves.
using detail::kBlock;

// What the code of a free granule asks for (see the attention table).
using detail::kClearHit;
using detail::kTestFlux;

using detail::kCellCodeMask;
using detail::kCellSlots;
using detail::kNoCell;
using detail::kNoCellCode;
using detail::kWrappedFlag;
using kernels::Motion;

// Moves n free granules and writes each one's code, with the widest kernel the chosen path allows.
using MoveBlockFn = void (*)(double*, double*, int32_t*, std::size_t, double, double, const Motion&);

template <std::size_t (*Kernel)(double*, double*, int32_t*, std::size_t, double, double, const Motion&),
          bool kKeptInside>
void MoveWith(double* X, double* Y, int32_t* codes, std::size_t n, double vx, double vy, const Motion& m) {
  const std::size_t done = Kernel(X, Y, codes, n, vx, vy, m);
  kernels::MoveBlock<lanes::Scalar, kKeptInside>(X + done, Y + done, codes + done, n - done, vx, vy, m);
}

// Per path, the kernel for any rules and the one for rules that keep every granule inside the world.
template <bool kKeptInside>
MoveBlockFn ChooseMoveBlock() {
  using kernels::MoveBlock;
#if VELTRANE_X86_VECTORS
  return ForVectorPath<MoveBlockFn>(
      MoveWith<MoveBlock<lanes::Scalar, kKeptInside>, kKeptInside>,
      MoveWith<MoveBlock<lanes::Sse2, kKeptInside>, kKeptInside>,
      MoveWith<kKeptInside ? kernels::MoveBlockAvx2KeptInside : kernels::MoveBlockAvx2, kKeptInside>);
#else
  return MoveWith<MoveBlock<lanes::Scalar, kKeptInside>, kKeptInside>;
#endif
}
const MoveBlockFn kMoveBlock[2] = {ChooseMoveBlock<false>(), ChooseMoveBlock<true>()};

// The same for granules with steps of their own (the flux granules).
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

// Adds kSummedSlots counts of `from` to those of `to` (whole vectors: the compiler vectorizes this
// loop, the tables being known apart).
void AddCounts(int32_t* __restrict to, const int32_t* __restrict from) {
  for (std::size_t c = 0; c < detail::kSummedSlots; ++c) to[c] += from[c];
}

}  // namespace

double detail::DeflectedAngle(double a, double sinA, double cosA, double f) {
  // f * cos a + 1 is zero only when cos a is -1/f; then the quotient is an infinity and arctan of it
  // is +-pi/2, the limit the formula tends to. No floating-point trap is enabled anywhere.
  return 2 * std::atan(f * sinA / (f * cosA + 1)) - a;
}

double Simulation::DeflectedAngle(double a, double f) { return detail::DeflectedAngle(a, std::sin(a), std::cos(a), f); }

namespace detail {

// Moves the flux granules (VX and VY recomputed where the heading changed) and notes each one's cell.
void Internals::MoveFlux() {
  double* const X = P.X.data();
  double* const Y = P.Y.data();
  double* const VX = P.VX.data();
  double* const VY = P.VY.data();
  int32_t* const Hit = P.Hit.data();
  const double* const Angle = P.Angle.data();
  const double step = sim.Step;
  const auto firstFlux = static_cast<std::size_t>(sim.FreeCount) + 1;
  fluxCellStart.fill(0);
  nowList ^= 1;
  int16_t* const cells = fluxCellLists[static_cast<std::size_t>(nowList)].data();
  fluxCellCountBefore = fluxCellCount;
  fluxCellCount = 0;
  const auto fluxCount = static_cast<std::size_t>(sim.FluxCount);
  for (std::size_t k = 0; k < fluxCount; ++k) {
    const std::size_t m = firstFlux + k;
    if (std::bit_cast<uint64_t>(Angle[m]) != std::bit_cast<uint64_t>(fluxVelocityAngle[k])) {
      VX[m] = std::cos(Angle[m]) * step;
      VY[m] = std::sin(Angle[m]) * step;
      fluxVelocityAngle[k] = Angle[m];
    }
  }
  // The codes go to the flux slots of cycleCodes for now; CountFlux writes the cells there later.
  int32_t* const code = cycleCodes.data() + firstFlux;
  kMoveEach[keptInside ? 1 : 0](X + firstFlux, Y + firstFlux, VX + firstFlux, VY + firstFlux, code, fluxCount,
                                motion);
  for (std::size_t k = 0; k < fluxCount; ++k) {
    if ((code[k] & kWrappedFlag) != 0) Hit[firstFlux + k] = 0;
    const int32_t cellCode = code[k] & kCellCodeMask;
    const int32_t cell = cellCode == kNoCellCode ? kNoCell : cellCode;
    fluxCell[k] = cell;
    if (cell != kNoCell && fluxCellStart[static_cast<std::size_t>(cell) + 1]++ == 0) {
      cells[fluxCellCount++] = static_cast<int16_t>(cell);
    }
  }
}

// Sorts the flux granules by cell (entered in the last cycle's order), each cell's by y, maps
// each cell's reach, and fills the attention table: what a free granule in each cell needs beyond being
// counted (clearing Hit after a wrap, a test against the flux granules of its cell).
void Internals::IndexFluxByCell() {
  const double* const X = P.X.data();
  const double* const Y = P.Y.data();
  const auto firstFlux = static_cast<std::size_t>(sim.FreeCount) + 1;
  for (std::size_t c = 1; c < fluxCellStart.size(); ++c) fluxCellStart[c] += fluxCellStart[c - 1];
  std::copy(fluxCellStart.begin(), fluxCellStart.end() - 1, fluxCellFill.begin());
  const auto fluxCount = static_cast<std::size_t>(sim.FluxCount);
  for (std::size_t n = 0; n < fluxCount; ++n) {
    const auto k = static_cast<std::size_t>(fluxOrder[n]);
    if (fluxCell[k] == kNoCell) continue;
    const auto slot = static_cast<std::size_t>(fluxCellFill[static_cast<std::size_t>(fluxCell[k])]++);
    fluxByCell[slot] = {Y[firstFlux + k], X[firstFlux + k], static_cast<int32_t>(firstFlux + k)};
  }
  // The attention table changes only at the cells that had flux granules in the last cycle or have
  // them now; it is written only where it changes, so the other threads keep their copies of the
  // unchanged lines.
  auto attend = [&](std::size_t c, uint8_t need) {
    if (attention[c] != need) attention[c] = need;
    if (attention[c + kWrappedFlag] != (need | kClearHit)) attention[c + kWrappedFlag] = need | kClearHit;
  };
  const int16_t* const before = fluxCellLists[static_cast<std::size_t>(nowList ^ 1)].data();
  const int16_t* const cells = FluxCells();
  for (int32_t k = 0; k < fluxCellCountBefore; ++k) attend(static_cast<std::size_t>(before[k]), 0);
  for (int32_t k = 0; k < fluxCellCount; ++k) {
    const auto c = static_cast<std::size_t>(cells[k]);
    attend(c, kTestFlux);
    // By y: an insertion sort, the granules of a cell being few and mostly in order already.
    FluxEntry* const begin = fluxByCell.data() + fluxCellStart[c];
    FluxEntry* const end = fluxByCell.data() + fluxCellStart[c + 1];
    for (FluxEntry* e = begin + 1; e < end; ++e) {
      const FluxEntry moving = *e;
      FluxEntry* at = e;
      for (; at > begin && moving.y < (at - 1)->y; --at) *at = *(at - 1);
      *at = moving;
    }
    MapReach(c);
  }
  // The order for the next cycle.
  const auto placed = static_cast<std::size_t>(fluxCellStart[kCellSlots]);
  for (std::size_t slot = 0; slot < placed; ++slot) {
    fluxOrder[slot] = static_cast<int16_t>(static_cast<std::size_t>(fluxByCell[slot].index) - firstFlux);
  }
  for (std::size_t k = 0, n = placed; n < fluxCount; ++k) {
    if (fluxCell[k] == kNoCell) fluxOrder[n++] = static_cast<int16_t>(k);
  }
}

// Fills the reach map of cell c from its flux granules. A free granule that a flux granule strikes
// lies less than a diameter from it along both axes (see Attend), so, in exact arithmetic, less than
// reach = Diameter + 1e-9 (the rounding of the differences is far smaller than the margin). Its square
// number then lies from that of x - reach to that of x + reach, those being computed in rounded
// arithmetic too (the margin again covers it), and the same along y. Numbers are taken relative to the
// cell's first square: 0 to kReachSide, where kReachSide (the far edge) shares the first square's bit.
// Outside the validated diameters (NaN, negative, huge) the whole cell is marked.
void Internals::MapReach(std::size_t c) {
  // Built aside and stored only where it changed: the other threads keep their copies of the lines
  // that did not (most, as flux granules cross a square only every few cycles).
  ReachMap map{};
  const double diameter = sim.Diameter;
  if (!(diameter > 0.0 && diameter <= WorldWidth)) {
    map.fill(~uint32_t{0});
  } else {
    const double reach = diameter + 1e-9;
    constexpr int32_t kLast = kReachSide - 1;
    const int32_t baseU = kReachSide * (static_cast<int32_t>(c) / (GridSize + 1) - 1);
    const int32_t baseV = kReachSide * (static_cast<int32_t>(c) % (GridSize + 1) - 1);
    for (const FluxEntry* f = fluxByCell.data() + fluxCellStart[c]; f < fluxByCell.data() + fluxCellStart[c + 1]; ++f) {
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
  ReachMap& stored = fluxReach[c];
  constexpr std::size_t kPerLine = 64 / sizeof(uint32_t);
  for (std::size_t line = 0; line < map.size(); line += kPerLine) {
    if (!std::equal(map.begin() + line, map.begin() + line + kPerLine, stored.begin() + line)) {
      std::copy(map.begin() + line, map.begin() + line + kPerLine, stored.begin() + line);
    }
  }
}

// The free granules of one part: move a block and, once the flux granules are indexed, count and test
// it. Nothing written here is written by another block, so parts run at the same time; the flux granules
// are moved and indexed meanwhile (by the thread that came first, before its blocks: `indexed` tells
// whether that was this one), and the blocks moved before that are counted and tested as soon as they
// are, in a single pass like the others (a pass that only tested them would read every code again for
// the few granules that need it).
void Internals::MoveFreeAndTest(int32_t index, bool indexed) {
  Part& part = parts[static_cast<std::size_t>(index)];
  double* const X = P.X.data();
  double* const Y = P.Y.data();
  // Every layout starts the free granules with heading 0 and nothing turns them, so their step is
  // cos(0) * Step = Step along x and sin(0) * Step = +0.0 along y, as stored in VX and VY.
  const double freeVX = std::cos(0.0) * sim.Step;
  const double freeVY = std::sin(0.0) * sim.Step;
  const auto end = static_cast<std::size_t>(sim.FreeCount) + 1;
  for (auto& counts : part.counts) {
    std::fill_n(counts.begin(), kSummedSlots, 0);
    counts[kNoCellCode] = 0;
  }
  if (indexed) CountFlux(part);
  const MoveBlockFn moveBlock = kMoveBlock[keptInside ? 1 : 0];
  std::size_t deferred = 0;
  bool fetched = indexed;  // this thread built the flux granules' index: it is in its cache
  // Once the index is ready: the blocks moved before.
  auto catchUp = [&] {
    if (!fetched) {
      FetchFluxIndex();
      fetched = true;
    }
    for (std::size_t k = 0; k < deferred; ++k) CountAndTest(part, static_cast<std::size_t>(part.deferred[k]));
    deferred = 0;
  };
  part.taken = 0;
  for (std::size_t b = TakeBlock(index); b < blocks; b = TakeBlock(index)) {
    ++part.taken;
    const std::size_t first = 1 + b * kBlock;
    moveBlock(X + first, Y + first, cycleCodes.data() + first, std::min(first + kBlock, end) - first, freeVX,
              freeVY, motion);
    if (!fluxReady.load(std::memory_order_acquire)) {
      part.deferred[deferred++] = static_cast<int32_t>(b);
      continue;
    }
    catchUp();
    CountAndTest(part, b);
  }
  if (deferred > 0) {
    // The thread indexing the flux granules has begun: at most microseconds away, unless the system
    // holds it up; then this one sleeps rather than spin.
    AwaitTrue(fluxReady);
    catchUp();
  }
  SumCounts(part);
}

// The flux granules' codes after the free granules' and their counts, on the thread that moved them.
void Internals::CountFlux(Part& part) {
  const auto firstFlux = static_cast<std::size_t>(sim.FreeCount) + 1;
  int32_t* const code = cycleCodes.data();
  for (std::size_t k = 0; k < static_cast<std::size_t>(sim.FluxCount); ++k) {
    const int32_t cell = fluxCell[k] == kNoCell ? kNoCellCode : fluxCell[k];
    code[firstFlux + k] = cell;
    ++part.counts[k % 4][static_cast<std::size_t>(cell)];
  }
}

// Adds the part's four count tables into its first, for the cells (the thread that sums them all then
// has a quarter as much to read from this thread's cache).
void Internals::SumCounts(Part& part) {
  for (std::size_t k = 1; k < part.counts.size(); ++k) AddCounts(part.counts[0].data(), part.counts[k].data());
}

// Asks for what the tests read of the flux granules' index (the attention table and the reach maps of
// the cells with flux granules), just written by another thread, all at once: the tests would otherwise
// fetch it from that thread's cache one line after another.
void Internals::FetchFluxIndex() const {
  Fetch(attention.data(), sizeof attention);
  for (int32_t k = 0; k < fluxCellCount; ++k) {
    Fetch(&fluxReach[static_cast<std::size_t>(FluxCells()[k])], sizeof(ReachMap));
  }
}

// Claims for writing, once the parts of this cycle are done, what the next cycle's flux stages rewrite
// and the other threads read: the cell lists, the flux granules by cell and where each cell's run of
// them begins. The other threads' copies go now, all at once, rather than one line at a time at the
// stores.
void Internals::ClaimFluxIndex() const {
  const auto fluxCount = static_cast<std::size_t>(sim.FluxCount);
  FetchToWrite(fluxByCell.data(), fluxCount * sizeof(FluxEntry));
  FetchToWrite(fluxCellStart.data(), sizeof fluxCellStart);
  FetchToWrite(fluxCellLists[static_cast<std::size_t>(nowList ^ 1)].data(), sizeof fluxCellLists[0]);
}

// The next block for part p: first the blocks of its own end, from the lowest; then the contested
// middle, from its top for an even p (whose end lies above it) and from its bottom for an odd one; then
// what its partner has not yet taken of its own end, from the top.
std::size_t Internals::TakeBlock(int32_t p) {
  std::size_t b = TakeFrom(parts[static_cast<std::size_t>(p)].own, true);
  if (b == blocks) b = TakeFrom(stretches[static_cast<std::size_t>(p / 2)].range, p % 2 == 1);
  const int32_t partner = p ^ 1;
  if (b == blocks && partner < partsInUse) b = TakeFrom(parts[static_cast<std::size_t>(partner)].own, false);
  return b;
}

std::size_t Internals::TakeFrom(std::atomic<uint64_t>& range, bool fromFront) const {
  uint64_t now = range.load(std::memory_order_relaxed);
  for (;;) {
    const uint64_t front = now & 0xffffffffU;
    const uint64_t back = now >> 32U;
    if (front >= back) return blocks;
    const uint64_t next = fromFront ? now + 1 : now - (uint64_t{1} << 32U);
    if (range.compare_exchange_weak(now, next, std::memory_order_relaxed)) return fromFront ? front : back - 1;
  }
}

// What granule i of the block that begins at slot `first` needs beyond being counted: clearing Hit
// after a wrap, and a test against the flux granules of its cell. A strike sets the granule's Hit and
// is noted for ResolveStrikes.
[[gnu::always_inline]] inline void Internals::Attend(std::size_t i, std::size_t first, int32_t& strikes) {
  const int32_t* const code = cycleCodes.data();
  const uint8_t need = attention[static_cast<std::size_t>(code[i])];
  if (need == 0) return;
  int32_t* const Hit = P.Hit.data();
  if (need & kClearHit) Hit[i] = 0;
  if (!(need & kTestFlux) || Hit[i] != 0) return;
  // Only flux granules less than a diameter away along both axes can strike: with |dx| >= Diameter
  // (rounded), d2 >= DiameterSq after rounding too. So the cell's reach map rules out most places at
  // once, and among the granules sorted by y those within reach along y form one stretch.
  const auto c = static_cast<std::size_t>(code[i] & kCellCodeMask);
  const double x = P.X[i];
  const double y = P.Y[i];
  constexpr int32_t kLast = kReachSide - 1;
  const uint32_t row = fluxReach[c][static_cast<std::size_t>(ReachSquare(y) & kLast)];
  if (((row >> (ReachSquare(x) & kLast)) & 1U) == 0) return;
  const int32_t other = Striker(c, x, y);
  if (other == INT32_MAX) return;
  Hit[i] = -1;
  strikeWith[first + static_cast<std::size_t>(strikes++)] = other;
}

// The flux granule of cell c that strikes a free granule at (x, y): the first of the cell's list
// closer than one diameter, which is the one with the lowest index; INT32_MAX when none is.
[[gnu::noinline]] int32_t Internals::Striker(std::size_t c, double x, double y) const {
  const double diameter = sim.Diameter;
  const double diameterSq = sim.DiameterSq;
  const FluxEntry* from = fluxByCell.data() + fluxCellStart[c];
  const FluxEntry* end = fluxByCell.data() + fluxCellStart[c + 1];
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

// Counts the granules of block b (just moved) in the part's tables, and gives those that need more than
// counting what they need (see Attend).
void Internals::CountAndTest(Part& part, std::size_t b) {
  const std::size_t first = 1 + b * kBlock;
  const std::size_t last = std::min(first + kBlock, static_cast<std::size_t>(sim.FreeCount) + 1);
  const int32_t* const code = cycleCodes.data();
  int32_t strikes = 0;
  // Four at a time: each count table takes one of them, and one look finds whether any of the four
  // needs more than counting.
  std::size_t i = first;
  for (; i + 4 <= last; i += 4) {
    const auto c0 = static_cast<std::size_t>(code[i]);
    const auto c1 = static_cast<std::size_t>(code[i + 1]);
    const auto c2 = static_cast<std::size_t>(code[i + 2]);
    const auto c3 = static_cast<std::size_t>(code[i + 3]);
    ++part.counts[0][c0 & kCellCodeMask];
    ++part.counts[1][c1 & kCellCodeMask];
    ++part.counts[2][c2 & kCellCodeMask];
    ++part.counts[3][c3 & kCellCodeMask];
    if ((attention[c0] | attention[c1] | attention[c2] | attention[c3]) == 0) continue;
    for (std::size_t k = i; k < i + 4; ++k) Attend(k, first, strikes);
  }
  for (; i < last; ++i) {
    ++part.counts[0][static_cast<std::size_t>(code[i] & kCellCodeMask)];
    Attend(i, first, strikes);
  }
  blockStrikes[b] = strikes;
}

// The deflections of this cycle's strikes, in ascending order of the free granule that struck: the
// flux granule struck, then its neighbours in the table that are flux granules.
int32_t Internals::ResolveStrikes() {
  double* const Angle = P.Angle.data();
  auto deflect = [&](int32_t p, double f) {
    double& a = Angle[static_cast<std::size_t>(p)];
    a = Simulation::DeflectedAngle(a, f);
  };
  int32_t strikes = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const int32_t* const struck = strikeWith.data() + 1 + b * kBlock;
    for (int32_t k = 0; k < blockStrikes[b]; ++k) {
      const int32_t other = struck[k];
      deflect(other, kStrikeFactor);
      if (other + 1 <= sim.TotalCount) deflect(other + 1, kNeighbourFactor);
      if (other - 1 > sim.FreeCount) deflect(other - 1, kNeighbourFactor);
    }
    strikes += blockStrikes[b];
  }
  return strikes;
}

// The grid after the cycle: every slot's code (the flux granules' after the free ones') and the cell
// counts summed from the parts' tables.
void Internals::Count() {
  gridEntries = 0;
  cycleFilled = sim.TotalCount;
  // Summed into part 0's table, which the next cycle clears.
  int32_t* const sum = parts[0].counts[0].data();
  for (int32_t p = 1; p < partsInUse; ++p) AddCounts(sum, parts[static_cast<std::size_t>(p)].counts[0].data());
  std::copy_n(sum, kCellSlots, &sim.GridCount[0][0]);
}

}  // namespace detail

CycleResult Simulation::RunCycle() {
  detail::Internals& s = *in_;
  const double h = Diameter / 2;
  s.motion = Motion{h + Step, 10.0 - h - Step, 0.0 + Diameter, 10.0 - Diameter};
  s.keptInside = kernels::KeepsInside(s.motion);

  // The threads of this cycle: one per smallestShare free granules at most.
  const auto freeCount = static_cast<std::size_t>(FreeCount);
  s.blocks = (freeCount + kBlock - 1) / kBlock;
  s.fluxReady.store(false, std::memory_order_relaxed);
  s.fluxClaimed.store(false, std::memory_order_relaxed);
  const std::size_t wanted = std::min(std::max<std::size_t>(1, freeCount / static_cast<std::size_t>(s.smallestShare)),
                                      std::max<std::size_t>(s.blocks, 1));
  // Whether to share at all is the choice's, where there is a choice; it learns from the cycle's cost.
  const bool choosing = wanted > 1 && s.choice.Adaptive();
  s.partsInUse = static_cast<int32_t>(
      std::min({wanted, static_cast<std::size_t>(s.pool.Threads()), static_cast<std::size_t>(s.choice.Next())}));
  const auto began = choosing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  // Each stretch: its two threads take the blocks up to a few before where they met in the last cycle
  // (the middle, the first time) and from a few after it alone, and contest the few between; so each
  // block mostly stays with one thread, in its cache, and the meeting point follows the work. Each
  // goes through its own end upwards in memory, as the processor's prefetching expects. A thread that
  // finds nothing left takes from the top of its partner's own end, so a thread that the system holds
  // up does not hold up the cycle. A stretch with one thread is all its own. The stretches are counted
  // from the last blocks, and the even part of each takes the upper end: part 0, which has just moved
  // the flux granules, works next to their slots, and no other thread pulls their lines away from it.
  const auto stretches = static_cast<std::size_t>(s.partsInUse + 1) / 2;
  for (std::size_t k = 0; k < stretches; ++k) {
    detail::Internals::Stretch& stretch = s.stretches[k];
    const uint64_t front = s.blocks * (stretches - 1 - k) / stretches;
    const uint64_t back = s.blocks * (stretches - k) / stretches;
    const bool alone = 2 * k + 1 >= static_cast<std::size_t>(s.partsInUse);
    if (stretch.metBlocks != s.blocks || stretch.metStretches != stretches || s.heldPart >= 0) {
      stretch.met = (front + back) / 2;
      stretch.metBlocks = s.blocks;
      stretch.metStretches = stretches;
    }
    const uint64_t margin = std::max<uint64_t>(1, (back - front) / 12);
    uint64_t from = front;  // alone: all its own
    uint64_t to = front;
    if (!alone && back - front < 2 * margin) {
      to = back;  // too short to keep anything apart: all contested
    } else if (!alone) {
      from = std::clamp<uint64_t>(stretch.met, front + margin, back - margin) - margin;
      to = from + 2 * margin;
    }
    s.parts[2 * k].own.store(to | back << 32U, std::memory_order_relaxed);
    if (!alone) s.parts[2 * k + 1].own.store(front | from << 32U, std::memory_order_relaxed);
    stretch.range.store(from | to << 32U, std::memory_order_relaxed);
    stretch.front = front;
  }
  s.pool.Run(s.partsInUse, [](void* context, int32_t p) {
    auto& self = *static_cast<detail::Internals*>(context);
    if (p == 0 && self.workerIndexes) detail::AwaitTrue(self.fluxClaimed);  // a test's: a worker comes first
    // The flux stage goes to the first thread here (nearly always the caller's, with part 0).
    const bool indexing = !self.fluxClaimed.exchange(true, std::memory_order_acq_rel);
    if (indexing) {
      self.MoveFlux();
      self.IndexFluxByCell();
      self.fluxReady.store(true, std::memory_order_release);
      self.fluxReady.notify_all();
    }
    self.MoveFreeAndTest(p, indexing);
  }, &s);

  s.ClaimFluxIndex();
  // Where each stretch's threads met: after as many blocks as the lower one took.
  for (std::size_t k = 0; 2 * k + 1 < static_cast<std::size_t>(s.partsInUse); ++k) {
    s.stretches[k].met = s.stretches[k].front + static_cast<std::size_t>(s.parts[2 * k + 1].taken);
  }

  CycleResult result;
  result.strikes = s.ResolveStrikes();
  Collisions += result.strikes;
  s.Count();
  s.choice.Tally(s.partsInUse);
  if (choosing) s.choice.Record(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began).count());

  result.drawDue = EndsInOne(Cycles);
  Cycles = Cycles == INT32_MAX ? 0 : Cycles + 1;  // the count after the largest is 0, never negative
  result.pumpDue = EndsInOne(Cycles);
  return result;
}

StartOutcome Simulation::Start(double now) {
  if (Running) return StartOutcome::AlreadyRunning;
  if (FreeCount == 0 && FluxCount == 0) return StartOutcome::NothingToRun;
  StartTime = now;
  Running = true;
  return StartOutcome::Started;
}

}  // namespace veltrane
