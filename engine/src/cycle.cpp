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
//   ascending order, so the codes give every cell's list in its order (see GridView).
// - A free granule is tested only when it stands on a square of the world that a flux granule of the
//   square's cell can reach (a bit map of squares of 1/64 x 1/64, made anew by the flux granules every
//   cycle, looked up without a branch), and then against the flux granules of its own cell; the strike
//   goes to the lowest-indexed one within reach, the first of the list.
// - A free granule never turns, and once its y lies within the wrap thresholds it never moves along y
//   again (see Settle): from then on, only x is moved, the square's row is kept from the start, and
//   the cell counts are kept from the granules that change column, instead of counting every granule.
// - VX and VY are recomputed from the heading only when it changed (cos and sin of an unchanged
//   heading give the unchanged result), as after a deflection. Free granules never turn, so theirs are
//   constants.
// - The free granules move in blocks, two or four at a time in vector registers where the processor
//   has them; the flux granules too, each with its own step.
// - The free granules' motion and tests are independent of each other (a test reads only positions,
//   which no test changes), so several threads share them, a block at a time; the free granules start
//   moving while the flux granules are still being moved and indexed (by whichever thread comes first).
//   A strike is only noted there; the deflections are applied afterwards by one thread, in ascending
//   order of the free granule, so the result is the same bits for any number of threads, and whichever
//   thread does which part.
//
// The stages, in order: PlanCycle; then on every thread RunPart: IndexFlux (the flux index, by the
// first thread to come, beside the free granules' motion) and MoveFreeAndTest; then ResolveStrikes and
// Count.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "internals.h"
#include "veltrane/maths.h"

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

using detail::kBlock;
using detail::kCellCodeMask;
using detail::kCellSlots;
using detail::kNoCellCode;
using detail::kWordsPerRow;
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
#elif VELTRANE_WASM_VECTORS
  return MoveWith<MoveBlock<lanes::Wasm128, kKeptInside>, kKeptInside>;
#else
  return MoveWith<MoveBlock<lanes::Scalar, kKeptInside>, kKeptInside>;
#endif
}
const MoveBlockFn kMoveBlock[2] = {ChooseMoveBlock<false>(), ChooseMoveBlock<true>()};

// Moves n settled free granules and notes their events (and with kTest, those on marked squares), or
// only finds those on marked squares, with the widest kernel the chosen path allows.
using kernels::SettledBlock;
using MoveSettledFn = void (*)(SettledBlock&, std::size_t, double, const Motion&);
using FindMarkedFn = void (*)(SettledBlock&, std::size_t);

template <class L, bool kTest>
std::size_t MoveSettledLanes(SettledBlock& b, std::size_t n, double vx, const Motion& m) {
  return kernels::MoveSettled<L, kTest>(b, 0, n, vx, m);
}
template <class L>
std::size_t FindMarkedLanes(SettledBlock& b, std::size_t n) {
  return kernels::FindMarked<L>(b, 0, n);
}
template <std::size_t (*Kernel)(SettledBlock&, std::size_t, double, const Motion&), bool kTest>
void MoveSettledWith(SettledBlock& b, std::size_t n, double vx, const Motion& m) {
  kernels::MoveSettled<lanes::Scalar, kTest>(b, Kernel(b, n, vx, m), n, vx, m);
}
template <std::size_t (*Kernel)(SettledBlock&, std::size_t)>
void FindMarkedWith(SettledBlock& b, std::size_t n) {
  kernels::FindMarked<lanes::Scalar>(b, Kernel(b, n), n);
}

