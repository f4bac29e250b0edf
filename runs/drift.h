#pragma once
// Whether a run's rate held still over its measured window, from its blocks (formats/time_blocks.h):
//
//   slope      least squares of the full blocks' rates (strikes per 1,000 cycles) against their middle
//              cycle, per 1,000 cycles, with its 95 % interval (Student's t, blocks - 2 degrees)
//   halves     the rate over the first half of the window (its first floor(cycles / 2) cycles) and
//              over the rest; change = (second - first) / first
//   settled    false when the slope's interval excludes 0 and |change| exceeds the tolerance; true
//              otherwise; unknown with fewer than 3 full blocks or no strike in the first half
//   errors     batch means: the standard deviation of the full blocks' rates over the square root of
//              their number (from 2 blocks on). An error of the window's rate only where it settled:
//              under a drift the blocks are not draws of one rate.

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/time_blocks.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {

// The blocks of a window of `measured` cycles when none was asked (0): ten, the last shorter where
// ten do not divide it.
inline constexpr int64_t kDefaultBlocks = 10;
// No run is cut into more blocks than this.
inline constexpr int64_t kMostBlocks = 100'000;
inline int64_t BlockCyclesFor(int64_t measured, int64_t asked) {
  if (asked > 0) return asked;
  return measured <= kDefaultBlocks ? 1 : (measured + kDefaultBlocks - 1) / kDefaultBlocks;
}
inline int64_t BlockCount(int64_t measured, int64_t blockCycles) {
  return measured <= 0 ? 0 : (measured + blockCycles - 1) / blockCycles;
}

struct Halves {
  int64_t firstCycles = 0, firstStrikes = 0, secondCycles = 0, secondStrikes = 0;
};

Drift DriftOf(const std::vector<Block>& blocks, int64_t blockCycles, const Halves& halves, double tolerance);

// The mean of |heading| over the flux granules (slots 1..total), each heading taken in (-pi, pi];
// nothing without flux.
std::optional<double> FluxHeading(const ParticleTable& particles, int32_t total);
inline std::optional<double> FluxHeading(const Simulation& sim) { return FluxHeading(sim.Particles(), sim.TotalCount); }

}  // namespace veltrane::runs
