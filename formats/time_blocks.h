#pragma once
// A run's measured window in time: consecutive blocks of cycles, each with its strikes, rates and the
// flux granules' mean heading at its end; and what the blocks say of the rate's drift. The strike rate
// of this model falls as the flux granules turn with the field, so no single rate stands for a run
// without the window it was taken over and whether it held still there.
//
// Written by veltrane-sweep as NAME.blocks.csv (formats/blocks_table.h), by veltrane-batch in its JSON,
// returned by the Python module.

#include <cstdint>
#include <optional>

namespace veltrane {

// The flux granules' mean |heading| lies within 0 and pi; a sum of many such values may round a little
// above pi.
inline constexpr double kMostFluxHeading = 3.141592653589793 * (1 + 1e-9);

struct Block {
  int64_t firstCycle = 0, lastCycle = 0;  // cycles of the run, counted from 1
  int64_t strikes = 0;
  std::optional<double> per1000;          // strikes x 1000 / the block's cycles
  std::optional<double> perFlux;          // strikes / (flux granules x the block's cycles); none without flux
  std::optional<double> fluxHeading;      // mean |heading| of the flux granules at its end, radians in [0, pi]
  int64_t Cycles() const { return lastCycle - firstCycle + 1; }
  // Both rates from the strikes, the cycles and the flux granules.
  void SetRates(int32_t flux) {
    const auto s = static_cast<double>(strikes), length = static_cast<double>(Cycles());
    per1000 = s * 1000.0 / length;
    perFlux = flux > 0 ? std::optional<double>(s / (static_cast<double>(flux) * length)) : std::nullopt;
  }
};

// What the blocks say of the rate (strikes per 1,000 cycles) over the measured window. Every field is
// empty where it is undefined: too few blocks, no strike to compare with, no measured cycle.
struct Drift {
  int64_t blockCycles = 0;                 // the length of the blocks (the last may be shorter)
  int64_t fullBlocks = 0;                  // the blocks of that length: the slope and the errors use these
  std::optional<double> slope;             // of the block rates against the cycle: per 1,000 cycles per 1,000 cycles
  std::optional<double> slopeLow, slopeHigh;  // its 95 % interval (Student's t, fullBlocks - 2 degrees)
  std::optional<double> firstHalf, secondHalf;  // the rate over each half of the measured window
  std::optional<double> change;            // (secondHalf - firstHalf) / firstHalf
  std::optional<double> per1000Se, perFluxSe;  // batch-means standard errors of the two rates
  double tolerance = 0.05;                 // the change allowed in a settled run
  std::optional<bool> settled;             // false: the slope's interval excludes 0 and |change| > tolerance
};


}  // namespace veltrane
