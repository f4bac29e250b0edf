#include "batch_report.h"

#include "formats/json_text.h"

#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "formats/numbers.h"
#include "formats/record.h"
#include "veltrane/measures.h"

namespace veltrane::batch {
namespace {

const char* const kDistributionNames[] = {"", "Uniform space", "Vertical gradient - random",
                                          "Vertical gradient - liniar", "Vertical gradient - random2"};

// A figure for people, fixed decimals, with the run's decimal separator.
std::string Fixed(double v, int decimals, const std::string& separator) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (const auto dot = out.find('.'); dot != std::string::npos) out.replace(dot, 1, separator);
  return out;
}

using formats::JsonString;

// "2 threads, auto: 930 of 1000 cycles shared"
std::string ThreadsText(const Simulation& sim, int64_t cycles) {
  std::string text = std::to_string(sim.Threads()) + (sim.Threads() == 1 ? " thread" : " threads");
  if (sim.Threads() > 1) {
    text += std::string(sim.Choice().Adaptive() ? ", auto: " : ", fixed: ") + std::to_string(sim.Choice().CyclesShared()) +
            " of " + std::to_string(cycles) + " cycles shared";
  }
  return text;
}

std::string JsonList(const std::vector<Correction>& corrections) {
  std::string out = "[";
  for (const Correction& c : corrections) out += (out.size() > 1 ? ", " : "") + JsonString(c.Text());
  return out + "]";
}

// One JSON object on one line, its fields in the order they are added: "key": value, separated by ", ".
class JsonLine {
 public:
  JsonLine& Raw(const char* key, const std::string& value) {
    text_ += (text_.empty() ? "" : ", ") + JsonString(key) + ": " + value;
    return *this;
  }
  JsonLine& Text(const char* key, const std::string& value) { return Raw(key, JsonString(value)); }
  JsonLine& Whole(const char* key, int64_t value) { return Raw(key, std::to_string(value)); }
  JsonLine& Number(const char* key, double value) { return Raw(key, formats::ShortestNumber(value)); }
  JsonLine& Object(const char* key, const JsonLine& inner) { return Raw(key, inner.Text()); }
  std::string Text() const { return "{" + text_ + "}"; }

 private:
  std::string text_;
};

}  // namespace

void PrintJson(const Options& o, const Report& r) {
  const ParameterTexts& shown = r.setup.shown;
  const Parameters& used = r.setup.used;
  const double rate = r.run.seconds > 0 ? static_cast<double>(o.cycles) / r.run.seconds : 0.0;
  // Seeds drawn from the clock stay below 2^53, so that JSON readers that take numbers as doubles
  // read them exactly; a larger seed given by the user is written as a string.
  const std::string seedText =
      r.seed < (uint64_t{1} << 53U) ? std::to_string(r.seed) : JsonString(std::to_string(r.seed));
  JsonLine json;
  json.Text("$schema", formats::kBatchRunSchemaName);
  json.Text("free", shown.Free).Text("flux", shown.Flux).Text("diameter", shown.Diameter).Text("step", shown.Step);
  json.Text("total", shown.Total);
  json.Object("values", JsonLine()
                            .Whole("free", used.FreeCount)
                            .Whole("flux", used.FluxCount)
                            .Whole("total", used.TotalCount)
                            .Number("diameter", used.Diameter)
                            .Number("step", used.Step));
  json.Whole("distribution", r.distribution).Raw("seed", seedText).Whole("cycles", o.cycles);
  json.Whole("collisions", r.sim.Collisions).Number("seconds", r.run.seconds).Number("cycles_per_second", rate);
  json.Whole("count", r.sim.Cycles).Whole("threads", r.sim.Threads());
  json.Text("thread_choice", r.sim.Choice().Adaptive() ? "auto" : "fixed");
  json.Whole("cycles_shared", r.sim.Choice().CyclesShared());
  json.Object("cycle_cost_ns",
              JsonLine().Number("alone", r.sim.Choice().CostAlone()).Number("shared", r.sim.Choice().CostShared()));
  const ParameterTexts& typed = r.setup.typed;
  json.Object("typed", JsonLine().Text("free", typed.Free).Text("flux", typed.Flux).Text("diameter", typed.Diameter).Text(
                           "step", typed.Step));
  json.Raw("corrections", JsonList(r.setup.corrections));
  // The measures, from the one table of them: counts as whole numbers, a rate without a denominator
  // as null.
  for (const MeasureInfo& m : kMeasures) {
    const std::optional<double> v = m.value(r.run.measures);
    json.Raw(m.name, !v ? std::string("null") : m.whole ? std::to_string(static_cast<int64_t>(*v)) : formats::ShortestNumber(*v));
  }
  // The window in time: the blocks, their drift, the errors of the rates.
  auto optional = [](const std::optional<double>& v) { return v ? formats::ShortestNumber(*v) : std::string("null"); };
  std::string blocks = "[";
  for (const Block& b : r.run.blocks) {
    blocks += (blocks.size() > 1 ? ", " : "") + JsonLine()
                                                   .Whole("first_cycle", b.firstCycle)
                                                   .Whole("last_cycle", b.lastCycle)
                                                   .Whole("strikes", b.strikes)
                                                   .Raw("strikes_per_1000_cycles", optional(b.per1000))
                                                   .Raw("strikes_per_flux_per_cycle", optional(b.perFlux))
                                                   .Raw("flux_heading", optional(b.fluxHeading))
                                                   .Text();
  }
  const Drift& d = r.run.drift;
  json.Raw("strikes_per_1000_cycles_se", optional(d.per1000Se));
  json.Raw("strikes_per_flux_per_cycle_se", optional(d.perFluxSe));
  json.Raw("settled", d.settled ? (*d.settled ? "true" : "false") : "null");
  json.Object("drift", JsonLine()
                           .Whole("block_cycles", d.blockCycles)
                           .Whole("full_blocks", d.fullBlocks)
                           .Raw("rate_slope", optional(d.slope))
                           .Raw("rate_slope_ci95_low", optional(d.slopeLow))
                           .Raw("rate_slope_ci95_high", optional(d.slopeHigh))
                           .Raw("first_half_rate", optional(d.firstHalf))
                           .Raw("second_half_rate", optional(d.secondHalf))
                           .Raw("relative_change", optional(d.change))
                           .Number("settle_tolerance", d.tolerance));
  json.Raw("blocks", blocks + "]");
  json.Raw("provenance", QJsonDocument(r.provenance).toJson(QJsonDocument::Compact).toStdString());
  std::printf("%s\n", json.Text().c_str());
}