template <bool kTest>
MoveSettledFn ChooseMoveSettled() {
#if VELTRANE_X86_VECTORS
  return ForVectorPath<MoveSettledFn>(
      MoveSettledWith<MoveSettledLanes<lanes::Scalar, kTest>, kTest>, MoveSettledWith<MoveSettledLanes<lanes::Sse2, kTest>, kTest>,
      MoveSettledWith<kTest ? kernels::MoveSettledAvx2Tested : kernels::MoveSettledAvx2, kTest>);
#elif VELTRANE_WASM_VECTORS
  return MoveSettledWith<MoveSettledLanes<lanes::Wasm128, kTest>, kTest>;
#else
  return MoveSettledWith<MoveSettledLanes<lanes::Scalar, kTest>, kTest>;
#endif
}
const MoveSettledFn kMoveSettled[2] = {ChooseMoveSettled<false>(), ChooseMoveSettled<true>()};

FindMarkedFn ChooseFindMarked() {
#if VELTRANE_X86_VECTORS
  return ForVectorPath<FindMarkedFn>(FindMarkedWith<FindMarkedLanes<lanes::Scalar>>, FindMarkedWith<FindMarkedLanes<lanes::Sse2>>,
                                     FindMarkedWith<kernels::FindMarkedAvx2>);
#elif VELTRANE_WASM_VECTORS
  return FindMarkedWith<FindMarkedLanes<lanes::Wasm128>>;
#else
  return FindMarkedWith<FindMarkedLanes<lanes::Scalar>>;
#endif
}
const FindMarkedFn kFindMarked = ChooseFindMarked();

// Adds kSummedSlots counts of `from` to those of `to` (whole vectors: the compiler vectorizes this
// loop, the tables being known apart).
void AddCounts(int32_t* __restrict to, const int32_t* __restrict from) {
  for (std::size_t c = 0; c < detail::kSummedSlots; ++c) to[c] += from[c];
}

}  // namespace

double detail::DeflectedAngle(double a, double sinA, double cosA, double f) {
  // f * cos a + 1 is zero only when cos a is -1/f; then the quotient is an infinity and arctan of it
  // is +-pi/2, the limit the formula tends to. No floating-point trap is enabled anywhere.
  return 2 * Atan(f * sinA / (f * cosA + 1)) - a;
}

double Simulation::DeflectedAngle(double a, double f) {
  double sinA = 0, cosA = 0;
  SinCos(a, &sinA, &cosA);  // Sin(a) and Cos(a), from one reduction
  return detail::DeflectedAngle(a, sinA, cosA, f);
}

