/*
 * Prints a finished run to standard output, either as one line of JSON or as a summary for people,
 * both from the same Options and Report, which they only read. The JSON side gathers its fields in
 * JsonLine objects and prints them in one go at the end, with null for a value that does not
 * exist. The summary prints as it goes and leaves out lines, or explains them in words, when an
 * optional value is absent. Its measurements take the run's decimal separator through Fixed, while
 * the JSON numbers do not.
 */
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
#include "runs/verdict.h"
#include "veltrane/measures.h"

namespace veltrane::batch {
namespace {

// Indexed by the distribution's number, which starts at 1, so entry 0 only fills the place.
// PrintSummary looks up without a bounds test: a new distribution needs its entry here.
const char* const kDistributionNames[] = {"", "Uniform space", "Vertical gradient - random",
                                          "Vertical gradient - liniar", "Vertical gradient - random2"};

// A figure for people, fixed decimals, with the run's decimal separator.
std::string Fixed(double v, int decimals, const std::string& separator) {
  // Room for 64 characters. A number that does not fit, such as 1e300 with its 301 digits, makes
  // to_chars fail and the result is an empty string.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string out(buf, ec == std::errc() ? end : buf);
  // to_chars writes a point whatever the locale, so this is the one place to swap it: 1234.5 with
  // a comma becomes 1234,5. With 0 decimals there is no point and nothing changes.
  if (const auto dot = out.find('.'); dot != std::string::npos) out.replace(dot, 1, separator);
  return out;
}

using formats::JsonString;

// A p-value for people: two significant digits ("0.32", "0.00013"), 1 and 0 as they are.
std::string TwoDigits(double p) {
  // Also catches values just outside the range, so rounding in the calculation cannot show a
  // p-value below 0 or above 1.
  if (p <= 0 || p >= 1) return p <= 0 ? "0" : "1";
  char buf[32];
  // Small values switch to an exponent: 0.0000123 gives 1.2e-05.
  std::snprintf(buf, sizeof buf, "%.2g", p);
  return buf;
}

// "8 threads, auto (3 at the end): 930 of 1000 cycles shared"
std::string ThreadsText(const Simulation& sim, int64_t cycles) {
  std::string text = std::to_string(sim.Threads()) + (sim.Threads() == 1 ? " thread" : " threads");
  // With a single thread there is nothing to share or choose, so the text ends after the count.
  if (sim.Threads() > 1) {
    text += sim.Choice().Adaptive() ? ", auto (" + std::to_string(sim.Choice().Chosen()) + " at the end): " : ", fixed: ";
    text += std::to_string(sim.Choice().CyclesShared()) + " of " + std::to_string(cycles) + " cycles shared";
  }
  return text;
}

std::string JsonList(const std::vector<Correction>& corrections) {
  std::string out = "[";
  // The list already holds its opening bracket, so a length above 1 means an element precedes this
  // one. No corrections give [].
  for (const Correction& c : corrections) out += (out.size() > 1 ? ", " : "") + JsonString(c.Text());
  return out + "]";
}

// One JSON object on one line, its fields in the order they are added: "key": value, separated by ", ".
class JsonLine {
 public:
  // The value must already be valid JSON, since it is pasted in unquoted; only the key is quoted
  // here. The other adders all end in this one, which keeps the separators in one place. Keys are
  // not checked for repeats.
  JsonLine& Raw(const char* key, const std::string& value) {
    text_ += (text_.empty() ? "" : ", ") + JsonString(key) + ": " + value;
    return *this;
  }
  JsonLine& Text(const char* key, const std::string& value) { return Raw(key, JsonString(value)); }
  JsonLine& Whole(const char* key, int64_t value) { return Raw(key, std::to_string(value)); }
  JsonLine& Number(const char* key, double value) { return Raw(key, formats::ShortestNumber(value)); }
  // Takes the inner object's text as it is now, so the inner one has to be complete: fields added
  // to it later do not appear.
  JsonLine& Object(const char* key, const JsonLine& inner) { return Raw(key, inner.Text()); }
  // The braces are added on reading and not stored, so more fields can still follow, and an object
  // without fields reads {}.
  std::string Text() const { return "{" + text_ + "}"; }

