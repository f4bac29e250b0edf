/*
 * Remembers for each free granule which flux granule struck it last and when, so that a later
 * strike can be told as a repeat.
 */
#include "runs/repeat_strikes.h"

#include <algorithm>

namespace veltrane::runs {

// A period of 10 gives a limit of 10 + 5 = 15 cycles; a period below 1 counts as 1.
RepeatStrikes::RepeatStrikes(int32_t freeCount, int64_t period)
    : within_(std::max<int64_t>(1, period) + std::max<int64_t>(1, period) / 2),
      lastFlux_(static_cast<std::size_t>(std::max(freeCount, 0)) + 1, 0),
      lastCycle_(lastFlux_.size(), 0) {}

int64_t RepeatStrikes::Count(std::span<const Strike> strikes, int64_t cycle) {
  int64_t repeats = 0;
  for (const Strike& s : strikes) {
    if (s.free < 1 || static_cast<std::size_t>(s.free) >= lastFlux_.size()) continue;
    const auto f = static_cast<std::size_t>(s.free);
    if (lastFlux_[f] == s.flux && cycle - lastCycle_[f] <= within_) ++repeats;
    lastFlux_[f] = s.flux;
    lastCycle_[f] = cycle;
  }
  return repeats;
}

}  // namespace veltrane::runs