namespace detail {

// The motion's rules for this cycle, and how many parts share it, each with its blocks. A cycle is
// shared only when each part gets at least smallestShare free granules: below that, what the threads
// hand each other through the caches (the flux granules' index, the blocks where their stretches meet)
// costs more than sharing saves; and then only as the choice of threads says.
void Internals::PlanCycle() {
  const double h = sim.Diameter / 2;
  motion = Motion{h + sim.Step, 10.0 - h - sim.Step, 0.0 + sim.Diameter, 10.0 - sim.Diameter};
  keptInside = kernels::KeepsInside(motion);
  // Every layout starts the free granules with heading 0 and nothing turns them, so their step is
  // cos(0) * Step = Step along x and sin(0) * Step = +0.0 along y, as stored in VX and VY.
  freeVX = Cos(0.0) * sim.Step;
  freeVY = Sin(0.0) * sim.Step;
  settledCycle = settled && Rules() == settledRules;
  const auto freeCount = static_cast<std::size_t>(sim.FreeCount);
  blocks = (freeCount + kBlock - 1) / kBlock;
  fluxReady.store(false, std::memory_order_relaxed);
  fluxMoved.store(false, std::memory_order_relaxed);
  fluxClaimed.store(false, std::memory_order_relaxed);
  const std::size_t wanted = std::min(std::max<std::size_t>(1, freeCount / static_cast<std::size_t>(smallestShare)),
                                      std::max<std::size_t>(blocks, 1));
  shareable = wanted > 1;
  // Never more threads than parts.
  choice.Limit(static_cast<int32_t>(std::min(wanted, static_cast<std::size_t>(WorkerPool::kMostThreads))));
  partsInUse = static_cast<int32_t>(
      std::min({wanted, static_cast<std::size_t>(pool.Threads()), static_cast<std::size_t>(choice.Next())}));
  scheduler.Plan(blocks, partsInUse, heldPart >= 0);
}

// What a settled run was settled for: the motion's rules, the free granules' step and their number.
SettledRules Internals::Rules() const {
  return {BitsOf(motion.nearLimit), BitsOf(motion.farLimit), BitsOf(motion.nearPlace), BitsOf(motion.farPlace),
          BitsOf(freeVX), BitsOf(freeVY), sim.FreeCount};
}

// After a cycle of the general kind: whether the free granules have settled, and if so what the next
// cycles keep. A free granule moves along y by sin(0) * Step = +0.0, so y + 0.0 = y (y > 0), and once
// its y lies within the thresholds, no rule along y fires again: its y and its row never change. With
// rules that keep every granule inside the world (see KeepsInside), a moved x that is a number stays
// inside: so every free granule lies in a cell, and its column follows from x alone. Then the cycle
// streams only x, keeps the counts from the granules that change column, and finds the granules to test
// on a bit map of marked squares, looked up in the row each one keeps.
void Internals::Settle() {
  settled = false;
  if (keepGeneral || !keptInside || BitsOf(freeVY) != BitsOf(0.0)) return;
  const double* const X = P.X.data();
  const double* const Y = P.Y.data();
  const auto end = static_cast<std::size_t>(sim.FreeCount) + 1;
  bool inside = true;
  for (std::size_t i = 1; i < end; ++i) {
    inside &= X[i] > 0.0 && X[i] <= WorldWidth && Y[i] >= motion.nearLimit && Y[i] <= motion.farLimit;
  }
  if (!inside) return;
  int32_t* const codes = grid.Codes();
  for (std::size_t i = 1; i < end; ++i) {
    rowWord[i] = static_cast<uint16_t>(RowOf(Y[i]) * kWordsPerRow);
    codes[i] &= kCellCodeMask;
  }
  settled = true;
  settledRules = Rules();
}

// One part of the cycle, on whichever thread runs it.
void Internals::RunPart(void* context, int32_t p) {
  auto& self = *static_cast<Internals*>(context);
  if (p == 0 && self.workerIndexes) AwaitTrue(self.fluxClaimed, nullptr, std::chrono::nanoseconds(0));  // a test's: a worker comes first
  // The flux stage goes to the first thread here (nearly always the caller's, with part 0).
  const bool indexing = !self.fluxClaimed.exchange(true, std::memory_order_seq_cst);
  if (indexing && self.workerIndexes) WakeAll(self.fluxClaimed);  // the test's caller may sleep on it
  if (indexing) self.IndexFlux();
  self.MoveFreeAndTest(p);
}

void Internals::IndexFlux() {
  const auto first = static_cast<std::size_t>(sim.FreeCount) + 1;
  const auto count = static_cast<std::size_t>(sim.FluxCount);
  int32_t* const codes = grid.Codes();
  flux.Move(P, first, count, sim.Step, motion, keptInside, codes);
  // The other parts may make their marks now, while the granules are being sorted (the marks read only
  // their places and cells).
  fluxMoved.store(true, std::memory_order_release);
  // Their codes (the motion's, with the flag of a wrap) give the grid its flux granules' cells. Each
  // cell's granules are kept in order of y where the last cycle's tests searched the cells often
  // enough that halving pays for the sorting (a few microseconds): at tens of thousands of free
  // granules, not at ten thousand.
  flux.Index(searches > kSearchesToSort);
  fluxReady.store(true, std::memory_order_seq_cst);
  if (fluxSleepers.load(std::memory_order_seq_cst) > 0) WakeAll(fluxReady);
}

// The free granules of one part: move a block and, once the flux granules are indexed, count and test
// it. Nothing written here is written by another block, so parts run at the same time; the flux granules
// are moved and indexed meanwhile (by the thread that came first, before its blocks). This part makes
// its marks as soon as they are moved (before they are sorted), and tests the blocks moved before the
// index was ready as soon as it is.
void Internals::MoveFreeAndTest(int32_t index) {
  Part& part = parts[static_cast<std::size_t>(index)];
  part.searches = 0;
  const auto end = static_cast<std::size_t>(sim.FreeCount) + 1;
  // Settled, the part keeps the changes of the counts; otherwise it counts every granule.
  const std::size_t tables = settledCycle ? 1 : part.counts.size();
  for (std::size_t k = 0; k < tables; ++k) {
    std::fill_n(part.counts[k].begin(), kSummedSlots, 0);
    part.counts[k][kNoCellCode] = 0;
  }
  std::size_t deferred = 0;
  // Once the index is ready: this part's marks, then the blocks moved before.
  bool marked = false;
  auto catchUp = [&] {
    if (!marked) {
      flux.Mark(part.marks, sim.Diameter);
      marked = true;
    }
    for (std::size_t k = 0; k < deferred; ++k) {
      const auto b = static_cast<std::size_t>(part.deferred[k]);
      if (settledCycle) {
        TestSettled(part, b);
      } else {
        CountAndTest(part, b);
      }
    }
    deferred = 0;
  };
  for (std::size_t b = scheduler.Take(index); b != BlockScheduler::kNone; b = scheduler.Take(index)) {
    const std::size_t first = 1 + b * kBlock;
    const std::size_t n = std::min(first + kBlock, end) - first;
    const bool ready = fluxReady.load(std::memory_order_acquire);
    if (ready) {
      catchUp();
    } else if (!marked && fluxMoved.load(std::memory_order_acquire)) {
      flux.Mark(part.marks, sim.Diameter);
      marked = true;
    }
    if (settledCycle) {
      MoveSettledBlock(part, b, ready);
    } else {
      kMoveBlock[keptInside ? 1 : 0](P.X.data() + first, P.Y.data() + first, grid.Codes() + first, n, freeVX, freeVY,
                                     motion);
      if (ready) CountAndTest(part, b);
    }
    if (!ready) part.deferred[deferred++] = static_cast<int32_t>(b);
  }
  if (deferred > 0) {
    // The thread indexing the flux granules has begun: at most microseconds away, unless the system
    // holds it up; then this one sleeps rather than spin (its marks made first, if it can).
    if (!marked && fluxMoved.load(std::memory_order_acquire)) {
      flux.Mark(part.marks, sim.Diameter);
      marked = true;
    }
    AwaitTrue(fluxReady, &fluxSleepers, pool.Spin());
    catchUp();
  }
  if (!settledCycle) SumCounts(part);
}

// Moves the settled free granules of block b, and keeps what their events change: a wrapped granule's
// Hit is cleared, and one in another column moves in the counts and in the grid's codes. With `test`
// (the marks are ready), also tests those on marked squares.
void Internals::MoveSettledBlock(Part& part, std::size_t b, bool test) {
  const std::size_t first = 1 + b * kBlock;
  const std::size_t n = std::min(first + kBlock, static_cast<std::size_t>(sim.FreeCount) + 1) - first;
  double* const X = P.X.data();
  SettledBlock block{X + first, rowWord.data() + first, part.marks.bits.data(), part.events.data(), 0, part.marked.data(), 0};
  kMoveSettled[test ? 1 : 0](block, n, freeVX, motion);
  if (block.eventCount > 0) {
    const double* const Y = P.Y.data();
    int32_t* const Hit = P.Hit.data();
    int32_t* const codes = grid.Codes();
    int32_t* const change = part.counts[0].data();
    // A granule that did not wrap moved right by freeVX: by a step this short (validated steps are far
    // shorter) its column ceil(2x) grew by at most one, and it changed, so the granule lies in the next
    // cell of its row; its y need not be read.
    const bool nextColumn = freeVX > 0.0 && freeVX <= 0.25 * (WorldWidth / GridSize);
    for (std::size_t k = 0; k < block.eventCount; ++k) {
      const std::size_t i = first + (part.events[k] & ~kernels::kWrappedEvent);
      const bool wrapped = (part.events[k] & kernels::kWrappedEvent) != 0;
      if (wrapped) Hit[i] = 0;
      const int32_t cell = nextColumn && !wrapped ? codes[i] + (GridSize + 1) : CellOf(X[i], Y[i]);
      if (cell == codes[i]) continue;
      --change[codes[i]];
      ++change[cell];
      codes[i] = cell;
    }
  }
  if (test) StrikeMarked(part, b, block.markedCount);
}

// The settled free granules of block b, moved before the marks were ready: those on marked squares.
void Internals::TestSettled(Part& part, std::size_t b) {
  const std::size_t first = 1 + b * kBlock;
  const std::size_t n = std::min(first + kBlock, static_cast<std::size_t>(sim.FreeCount) + 1) - first;
  SettledBlock block{P.X.data() + first, rowWord.data() + first, part.marks.bits.data(), nullptr, 0, part.marked.data(), 0};
  kFindMarked(block, n);
  StrikeMarked(part, b, block.markedCount);
}

// The strikes of block b among its granules on marked squares (part.marked).
void Internals::StrikeMarked(Part& part, std::size_t b, std::size_t marked) {
  const std::size_t first = 1 + b * kBlock;
  int32_t strikes = 0;
  for (std::size_t k = 0; k < marked; ++k) TryStrike(part, first + part.marked[k], first, strikes);
  blockStrikes[b] = strikes;
}

// Free granule i, on a marked square of its cell: struck by the first flux granule of its cell closer
// than a diameter, unless struck since it last wrapped. A strike sets its Hit and is noted for
// ResolveStrikes.
[[gnu::always_inline]] inline void Internals::TryStrike(Part& part, std::size_t i, std::size_t first, int32_t& strikes) {
  int32_t* const Hit = P.Hit.data();
  if (Hit[i] != 0) return;
  const auto c = static_cast<std::size_t>(grid.Codes()[i] & kCellCodeMask);
  ++part.searches;
  const int32_t other = flux.Striker(c, P.X[i], P.Y[i], sim.Diameter, sim.DiameterSq);
  if (other == INT32_MAX) return;
  Hit[i] = -1;
  noted[first + static_cast<std::size_t>(strikes++)] = {static_cast<int32_t>(i), other};
}

// Adds the part's four count tables into its first, for the cells (the thread that sums them all then
// has a quarter as much to read from this thread's cache).
void Internals::SumCounts(Part& part) {
  for (std::size_t k = 1; k < part.counts.size(); ++k) AddCounts(part.counts[0].data(), part.counts[k].data());
}

// Counts the granules of block b (just moved, not settled) in the part's tables, clears Hit where a
// granule wrapped, and tests those in a cell that stand on a marked square.
void Internals::CountAndTest(Part& part, std::size_t b) {
  const std::size_t first = 1 + b * kBlock;
  const std::size_t last = std::min(first + kBlock, static_cast<std::size_t>(sim.FreeCount) + 1);
  const int32_t* const code = grid.Codes();
  const double* const X = P.X.data();
  const double* const Y = P.Y.data();
  int32_t* const Hit = P.Hit.data();
  const uint32_t* const bits = part.marks.bits.data();
  int32_t strikes = 0;
  for (std::size_t i = first; i < last; ++i) {
    const int32_t cell = code[i] & kCellCodeMask;
    ++part.counts[i % 4][static_cast<std::size_t>(cell)];
    if (code[i] & kWrappedFlag) Hit[i] = 0;
    // A granule in a cell lies inside the world: its square numbers are 0 to 640.
    if (cell == kNoCellCode || !Marked(bits, static_cast<std::size_t>(RowOf(Y[i]) * kWordsPerRow), SquareOf(X[i]))) continue;
    TryStrike(part, i, first, strikes);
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
  // Gathered at the front as they are applied: block b's strikes start at 1 + b * kBlock, and fewer
  // than that many came before them, so no strike is overwritten before it is read.
  std::size_t gathered = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const Strike* const struck = noted.data() + 1 + b * kBlock;
    for (int32_t k = 0; k < blockStrikes[b]; ++k) {
      const Strike s = struck[k];
      noted[gathered++] = s;
      deflect(s.flux, kStrikeFactor);
      if (s.flux + 1 <= sim.TotalCount) deflect(s.flux + 1, kNeighbourFactor);
      if (s.flux - 1 > sim.FreeCount) deflect(s.flux - 1, kNeighbourFactor);
      flux.Turned(static_cast<std::size_t>(s.flux));
      if (s.flux + 1 <= sim.TotalCount) flux.Turned(static_cast<std::size_t>(s.flux) + 1);
      if (s.flux - 1 > sim.FreeCount) flux.Turned(static_cast<std::size_t>(s.flux) - 1);
    }
  }
  lastStrikes = gathered;
  return static_cast<int32_t>(gathered);
}

// How long the threads watch before they sleep (see WorkerPool): a quarter of what cycles cost lately,
// within 2 and 100 microseconds.
void Internals::Watch(int64_t nanoseconds) {
  cycleCost = cycleCost == 0 ? static_cast<double>(nanoseconds) : 0.9 * cycleCost + 0.1 * static_cast<double>(nanoseconds);
  const auto spin = static_cast<int64_t>(cycleCost / 4);
  pool.SetSpin(std::chrono::nanoseconds(std::clamp<int64_t>(spin, 2'000, 100'000)));
}

// The grid after the cycle: every slot's code and the cell counts, the free granules' summed from the
// parts' tables (or changed by them, once settled), the flux granules' from their index.
void Internals::Count() {
  grid.FilledByCycle(sim.TotalCount);
  searches = 0;
  for (int32_t p = 0; p < partsInUse; ++p) searches += parts[static_cast<std::size_t>(p)].searches;
  int32_t* const free = freeCounts.data();
  if (!settledCycle) std::fill(freeCounts.begin(), freeCounts.end(), 0);
  for (int32_t p = 0; p < partsInUse; ++p) AddCounts(free, parts[static_cast<std::size_t>(p)].counts[0].data());
  int32_t* const counts = &sim.GridCount[0][0];
  for (std::size_t c = 0; c < static_cast<std::size_t>(kCellSlots); ++c) counts[c] = free[c] + flux.CountIn(c);
}

}  // namespace detail

