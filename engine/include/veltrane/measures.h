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

#include <cstddef>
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

// The measures, each named once here: the batch tool's JSON, the sweep's columns and summary, the Python
// module's dicts, the plot's choices and the help texts all go through this table. A value is nothing
// where the measure is undefined; `whole` measures are counts, written as whole numbers.
struct MeasureInfo {
  const char* name;     // in files, JSON and on command lines
  const char* unit;
  const char* formula;  // in the words of the help texts
  const char* title;    // for people: a figure's axis and title
  bool whole;
  std::optional<double> (*value)(const Measures&);
};
namespace measure {
enum : std::size_t { kWarmup, kMeasuredCycles, kMeasuredStrikes, kPer1000Cycles, kPerFluxPerCycle, kCount };
}  // namespace measure
inline constexpr MeasureInfo kMeasures[measure::kCount] = {
    {"warmup", "cycles", "the cycles before the measured window", "warm-up (cycles)", true,
     [](const Measures& m) -> std::optional<double> { return static_cast<double>(m.warmup); }},
    {"measured_cycles", "cycles", "cycles - warmup", "cycles in the measured window", true,
     [](const Measures& m) -> std::optional<double> { return static_cast<double>(m.measuredCycles); }},
    {"measured_strikes", "strikes", "the collisions counted in the measured window", "strikes in the measured window",
     true, [](const Measures& m) -> std::optional<double> { return static_cast<double>(m.measuredStrikes); }},
    {"strikes_per_1000_cycles", "strikes per 1,000 cycles", "measured_strikes x 1000 / measured_cycles",
     "strikes per 1,000 cycles", false, [](const Measures& m) { return m.strikesPer1000Cycles; }},
    {"strikes_per_flux_per_cycle", "strikes per flux granule per cycle",
     "measured_strikes / (flux granules x measured_cycles)", "strikes per flux granule per cycle", false,
     [](const Measures& m) { return m.strikesPerFluxPerCycle; }},
};

}  // namespace veltrane
