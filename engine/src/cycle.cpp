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
using detail::kClearHit;
using detail::kNoCellCode;
using detail::kTestFlux;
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
// shared only when each part gets at least smallestShare free granules: below that (measured on two
// cores: 10,000 free granules), what the threads hand each other through the caches (the flux
// granules' index, the blocks where their stretches meet) costs more than sharing saves; and then
// only as the choice of threads says.
void Internals::PlanCycle() {
  const double h = sim.Diameter / 2;
  motion = Motion{h + sim.Step, 10.0 - h - sim.Step, 0.0 + sim.Diameter, 10.0 - sim.Diameter};
  keptInside = kernels::KeepsInside(motion);
  const auto freeCount = static_cast<std::size_t>(sim.FreeCount);
  blocks = (freeCount + kBlock - 1) / kBlock;
  fluxReady.store(false, std::memory_order_relaxed);
  fluxClaimed.store(false, std::memory_order_relaxed);
  const std::size_t wanted = std::min(std::max<std::size_t>(1, freeCount / static_cast<std::size_t>(smallestShare)),
                                      std::max<std::size_t>(blocks, 1));
  shareable = wanted > 1;
  partsInUse = static_cast<int32_t>(
      std::min({wanted, static_cast<std::size_t>(pool.Threads()), static_cast<std::size_t>(choice.Next())}));
  scheduler.Plan(blocks, partsInUse, heldPart >= 0);
}

// One part of the cycle, on whichever thread runs it.
void Internals::RunPart(void* context, int32_t p) {
  auto& self = *static_cast<Internals*>(context);
  if (p == 0 && self.workerIndexes) AwaitTrue(self.fluxClaimed);  // a test's: a worker comes first
  // The flux stage goes to the first thread here (nearly always the caller's, with part 0).
  const bool indexing = !self.fluxClaimed.exchange(true, std::memory_order_acq_rel);
  if (indexing) self.IndexFlux();
  self.MoveFreeAndTest(p, indexing);
}

void Internals::IndexFlux() {
  const auto first = static_cast<std::size_t>(sim.FreeCount) + 1;
  const auto count = static_cast<std::size_t>(sim.FluxCount);
  // The codes go to the flux slots for now; CountFlux writes the cells there later.
  flux.Move(P, first, count, sim.Step, motion, keptInside, grid.Codes());
  flux.Index(P, first, count, sim.Diameter);
  fluxReady.store(true, std::memory_order_release);
  WakeAll(fluxReady);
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
  int32_t* const codes = grid.Codes();
  // Every layout starts the free granules with heading 0 and nothing turns them, so their step is
  // cos(0) * Step = Step along x and sin(0) * Step = +0.0 along y, as stored in VX and VY.
  const double freeVX = Cos(0.0) * sim.Step;
  const double freeVY = Sin(0.0) * sim.Step;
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
      flux.Fetch();
      fetched = true;
    }
    for (std::size_t k = 0; k < deferred; ++k) CountAndTest(part, static_cast<std::size_t>(part.deferred[k]));
    deferred = 0;
  };
  for (std::size_t b = scheduler.Take(index); b != BlockScheduler::kNone; b = scheduler.Take(index)) {
    const std::size_t first = 1 + b * kBlock;
    moveBlock(X + first, Y + first, codes + first, std::min(first + kBlock, end) - first, freeVX, freeVY, motion);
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
  int32_t* const code = grid.Codes();
  for (std::size_t k = 0; k < static_cast<std::size_t>(sim.FluxCount); ++k) {
    const int32_t cell = flux.CellOfFlux(k) == kNoCell ? kNoCellCode : flux.CellOfFlux(k);
    code[firstFlux + k] = cell;
    ++part.counts[k % 4][static_cast<std::size_t>(cell)];
  }
}

// Adds the part's four count tables into its first, for the cells (the thread that sums them all then
// has a quarter as much to read from this thread's cache).
void Internals::SumCounts(Part& part) {
  for (std::size_t k = 1; k < part.counts.size(); ++k) AddCounts(part.counts[0].data(), part.counts[k].data());
}

// What granule i of the block that begins at slot `first` needs beyond being counted: clearing Hit
// after a wrap, and a test against the flux granules of its cell. A strike sets the granule's Hit and
// is noted for ResolveStrikes.
[[gnu::always_inline]] inline void Internals::Attend(std::size_t i, std::size_t first, int32_t& strikes) {
  const int32_t* const code = grid.Codes();
  const uint8_t need = flux.Attention(static_cast<std::size_t>(code[i]));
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
  if (!flux.Reaches(c, x, y)) return;
  const int32_t other = flux.Striker(c, x, y, sim.Diameter, sim.DiameterSq);
  if (other == INT32_MAX) return;
  Hit[i] = -1;
  noted[first + static_cast<std::size_t>(strikes++)] = {static_cast<int32_t>(i), other};
}

// Counts the granules of block b (just moved) in the part's tables, and gives those that need more than
// counting what they need (see Attend).
void Internals::CountAndTest(Part& part, std::size_t b) {
  const std::size_t first = 1 + b * kBlock;
  const std::size_t last = std::min(first + kBlock, static_cast<std::size_t>(sim.FreeCount) + 1);
  const int32_t* const code = grid.Codes();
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
    if ((flux.Attention(c0) | flux.Attention(c1) | flux.Attention(c2) | flux.Attention(c3)) == 0) continue;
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
    }
  }
  lastStrikes = gathered;
  return static_cast<int32_t>(gathered);
}

// The grid after the cycle: every slot's code (the flux granules' after the free ones') and the cell
// counts summed from the parts' tables.
void Internals::Count() {
  grid.FilledByCycle(sim.TotalCount);
  // Summed into part 0's table, which the next cycle clears.
  int32_t* const sum = parts[0].counts[0].data();
  for (int32_t p = 1; p < partsInUse; ++p) AddCounts(sum, parts[static_cast<std::size_t>(p)].counts[0].data());
  std::copy_n(sum, kCellSlots, &sim.GridCount[0][0]);
}

}  // namespace detail

CycleResult Simulation::RunCycle() {
  detail::Internals& s = *in_;
  s.PlanCycle();
  // A cycle large enough to share tells the choice of threads what it cost.
  const bool choosing = s.shareable && s.choice.Adaptive();
  const auto began = choosing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  s.pool.Run(s.partsInUse, &detail::Internals::RunPart, &s);
  // What the next cycle's flux stage rewrites, claimed now that the other threads are done with it; and
  // where each stretch's threads met.
  s.flux.Claim(static_cast<std::size_t>(FluxCount));
  s.scheduler.Learn();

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

std::span<const Strike> Simulation::LastStrikes() const { return {in_->noted.data(), in_->lastStrikes}; }

StartOutcome Simulation::Start() {
  if (Running) return StartOutcome::AlreadyRunning;
  if (FreeCount == 0 && FluxCount == 0) return StartOutcome::NothingToRun;
  Running = true;
  return StartOutcome::Started;
}

}  // namespace veltrane