CycleResult Simulation::RunCycle() {
  detail::Internals& s = *in_;
  s.PlanCycle();
  // A cycle large enough to share tells the choice of threads what it cost, and sets how long the
  // threads watch for the next before they sleep: a quarter of a cycle.
  const bool timed = s.shareable && s.pool.Threads() > 1;
  const auto began = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  s.pool.Run(s.partsInUse, &detail::Internals::RunPart, &s);
  // What the next cycle's flux stage rewrites, claimed now that the other threads are done with it; and
  // where each stretch's threads met.
  if (s.partsInUse > 1) s.flux.Claim();
  s.scheduler.Learn();

  CycleResult result;
  result.strikes = s.ResolveStrikes();
  collisions_ += result.strikes;
  s.Count();
  if (!s.settledCycle) s.Settle();
  s.choice.Tally(s.partsInUse);
  if (timed) {
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began).count();
    s.choice.Record(ns);
    s.Watch(ns);
  }

  result.drawDue = EndsInOne(Cycles);
  cycles_ = cycles_ == INT32_MAX ? 0 : cycles_ + 1;  // the count after the largest is 0, never negative
  result.pumpDue = EndsInOne(Cycles);
  return result;
}

std::span<const Strike> Simulation::LastStrikes() const { return {in_->noted.data(), in_->lastStrikes}; }

StartOutcome Simulation::Start() {
  if (Running) return StartOutcome::AlreadyRunning;
  if (FreeCount == 0 && FluxCount == 0) return StartOutcome::NothingToRun;
  running_ = true;
  return StartOutcome::Started;
}

}  // namespace veltrane
