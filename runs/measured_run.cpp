#include "runs/measured_run.h"

#include <chrono>

namespace veltrane::runs {

RunOutcome RunMeasured(Simulation& sim, const RunRequest& request, const RunHooks& hooks) {
  using Clock = std::chrono::steady_clock;
  RunOutcome out;
  out.collisionsAtStart = sim.Collisions;
  out.collisionsAfterWarmup = sim.Collisions;  // with no warm-up, the window is the whole run
  int64_t atLastRow = sim.Collisions;
  const auto begin = Clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - begin).count(); };
  for (int64_t done = 1; done <= request.cycles; ++done) {
    const CycleResult cycle = sim.RunCycle();
    out.done = done;
    if (done == request.warmup) out.collisionsAfterWarmup = sim.Collisions;
    if (hooks.afterCycle) hooks.afterCycle(cycle, done);
    if (request.every > 0 && (done % request.every == 0 || done == request.cycles)) {
      const SeriesRow row{sim.Cycles, sim.Collisions, sim.Collisions - atLastRow, seconds()};
      atLastRow = sim.Collisions;
      if (hooks.row) hooks.row(row);
    }
    if (done < request.cycles && hooks.cancelled && hooks.cancelled()) {
      out.cancelled = true;
      break;
    }
  }
  out.seconds = seconds();
  out.collisions = sim.Collisions;
  out.measures = MeasuresOf(request.cycles, request.warmup, out.collisionsAfterWarmup, sim.Collisions, sim.FluxCount);
  return out;
}

}  // namespace veltrane::runs
