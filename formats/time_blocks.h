#pragma once
// A run's measured window in time: consecutive blocks of cycles, each with its strikes, rates and the
// flux granules' mean heading at its end; and what the window says of the rate's drift. The strike rate
// of this model falls as the flux granules turn with the field and rises again as pairs that travel
// together strike once every wrap period, so no single rate stands for a run without the window it was
// taken over and whether it held still there.
//
// The blocks are what the user asked to see (--blocks); the verdict is taken over batches of whole wrap
// periods (runs/verdict.h) and does not depend on them.
//
// Each field is named once, in the tables below: the blocks table's and the sweep table's columns, the
// batch tool's JSON, the Python module's dicts, the plot's choices and the help texts go through them.
// Written by veltrane-sweep (NAME.blocks.csv, formats/blocks_table.h, and its table's drift columns),
// by veltrane-batch in its JSON, returned by the Python module.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// The flux granules' mean |heading| lies within 0 and pi; a sum of many such values may round a little
// above pi.
inline constexpr double kMostFluxHeading = 3.141592653589793 * (1 + 1e-9);

struct Block {
  int64_t firstCycle = 0, lastCycle = 0;  // cycles of the run, counted from 1
  int64_t strikes = 0;
  std::optional<int64_t> repeatStrikes;   // strikes by a pair that struck in the wrap period before; none
                                          // in a table written before they were counted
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

// A block's fields, each named once. A value is nothing where the field is undefined; `whole` fields
// are counts, written as whole numbers.
struct BlockField {
  const char* name;         // in files, JSON and on command lines
  const char* description;  // in the words of the help texts
  const char* title;        // for people: a figure's axis
  bool whole;
  std::optional<double> (*value)(const Block&);
};
namespace block_field {
// In the order of the blocks table's columns: each addition follows those before.
enum : std::size_t { kFirstCycle, kLastCycle, kStrikes, kPer1000, kPerFlux, kFluxHeading, kRepeatStrikes, kCount };
}  // namespace block_field
inline constexpr BlockField kBlockFields[block_field::kCount] = {
    {"first_cycle", "the block's first cycle of the run, from 1", "cycle", true,
     [](const Block& b) -> std::optional<double> { return static_cast<double>(b.firstCycle); }},
    {"last_cycle", "its last cycle", "cycle", true,
     [](const Block& b) -> std::optional<double> { return static_cast<double>(b.lastCycle); }},
    {"strikes", "the strikes counted in it", "strikes in the block", true,
     [](const Block& b) -> std::optional<double> { return static_cast<double>(b.strikes); }},
    {"strikes_per_1000_cycles", "strikes x 1000 / its cycles", "strikes per 1,000 cycles", false,
     [](const Block& b) { return b.per1000; }},
    {"strikes_per_flux_per_cycle", "strikes / (flux granules x its cycles)", "strikes per flux granule per cycle",
     false, [](const Block& b) { return b.perFlux; }},
    {"flux_heading", "the flux granules' mean |heading| at its end, radians, each taken in (-pi, pi]",
     "flux granules' mean |heading| at the block's end (radians)", false, [](const Block& b) { return b.fluxHeading; }},
    {"repeat_strikes",
     "those made by a pair that struck within one and a half wrap periods before (a flux granule travelling "
     "with a free granule, striking it after every wrap)",
     "repeat strikes in the block", true,
     [](const Block& b) -> std::optional<double> {
       if (!b.repeatStrikes) return std::nullopt;
       return static_cast<double>(*b.repeatStrikes);
     }},
};

// What a window says of its rate: drift, no drift detected, or too short to tell.
enum class Verdict : uint8_t { TooShort, NoDrift, Drift };
inline constexpr const char* kVerdictNames[] = {"too short to tell", "no drift detected", "drift"};
inline constexpr const char* NameOf(Verdict v) { return kVerdictNames[static_cast<std::size_t>(v)]; }
inline std::optional<Verdict> VerdictNamed(std::string_view name) {
  for (std::size_t k = 0; k < 3; ++k) {
    if (name == kVerdictNames[k]) return static_cast<Verdict>(k);
  }
  return std::nullopt;
}

// What the window says of the rate (strikes per 1,000 cycles). Every field is empty where it is
// undefined: a window too short, no strike to compare with, no measured cycle.
struct Drift {
  int64_t blockCycles = 0;                 // the blocks shown (the last may be shorter)
  std::optional<int64_t> batchCycles;      // the verdict's batches: a wrap period, or a power of two of them
  std::optional<int64_t> batches;          // whole batches in the window
  std::optional<Verdict> verdict;          // none in a table written before the verdict
  const char* tooShort = nullptr;          // why it could not tell, in words (not kept in tables)
  std::optional<double> pValue;            // of the drift test
  std::optional<double> autocorrelationTime;   // of the batches, in batches
  std::optional<double> trend, trendLow, trendHigh;  // the fitted change over the window, its 95 % interval
  std::optional<double> firstHalf, secondHalf;  // the rate over each half of the measured window
  std::optional<double> change;            // (secondHalf - firstHalf) / firstHalf
  std::optional<double> per1000Se, perFluxSe;  // batch-means errors of the two rates, where no drift
  std::optional<int64_t> repeatStrikes;    // of the window's strikes
  std::optional<bool> settled;             // read from tables of the rule before the verdict; never written
};

// The drift's fields, each named once: the sweep table's drift columns, the batch tool's "drift"
// object, the Python module's keys and the help texts. `kind` says how a value is written.
struct DriftField {
  enum class Kind { Whole, Number, Verdict };
  const char* name;
  const char* description;
  Kind kind;
  std::optional<double> (*value)(const Drift&);  // a Verdict's as its number
};
namespace drift_field {
enum : std::size_t {
  kBlockCycles, kPer1000Se, kPerFluxSe, kFirstHalf, kSecondHalf, kChange, kBatchCycles, kBatches,
  kAutocorrelationTime, kTrend, kTrendLow, kTrendHigh, kPValue, kRepeatStrikes, kVerdict, kCount
};
}  // namespace drift_field
namespace drift_field {
inline std::optional<double> Counted(int64_t v) { return static_cast<double>(v); }
inline std::optional<double> Counted(const std::optional<int64_t>& v) {
  if (!v) return std::nullopt;
  return static_cast<double>(*v);
}
}  // namespace drift_field
inline constexpr DriftField kDriftFields[drift_field::kCount] = {
    {"block_cycles", "the blocks' length (the last may be shorter): the blocks shown, not the verdict's",
     DriftField::Kind::Whole, [](const Drift& d) { return drift_field::Counted(d.blockCycles); }},
    {"strikes_per_1000_cycles_se",
     "the batch-means error of strikes_per_1000_cycles: the batches' sd x sqrt(autocorrelation time / batches); "
     "empty unless no drift was detected",
     DriftField::Kind::Number, [](const Drift& d) { return d.per1000Se; }},
    {"strikes_per_flux_per_cycle_se", "the same of strikes_per_flux_per_cycle", DriftField::Kind::Number,
     [](const Drift& d) { return d.perFluxSe; }},
    {"first_half_rate", "strikes per 1,000 cycles over the first half of the window", DriftField::Kind::Number,
     [](const Drift& d) { return d.firstHalf; }},
    {"second_half_rate", "strikes per 1,000 cycles over the second half", DriftField::Kind::Number,
     [](const Drift& d) { return d.secondHalf; }},
    {"relative_change", "(second_half_rate - first_half_rate) / first_half_rate", DriftField::Kind::Number,
     [](const Drift& d) { return d.change; }},
    {"batch_cycles", "the verdict's batches: one wrap period, (10 - 1.5 diameter - step) / step cycles, or a power "
     "of two of them in a window of more than 4,096",
     DriftField::Kind::Whole, [](const Drift& d) { return drift_field::Counted(d.batchCycles); }},
    {"batches", "whole batches in the window", DriftField::Kind::Whole, [](const Drift& d) { return drift_field::Counted(d.batches); }},
    {"autocorrelation_time", "of the batches' noise about the rate's course, in batches (1: uncorrelated)",
     DriftField::Kind::Number, [](const Drift& d) { return d.autocorrelationTime; }},
    {"trend_change", "the rate's change over the window, fitted as exp(a + b t) to the batches (-0.3: a fall by 30 %)",
     DriftField::Kind::Number, [](const Drift& d) { return d.trend; }},
    {"trend_change_ci95_low", "the low end of its 95 % interval (the batches' autocorrelation allowed for)",
     DriftField::Kind::Number, [](const Drift& d) { return d.trendLow; }},
    {"trend_change_ci95_high", "its high end", DriftField::Kind::Number, [](const Drift& d) { return d.trendHigh; }},
    {"drift_p_value",
     "of the drift test: the slope of the logarithm of the batches' strikes, and its course to degree 3, against the "
     "noise about a course of degree 5, its autocorrelation allowed for (each at 2.5 %)",
     DriftField::Kind::Number, [](const Drift& d) { return d.pValue; }},
    {"repeat_strikes", "the window's strikes made by a pair that struck in the wrap period before",
     DriftField::Kind::Whole, [](const Drift& d) { return drift_field::Counted(d.repeatStrikes); }},
    {"verdict", "drift (drift_p_value < 0.05), no drift detected, or too short to tell (fewer than 32 wrap periods "
     "or 100 strikes, or batches correlated over too much of the window)",
     DriftField::Kind::Verdict, [](const Drift& d) -> std::optional<double> {
       if (!d.verdict) return std::nullopt;
       return static_cast<double>(*d.verdict);
     }},
};

// A drift field's value as files write it: a whole number, the shortest text of a number, a verdict's name.
std::string DriftText(const DriftField& field, double value);

}  // namespace veltrane