 private:
  std::string text_;
};

}  // namespace

void PrintJson(const Options& o, const Report& r) {
  const ParameterTexts& shown = r.setup.shown;
  const Parameters& used = r.setup.used;
  // A run too short for the clock gives 0 instead of a division by zero, whose infinity JSON
  // cannot hold. 1000 cycles in 0.5 s give 2000.
  const double rate = r.run.seconds > 0 ? static_cast<double>(o.cycles) / r.run.seconds : 0.0;
  // Seeds drawn from the clock stay below 2^53, so that JSON readers that take numbers as doubles
  // read them exactly; a larger seed given by the user is written as a string.
  const std::string seedText =
      r.seed < (uint64_t{1} << 53U) ? std::to_string(r.seed) : JsonString(std::to_string(r.seed));
  JsonLine json;
  json.Text("$schema", formats::kBatchRunSchemaName);
  // These are strings, as the boxes show them; the same parameters follow under values as numbers.
  json.Text("free", shown.Free).Text("flux", shown.Flux).Text("diameter", shown.Diameter).Text("step", shown.Step);
  json.Text("total", shown.Total);
  json.Object("values", JsonLine()
                            .Whole("free", used.FreeCount)
                            .Whole("flux", used.FluxCount)
                            .Whole("total", used.TotalCount)
                            .Number("diameter", used.Diameter)
                            .Number("step", used.Step));
  json.Whole("distribution", NumberOf(r.distribution)).Raw("seed", seedText).Whole("cycles", o.cycles);
  json.Whole("collisions", r.sim.Collisions).Number("seconds", r.run.seconds).Number("cycles_per_second", rate);
  // The count is the simulation's counter and not the number of cycles run: started at 500, a run
  // of 1000 cycles reports cycles 1000 and count 1500.
  json.Whole("count", r.sim.Cycles).Whole("threads", r.sim.Threads());
  json.Text("thread_choice", r.sim.Choice().Adaptive() ? "auto" : "fixed");
  json.Whole("threads_chosen", r.sim.Choice().Chosen()).Whole("cycles_shared", r.sim.Choice().CyclesShared());
  json.Object("cycle_cost_ns",
              JsonLine().Number("alone", r.sim.Choice().CostOf(1)).Number("chosen", r.sim.Choice().ChosenCost()));
  const ParameterTexts& typed = r.setup.typed;
  json.Object("typed", JsonLine().Text("free", typed.Free).Text("flux", typed.Flux).Text("diameter", typed.Diameter).Text(
                           "step", typed.Step));
  json.Raw("corrections", JsonList(r.setup.corrections));
  // The measures, from the one table of them: counts as whole numbers, a rate without a denominator
  // as null.
  for (const MeasureInfo& m : kMeasures) {
    const std::optional<double> v = m.value(r.run.measures);
    // Whole measures travel as doubles and are cast back, so 42.0 is written as 42 and not in a
    // floating form.
    json.Raw(m.name, !v ? std::string("null") : m.whole ? std::to_string(static_cast<int64_t>(*v)) : formats::ShortestNumber(*v));
  }
  // The window in time, each field from its table (formats/time_blocks.h): the blocks, and what the
  // window says of its rate.
  auto value = [](const std::optional<double>& v, bool whole) {
    if (!v) return std::string("null");
    return whole ? std::to_string(static_cast<int64_t>(*v)) : formats::ShortestNumber(*v);
  };
  std::string blocks = "[";
  for (const Block& b : r.run.blocks) {
    JsonLine block;
    for (const BlockField& f : kBlockFields) block.Raw(f.name, value(f.value(b), f.whole));
    // The same length test as in JsonList. The finished list is kept aside and added near the end
    // of the object.
    blocks += (blocks.size() > 1 ? ", " : "") + block.Text();
  }
  const Drift& d = r.run.drift;
  // The verdict is a number in the table and a word in its text, so it alone needs quotes; the
  // other fields' texts go in as JSON numbers.
  auto driftValue = [&](std::size_t field) {
    const DriftField& f = kDriftFields[field];
    const std::optional<double> v = f.value(d);
    if (!v) return std::string("null");
    return f.kind == DriftField::Kind::Verdict ? JsonString(DriftText(f, *v)) : DriftText(f, *v);
  };
  // These three stand at the top level as well as inside drift. Both places use the same function,
  // so they cannot disagree.
  json.Raw(kDriftFields[drift_field::kVerdict].name, driftValue(drift_field::kVerdict));
  json.Raw(kDriftFields[drift_field::kPer1000Se].name, driftValue(drift_field::kPer1000Se));
  json.Raw(kDriftFields[drift_field::kPerFluxSe].name, driftValue(drift_field::kPerFluxSe));
  JsonLine drift;
  for (std::size_t field = 0; field < drift_field::kCount; ++field) drift.Raw(kDriftFields[field].name, driftValue(field));
  // tooShort is a null pointer when there is no such reason, and must be tested before it is made
  // a string.
  drift.Raw("too_short", d.tooShort ? JsonString(d.tooShort) : std::string("null"));
  json.Object("drift", drift);
  json.Raw("blocks", blocks + "]");
  // Compact form has no line breaks, which keeps the whole output on one line.
  json.Raw("provenance", QJsonDocument(r.provenance).toJson(QJsonDocument::Compact).toStdString());
  std::printf("%s\n", json.Text().c_str());
}

void PrintSummary(const Options& o, const Report& r, const std::string& separator) {
  const ParameterTexts& texts = r.setup.shown;
  const Measures& m = r.run.measures;
  const double rate = r.run.seconds > 0 ? static_cast<double>(o.cycles) / r.run.seconds : 0.0;
  // An absent rate is explained in words. The missing cycles are tested first, because without
  // them a rate is undefined even if there are flux granules.
  auto textRate = [&](const std::optional<double>& v, int decimals, const char* unit) {
    if (v) return Fixed(*v, decimals, separator) + unit;
    return std::string(m.measuredCycles == 0 ? "undefined: no measured cycle" : "undefined: no flux granules");
  };
  std::printf("Veltrane batch run\n");
  std::printf("  free granules  %s\n  flux granules  %s\n  total          %s\n", texts.Free.c_str(), texts.Flux.c_str(),
              texts.Total.c_str());
  std::printf("  diameter       %s\n  step           %s\n", texts.Diameter.c_str(), texts.Step.c_str());
  std::printf("  distribution   %d (%s)\n", NumberOf(r.distribution), kDistributionNames[NumberOf(r.distribution)]);
  // The cast matches the argument to the format on platforms where uint64_t is another type than
  // unsigned long long.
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
  // Without a measured cycle the range would run backwards: after a warm-up of 200 it would read
  // 201 to 200. With 800 measured cycles it reads 201 to 1000.
  if (m.measuredCycles > 0) {
    const std::string first = std::to_string(m.warmup + 1), last = std::to_string(m.warmup + m.measuredCycles);
    std::printf("  window         cycles %s to %s, in %zu blocks of %lld cycles\n", first.c_str(), last.c_str(),
                r.run.blocks.size(), static_cast<long long>(d.blockCycles));
  }
  if (d.firstHalf && d.secondHalf) {
    // The temporary strings behind the c_str pointers live until the end of this statement, so
    // they are valid during the call. The change is a share: 0.05 prints as 5.0 %.
    std::printf("  halves         %s, then %s strikes per 1,000 cycles%s\n", Fixed(*d.firstHalf, 3, separator).c_str(),
                Fixed(*d.secondHalf, 3, separator).c_str(),
                d.change ? (" (" + Fixed(*d.change * 100.0, 1, separator) + " %)").c_str() : "");
  }
  const std::string separatorPercent = " %";
  auto percent = [&](double share) {
    // Adds the plus that Fixed does not write: 0.123 gives +12.3 %, a fall brings its own minus,
    // and 0 has no sign.
    return (share > 0 ? "+" : "") + Fixed(share * 100.0, 1, separator) + separatorPercent;
  };
  // "50 batches of one wrap period, 3,993 cycles", or of a power of two of them in a long window.
  const int64_t period = runs::WrapPeriod(r.sim.Diameter, r.sim.Step);
  // Stands unless the window holds at least one batch, and then completes the sentence of the
  // too-short verdict.
  std::string batches = "no whole wrap period of " + formats::Grouped(static_cast<uint64_t>(period)) + " cycles";
  if (d.batches && d.batchCycles && *d.batches > 0) {
    // Whole division: with a period of 3,993 cycles, batches of 7,986 cycles are 2 wrap periods.
    const int64_t periods = *d.batchCycles / period;
    batches = std::to_string(*d.batches) + (*d.batches == 1 ? " batch of " : " batches of ") +
              (periods == 1 ? std::string("one wrap period") : std::to_string(periods) + " wrap periods") + ", " +
              formats::Grouped(static_cast<uint64_t>(*d.batchCycles)) + " cycles";
  }
  if (!d.verdict) {
    std::printf("  verdict        none (no measured cycle)\n");
  } else if (*d.verdict == Verdict::TooShort) {
    // A null reason is replaced by an empty text, since printf must not get a null pointer for %s.
    std::printf("  verdict        %s: %s (the window holds %s)\n", NameOf(*d.verdict), d.tooShort ? d.tooShort : "",
                batches.c_str());
  } else {
    // The p-value and the autocorrelation time are read without a test, so whoever sets a verdict
    // other than too short must set both.
    std::printf("  verdict        %s (p = %s), over %s, autocorrelation time %s batches\n", NameOf(*d.verdict),
                TwoDigits(*d.pValue).c_str(), batches.c_str(),
                Fixed(*d.autocorrelationTime, 2, separator).c_str());
    // The trend's two bounds are read on the strength of the trend alone; the three have to be set
    // together.
    if (d.trend) {
      std::printf("  trend          %s over the window, fitted to the batches (95 %%: %s to %s)\n",
                  percent(*d.trend).c_str(), percent(*d.trendLow).c_str(), percent(*d.trendHigh).c_str());
    }
  }
  if (d.per1000Se) {
    std::printf("  error          %s strikes per 1,000 cycles (batch means over the wrap periods, with their "
                "autocorrelation)\n",
                Fixed(*d.per1000Se, 3, separator).c_str());
  }
  // The second test also keeps the share below from dividing by zero. 30 repeats of 400 strikes
  // give 7.5 %, without the plus that percent would put before it.
  if (d.repeatStrikes && m.measuredStrikes > 0) {
    std::printf("  repeats        %lld of the window's strikes (%s) by a pair that struck in the wrap period before\n",
                static_cast<long long>(*d.repeatStrikes),
                Fixed(100.0 * static_cast<double>(*d.repeatStrikes) / static_cast<double>(m.measuredStrikes), 1, separator)
                    .append(separatorPercent)
                    .c_str());
  }
  std::printf("  time           %s s, %s cycles per second, %s\n", Fixed(r.run.seconds, 3, separator).c_str(),
              Fixed(rate, 0, separator).c_str(), ThreadsText(r.sim, o.cycles).c_str());
}

}  // namespace veltrane::batch
