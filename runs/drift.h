#pragma once
// A measured window's blocks (formats/time_blocks.h) and what the window says of its rate:
//
//   blocks     the cycles after the warm-up in blocks of the length asked (ten blocks unless told), the
//              last shorter where they do not divide the window; for the user to look at
//   halves     the rate over the first half of the window (its first floor(cycles / 2) cycles) and over
//              the rest; change = (second - first) / first
//   verdict    drift, no drift detected or too short to tell, from batches of whole wrap periods
//              (runs/verdict.h), whatever the blocks; with its p-value, the fitted change over the
//              window and the batches' autocorrelation time
//   errors     the batch-means errors of the two rates, from the same batches, only where no drift was
//              detected: under a drift the batches are not draws of one rate

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/time_blocks.h"
#include "runs/verdict.h"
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

// The window's drift: the verdict of its wrap batches, its halves, the length of the blocks shown and
// the repeat strikes counted in it; the errors per flux granule with `flux` granules.
Drift DriftOf(const WrapBatches& batches, const Halves& halves, int64_t blockCycles, int32_t flux,
              std::optional<int64_t> repeatStrikes = std::nullopt);

// The mean of |heading| over the flux granules (slots 1..total), each heading taken in (-pi, pi];
// nothing without flux.
std::optional<double> FluxHeading(const ParticleTable& particles, int32_t total);
inline std::optional<double> FluxHeading(const Simulation& sim) { return FluxHeading(sim.Particles(), sim.TotalCount); }

}  // namespace veltrane::runs
