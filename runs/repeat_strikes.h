#pragma once
// Strikes made again and again by one pair. A flux granule turned almost to +x travels along with a
// free granule it overlaps; every wrap along x clears the free granule's mark and puts both at
// X = Diameter, so the pair strikes once every wrap period (runs/verdict.h: WrapPeriod) for as long as
// it holds together. A strike is a repeat strike when its free granule was last struck by the same flux
// granule no more than one and a half wrap periods before: a free granule is struck at most once
// between two of its wraps, so that strike was in the pass before.
//
// Counted from the strikes each cycle reports (Simulation::LastStrikes), after the cycle: nothing of it
// runs inside the engine's cycle.

#include <cstdint>
#include <span>
#include <vector>

#include "veltrane/simulation.h"

namespace veltrane::runs {

class RepeatStrikes {
 public:
  // Free granules in slots 1..freeCount; `period` as WrapPeriod gives it. Made once per run.
  RepeatStrikes(int32_t freeCount, int64_t period);
  // The strikes of one cycle, `cycle` counted from the run's start (any steady count will do): how
  // many of them were repeat strikes.
  int64_t Count(std::span<const Strike> strikes, int64_t cycle);

 private:
  int64_t within_;
  std::vector<int32_t> lastFlux_;   // by free slot: the flux granule that last struck it, 0 for none
  std::vector<int64_t> lastCycle_;  // and when
};

}  // namespace veltrane::runs
