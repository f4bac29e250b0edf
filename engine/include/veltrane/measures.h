#pragma once
// What a run measured, over the cycles after a warm-up: the first cycles, while the flux column is
// still whole, strike far more often than later ones, so a rate over the whole run moves with the run's
// length. The measured window is the cycles after the first `warmup`.
//
//   measured cycles             = cycles - warmup
//   measured strikes            = collisions after the run - collisions after the warm-up
//   strikes per 1,000 cycles    = measured strikes x 1000 / measured cycles
//   strikes per flux per cycle  = measured strikes / (flux granules x measured cycles)
//
// A rate without a denominator (no measured cycle, no flux granule) is undefined: nothing, never 0.

#include <cstdint>
#include <optional>

namespace veltrane {

struct Measures {
  int64_t warmup = 0;
  int64_t measuredCycles = 0;
  int64_t measuredStrikes = 0;
  std::optional<double> strikesPer1000Cycles;
  std::optional<double> strikesPerFluxPerCycle;
};

// cycles >= warmup >= 0; the collisions counted after the warm-up and after the whole run.
inline Measures MeasuresOf(int64_t cycles, int64_t warmup, int64_t collisionsAfterWarmup, int64_t collisions,
                           int32_t fluxCount) {
  Measures m;
  m.warmup = warmup;
  m.measuredCycles = cycles - warmup;
  m.measuredStrikes = collisions - collisionsAfterWarmup;
  if (m.measuredCycles > 0) {
    const auto strikes = static_cast<double>(m.measuredStrikes), window = static_cast<double>(m.measuredCycles);
    m.strikesPer1000Cycles = strikes * 1000.0 / window;
    if (fluxCount > 0) m.strikesPerFluxPerCycle = strikes / (static_cast<double>(fluxCount) * window);
  }
  return m;
}

}  // namespace veltrane
