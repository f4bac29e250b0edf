/*
 * Runs a simulation cycle by cycle through an optional warm-up and a measured window, and gathers
 * all its figures in one pass. Strikes per block and per half come out as differences of the
 * running collision count, so each boundary has to save that count at the right cycle. The wrap
 * batches and repeat strikes are fed as the cycles go by and become the drift after the loop.
 * Between cycles the after-cycle hook runs first, then the series row, then the question whether
 * to stop.
 */
#include "runs/measured_run.h"

#include <algorithm>
#include <chrono>

#include "runs/drift.h"
#include "runs/repeat_strikes.h"
#include "runs/verdict.h"

namespace veltrane::runs {

RunOutcome RunMeasured(Simulation& sim, const RunRequest& request, const RunHooks& hooks) {
  using Clock = std::chrono::steady_clock;
  RunOutcome out;
  out.collisionsAtStart = sim.Collisions;
  out.collisionsAfterWarmup = sim.Collisions;  // with no warm-up, the window is the whole run
  int64_t atLastRow = sim.Collisions;
  // The measured window's blocks and halves, in cycles of the run.
  const int64_t measured = request.cycles - request.warmup;
  const int64_t blockCycles = BlockCyclesFor(measured, request.blocks);
  out.blocks.reserve(static_cast<std::size_t>(std::min(BlockCount(measured, blockCycles), kMostBlocks)));
  // With 25 cycles, a warm-up of 4 and no block length asked, 21 cycles are measured: seven blocks
  // of 3, and a first half of 10 cycles that ends at cycle 14.
  const int64_t halfEnd = request.warmup + measured / 2;
  int64_t atBlockStart = sim.Collisions, atHalf = sim.Collisions;
  int64_t blockFirst = request.warmup + 1;
  const int32_t flux = sim.FluxCount;
  // The verdict's batches of whole wrap periods, and the repeat strikes: counted from the whole run, so
  // that a pair that struck in the warm-up repeats in the window.
  const int64_t period = WrapPeriod(sim.Diameter, sim.Step);
  WrapBatches batches(period);
  RepeatStrikes repeats(sim.FreeCount, period);
  int64_t repeatsInBlock = 0, repeatsInWindow = 0, repeatsSinceRow = 0;
  const auto begin = Clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - begin).count(); };
  for (int64_t done = 1; done <= request.cycles; ++done) {
    const CycleResult cycle = sim.RunCycle();
    out.done = done;
    const int64_t repeated = repeats.Count(sim.LastStrikes(), done);
    repeatsSinceRow += repeated;
    if (done > request.warmup) {
      batches.Add(cycle.strikes);
      repeatsInBlock += repeated;
      repeatsInWindow += repeated;
    }
    // The block and half counts restart here, so warm-up strikes stay out of them. With no warm-up
    // this never fires, and the values set before the loop serve instead.
    if (done == request.warmup) out.collisionsAfterWarmup = atBlockStart = atHalf = sim.Collisions;
    if (done == halfEnd) atHalf = sim.Collisions;
    // The run's last cycle closes a block left short. When the warm-up takes the whole run,
    // blockFirst lies past the end, and the inner test keeps an empty block out.
    if ((done > request.warmup && (done - request.warmup) % blockCycles == 0) || done == request.cycles) {
      if (done >= blockFirst) {
        Block b;
        b.firstCycle = blockFirst;
        b.lastCycle = done;
        b.strikes = sim.Collisions - atBlockStart;
        b.SetRates(flux);
        b.repeatStrikes = repeatsInBlock;
        repeatsInBlock = 0;
        b.fluxHeading = FluxHeading(sim);
        out.blocks.push_back(b);
        atBlockStart = sim.Collisions;
        blockFirst = done + 1;
      }
    }
    if (hooks.afterCycle) hooks.afterCycle(cycle, done);
    if (request.every > 0 && (done % request.every == 0 || done == request.cycles)) {
      const SeriesRow row{sim.Cycles, sim.Collisions, sim.Collisions - atLastRow, seconds(), FluxHeading(sim),
                          repeatsSinceRow};
      atLastRow = sim.Collisions;
      repeatsSinceRow = 0;
      if (hooks.row) hooks.row(row);
    }
    // The last cycle is not asked about, so a finished run is never marked cancelled; a cancelled
    // one drops its open block.
    if (done < request.cycles && hooks.cancelled && hooks.cancelled()) {
      out.cancelled = true;
      break;
    }
  }
  out.seconds = seconds();
  out.collisions = sim.Collisions;
  out.measures = MeasuresOf(request.cycles, request.warmup, out.collisionsAfterWarmup, sim.Collisions, sim.FluxCount);
  const int64_t firstHalf = halfEnd - request.warmup;
  out.drift = DriftOf(batches,
                      {firstHalf, atHalf - out.collisionsAfterWarmup, measured - firstHalf, sim.Collisions - atHalf},
                      blockCycles, flux, repeatsInWindow);
  return out;
}

}  // namespace veltrane::runs