void PrintSummary(const Options& o, const Report& r, const std::string& separator) {
  const ParameterTexts& texts = r.setup.shown;
  const Measures& m = r.run.measures;
  const double rate = r.run.seconds > 0 ? static_cast<double>(o.cycles) / r.run.seconds : 0.0;
  auto textRate = [&](const std::optional<double>& v, int decimals, const char* unit) {
    if (v) return Fixed(*v, decimals, separator) + unit;
    return std::string(m.measuredCycles == 0 ? "undefined: no measured cycle" : "undefined: no flux granules");
  };
  std::printf("Veltrane batch run\n");
  std::printf("  free granules  %s\n  flux granules  %s\n  total          %s\n", texts.Free.c_str(), texts.Flux.c_str(),
              texts.Total.c_str());
  std::printf("  diameter       %s\n  step           %s\n", texts.Diameter.c_str(), texts.Step.c_str());
  std::printf("  distribution   %d (%s)\n", r.distribution, kDistributionNames[r.distribution]);
  std::printf("  seed           %llu\n", static_cast<unsigned long long>(r.seed));
  std::printf("  cycles         %lld (the count went from %d to %d)\n", static_cast<long long>(o.cycles), o.countFrom,
              r.sim.Cycles);
  std::printf("  collisions     %lld\n", static_cast<long long>(r.sim.Collisions));
  std::printf("  measured       the last %lld cycles (after a warm-up of %lld): %lld strikes\n",
              static_cast<long long>(m.measuredCycles), static_cast<long long>(m.warmup),
              static_cast<long long>(m.measuredStrikes));
  std::printf("  per 1,000      %s\n", textRate(m.strikesPer1000Cycles, 3, " strikes per 1,000 cycles").c_str());
  std::printf("  per flux       %s\n", textRate(m.strikesPerFluxPerCycle, 8, " strikes per flux granule per cycle").c_str());
  const Drift& d = r.run.drift;
  if (m.measuredCycles > 0) {
    const std::string first = std::to_string(m.warmup + 1), last = std::to_string(m.warmup + m.measuredCycles);
    std::printf("  window         cycles %s to %s, in %zu blocks of %lld cycles\n", first.c_str(), last.c_str(),
                r.run.blocks.size(), static_cast<long long>(d.blockCycles));
  }
  if (d.firstHalf && d.secondHalf) {
    std::printf("  halves         %s, then %s strikes per 1,000 cycles%s\n", Fixed(*d.firstHalf, 3, separator).c_str(),
                Fixed(*d.secondHalf, 3, separator).c_str(),
                d.change ? (" (" + Fixed(*d.change * 100.0, 1, separator) + " %)").c_str() : "");
  }
  if (d.slope) {
    std::printf("  slope          %s strikes per 1,000 cycles per 1,000 cycles (95 %%: %s to %s)\n",
                Fixed(*d.slope, 3, separator).c_str(), Fixed(*d.slopeLow, 3, separator).c_str(),
                Fixed(*d.slopeHigh, 3, separator).c_str());
  }
  const std::string tolerance = Fixed(d.tolerance * 100.0, 1, separator) + " %";
  std::string settled = "unknown (fewer than 3 blocks, or no strike in the first half)";
  if (d.settled && !*d.settled) {
    settled = "no: the slope's interval excludes 0 and the halves differ by more than " + tolerance;
  } else if (d.settled && d.change && std::fabs(*d.change) <= d.tolerance) {
    settled = "yes: the halves differ by no more than " + tolerance;
  } else if (d.settled) {
    settled = "yes, as far as the blocks tell: the slope's interval holds 0 (the halves differ by more than " + tolerance + ")";
  }
  std::printf("  settled        %s\n", settled.c_str());
  if (d.per1000Se) {
    std::printf("  error          %s strikes per 1,000 cycles (batch means over the blocks; meaningful only if settled)\n",
                Fixed(*d.per1000Se, 3, separator).c_str());
  }
  std::printf("  time           %s s, %s cycles per second, %s\n", Fixed(r.run.seconds, 3, separator).c_str(),
              Fixed(rate, 0, separator).c_str(), ThreadsText(r.sim, o.cycles).c_str());
}

}  // namespace veltrane::batch
