/*
 * Turns the typed lists of a sweep, or the JSON record of one, into a plan, and maps run numbers
 * to the parameters of each run. SeedList stores seeds as ranges, so a long list needs neither
 * expanding nor searching one by one. PlanRuns drops combinations that come out the same once
 * corrected and then works out any run from its number alone, without storing the runs. A plan
 * must have passed TypedRuns before PlanRuns is built from it, as FromJson makes sure.
 * CheckAgainstPlan uses the same numbering to test rows read back.
 */
#include "runs/sweep_plan.h"

#include <QDir>
#include <QJsonArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>
#include <set>

#include "formats/numbers.h"
#include "formats/record.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"

namespace veltrane::sweep {
namespace {

// A number a program reads back as the same value: below 2^53 a JSON number, above it a string (JSON
// readers take numbers as doubles).
QJsonValue WholeJson(uint64_t v) {
  return v < (uint64_t{1} << 53U) ? QJsonValue(static_cast<qint64>(v)) : QJsonValue(QString::number(v));
}
// Accepts both forms that WholeJson writes. Negative numbers and fractions such as 5.5 are
// refused.
std::optional<uint64_t> WholeFromJson(const QJsonValue& v) {
  if (v.isString()) {
    uint64_t n = 0;
    if (formats::ParseWhole(v.toString().toStdString(), n)) return n;
    return std::nullopt;
  }
  const double d = v.toDouble(-1);
  // The bound is 2^53 and is itself refused: 2^53 + 1 rounds to the same double, so the value read
  // could not be told from its neighbour.
  if (!v.isDouble() || d < 0 || d >= 9007199254740992.0 || d != std::floor(d)) return std::nullopt;
  return static_cast<uint64_t>(d);
}

}  // namespace

// Keeps each seed where it is first typed. For "5..7,1..6" the kept ranges are 5..7 and 1..4, with
// ends_ 3 and 7, count_ 7 and typed_ 9. When an entry is refused, the entries before it stay in
// the list, so the list is usable only after an empty message.
std::string SeedList::Parse(const std::string& list, const runs::OptionNames& names) {
  ranges_.clear();
  ends_.clear();
  count_ = 0;
  typed_ = 0;
  std::map<uint64_t, uint64_t> taken;  // the seeds kept so far, as disjoint ranges first -> last
  auto keep = [&](uint64_t first, uint64_t last) {
    // A range that follows the last kept one directly is joined to it. The UINT64_MAX test is
    // needed because adding 1 would wrap to 0 and join a range that starts at 0.
    if (!ranges_.empty() && ranges_.back().last != UINT64_MAX && ranges_.back().last + 1 == first) {
      ranges_.back().last = last;  // "1,2,3" is the same list as "1..3"
      ends_.back() += last - first + 1;
    } else {
      ranges_.push_back({first, last});
      // Each entry of ends_ is the number of seeds up to and including its range, which At
      // searches.
      ends_.push_back(count_ + (last - first + 1));
    }
    count_ += last - first + 1;
  };
  for (const std::string& text : formats::Split(list, ',')) {
    const std::size_t dots = text.find("..");
    uint64_t first = 0, last = 0;
    if (dots == std::string::npos) {
      if (!formats::ParseWhole(text, first)) return names("seeds") + ": \"" + text + "\" is not a whole number or a range like 1..10";
      last = first;
    } else if (!formats::ParseWhole(text.substr(0, dots), first) || !formats::ParseWhole(text.substr(dots + 2), last)) {
      return names("seeds") + ": \"" + text + "\" is not a range like 1..10";
    }
    if (last < first) return names("seeds") + ": the range \"" + text + "\" runs the wrong way round";
    // Counted as typed before it is added, so that no sum can overflow.
    if (last - first >= kMostRuns - typed_) {
      // The difference is the size of the range less one, hence >=: with 3 seeds left, 1..3 gives
      // 2 and passes, while 1..4 gives 3 and is refused. Adding the one first would wrap to 0 for
      // the full 64-bit range.
      return names("seeds") + ": more than " + formats::Grouped(kMostRuns) + " seeds (a sweep runs at most " +
             formats::Grouped(kMostRuns) + " runs)";
    }
    typed_ += last - first + 1;
    // The parts of [first, last] not taken yet, in ascending order, each kept where it comes.
    auto at = taken.upper_bound(first);
    // The entry before may start earlier and still reach into this range. One step back is enough,
    // since the taken ranges are disjoint.
    if (at != taken.begin() && std::prev(at)->second >= first) --at;
    // From here up to the last seed nothing has been looked at yet. With 3..4 and 8..9 taken,
    // 1..10 keeps 1..2, 5..7 and 10.
    uint64_t from = first;
    bool more = true;
    while (more && at != taken.end() && at->first <= last) {
      if (at->first > from) keep(from, at->first - 1);
      // Stopping here, rather than moving past the end of the taken range, also avoids adding 1 to
      // UINT64_MAX.
      if (at->second >= last) more = false;
      else from = at->second + 1;
      ++at;
    }
    if (more) keep(from, last);
    // Taken: the union, merged into one entry.
    uint64_t lo = first, hi = last;
    auto merge = taken.upper_bound(first);
    // Steps back for a range that overlaps or merely touches this one, so that neighbours become
    // one entry: 3..4 and then 5..7 leave 3..7.
    if (merge != taken.begin() && (std::prev(merge)->second >= first ||
                                   (std::prev(merge)->second != UINT64_MAX && std::prev(merge)->second + 1 == first))) {
      --merge;
    }
    // hi may grow with each entry taken in, so the next entry is tested against the widened range.
    while (merge != taken.end() && (merge->first <= hi || (hi != UINT64_MAX && merge->first == hi + 1))) {
      lo = std::min(lo, merge->first);
      hi = std::max(hi, merge->second);
      merge = taken.erase(merge);
    }
    taken.emplace(lo, hi);
  }
  return {};
}

// k counts from 0 and must be below the number of distinct seeds. The first end greater than k
// marks the range: with ranges 5..7 and 1..4 and ends 3 and 7, k = 4 falls in the second range, 3
// seeds come before it, and the seed is 2.
uint64_t SeedList::At(uint64_t k) const {
  const std::size_t r = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), k) - ends_.begin());
  const uint64_t before = r == 0 ? 0 : ends_[r - 1];
  return ranges_[r].first + (k - before);
}

// Writes the kept ranges, not the typed text: "1,2,3" comes out as "1..3" and "5..7,1..6" as
// "5..7,1..4". Parsing the result gives the same seeds in the same order, with no repeats.
std::string SeedList::Text() const {
  std::string out;
  for (const Range& r : ranges_) {
    if (!out.empty()) out += ',';
    out += std::to_string(r.first);
    if (r.last != r.first) out += ".." + std::to_string(r.last);
  }
  return out;
}

namespace {

// The runs of one combination of free, flux, diameter and step: each distribution once per seed, or
// once where it draws nothing; typed counts every entry as given.
std::optional<uint64_t> RunsPerCombination(const std::vector<Distribution>& distributions, uint64_t seeds) {
  uint64_t runs = 0;
  for (const Distribution d : distributions) {
    runs += DrawsFromGenerator(d) ? seeds : 1;
    // Tested after each addition, so the sum stops growing as soon as it passes the limit.
    if (runs > kMostRuns) return std::nullopt;
  }
  return runs;
}

// Lines said for the pairs merged by their corrections: a long list says the first few.
constexpr std::size_t kMostMergedLines = 10;

// Whether the product of the factors stays within kMostRuns. Every factor is at least 1, so the
// product only grows: once past the limit it stays past it.
std::optional<uint64_t> Product(std::initializer_list<uint64_t> factors) {
  uint64_t runs = 1;
  for (const uint64_t factor : factors) {
    // Dividing avoids a product that could overflow: with a limit of 10, 4 times 3 is refused
    // because 4 is more than 10 / 3 = 3. The zero test comes first to protect the division, and it
    // turns away a plan with an empty list.
    if (factor == 0 || factor > kMostRuns || runs > kMostRuns / factor) return std::nullopt;
    runs *= factor;
  }
  return runs;
}

}  // namespace

// Counts entries as typed, repeats included, so it can only be at or above the number PlanRuns
// arrives at. That makes it a bound that needs no parameter corrected first.
std::optional<uint64_t> Plan::TypedRuns() const {
  const std::optional<uint64_t> perCombination = RunsPerCombination(distribution, seeds.Typed());
  if (!perCombination) return std::nullopt;
  return Product({uint64_t{free.size()}, uint64_t{flux.size()}, uint64_t{diameter.size()}, uint64_t{step.size()},
                  *perCombination});
}

bool Plan::RunsSomeLayoutOnce() const {
  // Uses the distinct seeds, so a seed typed twice does not count as several.
  return seeds.Count() > 1 && std::any_of(distribution.begin(), distribution.end(), [](Distribution d) { return !DrawsFromGenerator(d); });
}

// The number of runs is passed in because the plan itself counts only typed entries. The warm-up
// and the block length are not written here; PlanOfRecord looks for them at the record's top.
QJsonObject Plan::ToJson(uint64_t runs) const {
  auto texts = [](const std::vector<std::string>& list) {
    QJsonArray a;
    for (const std::string& t : list) a.append(QString::fromStdString(t));
    return a;
  };
  QJsonArray distributions;
  for (const Distribution d : distribution) distributions.append(NumberOf(d));
  return {{"free", texts(free)},
          {"flux", texts(flux)},
          {"diameter", texts(diameter)},
          {"step", texts(step)},
          {"distribution", distributions},
          {"seeds", QString::fromStdString(seeds.Text())},
          {"cycles", WholeJson(static_cast<uint64_t>(cycles))},
          {"runs", WholeJson(runs)}};
}

// Returns a plan only if its typed runs are within the limit, so PlanRuns can be built from it.
// The recorded "runs" is not read, as the number follows from the lists.
std::optional<Plan> Plan::FromJson(const QJsonObject& json, QString* error) {
  Plan plan;
  auto fail = [&](const std::string& what) -> std::optional<Plan> {
    if (error) *error = QString::fromStdString(what);
    return std::nullopt;
  };
  auto texts = [&](const char* key, std::vector<std::string>& out) {
    const QJsonValue v = json.value(key);
    out.clear();
    for (const QJsonValue& t : v.toArray()) {
      if (!t.isString() || t.toString().isEmpty()) return false;
      out.push_back(t.toString().toStdString());
    }
    // A value that is not an array reads as an empty one and skips the loop, so its type is tested
    // here.
    return v.isArray() && !out.empty();
  };
  for (const auto& [key, list] : {std::pair{"free", &plan.free}, std::pair{"flux", &plan.flux},
                                  std::pair{"diameter", &plan.diameter}, std::pair{"step", &plan.step}}) {
    if (!texts(key, *list)) return fail(std::string("its \"") + key + "\" is not a list of texts");
  }
  plan.distribution.clear();
  for (const QJsonValue& d : json.value("distribution").toArray()) {
    const std::optional<Distribution> k = DistributionNumbered(d.toInt(0));
    if (!k) return fail("its \"distribution\" is not a list of 1 to 4");
    plan.distribution.push_back(*k);
  }
  // Catches a missing key and a value that is no array as well as an empty list.
  if (plan.distribution.empty()) return fail("its \"distribution\" is not a list of 1 to 4");
  if (const std::string e = plan.seeds.Parse(json.value("seeds").toString().toStdString()); !e.empty()) {
    return fail("its \"seeds\" do not read: " + e);
  }
  const std::optional<uint64_t> cycles = WholeFromJson(json.value("cycles"));
  // The upper bound keeps the conversion to a signed 64-bit number below from changing the value.
  if (!cycles || *cycles > static_cast<uint64_t>(INT64_MAX)) return fail("its \"cycles\" is not a whole number");
  plan.cycles = static_cast<int64_t>(*cycles);
  // A record of the first schema keeps the warm-up in its plan; the record's own, at its top, is read
  // by RecordedPlan.
  if (json.contains("warmup")) {
    const std::optional<uint64_t> warmup = WholeFromJson(json.value("warmup"));
    if (!warmup || *warmup > *cycles) return fail("its \"warmup\" is not a whole number of cycles up to \"cycles\"");
    plan.warmup = static_cast<int64_t>(*warmup);
  }
  if (!plan.TypedRuns()) return fail("it has more than " + formats::Grouped(kMostRuns) + " runs");
  return plan;
}

// Expects a plan that TypedRuns accepts. Pairs are reduced first, then distributions and seeds,
// and merged_ collects a message for what was dropped on the way.
PlanRuns::PlanRuns(const Plan& plan, const runs::OptionNames& names)
    : seeds_(plan.seeds), cycles_(plan.cycles), warmup_(plan.warmup), blocks_(plan.blocks) {
  const ParameterTexts defaults = DefaultParameterTexts(".");
  // Pairs in plan order (the first list outer), each kept where it first comes once corrected.
  auto distinct = [&](const std::vector<std::string>& firsts, const std::vector<std::string>& seconds, bool counts,
                      std::vector<Pair>& kept) {
    std::map<std::string, std::size_t> seen;  // corrected pair -> its place in kept
    std::vector<std::string> said;
    for (const std::string& a : firsts) {
      for (const std::string& b : seconds) {
        ParameterTexts t = counts ? ParameterTexts{a, b, defaults.Diameter, defaults.Step, ""}
                                  : ParameterTexts{defaults.Free, defaults.Flux, a, b, ""};
        // The two parameters outside the pair are set to defaults, so the key depends on this pair
        // alone. The key is made of corrected texts, while kept stores the pair as typed.
        ValidateParameterTexts(t, ".", ",");
        const std::string key = counts ? t.Free + ',' + t.Flux : t.Diameter + ',' + t.Step;
        const auto [at, fresh] = seen.emplace(key, kept.size());
        if (fresh) {
          kept.push_back({a, b});
          continue;
        }
        const Pair& first = kept[at->second];
        const std::string one = names(counts ? "free" : "diameter") + " ";
        const std::string two = " " + names(counts ? "flux" : "step") + " ";
        const std::string line = one + a + two + b + " gives the runs of " + one + first.first + two +
                                 first.second + " once corrected (" + (counts ? "free " + t.Free + ", flux " + t.Flux
                                                                              : "diameter " + t.Diameter + ", step " + t.Step) +
                                 "): they run once";
        // After ten lines one closing line is added; the size is then 11, so neither branch adds
        // more. The list is local to each call, so count pairs and size pairs have a limit each.
        if (said.size() < kMostMergedLines) said.push_back(line);
        else if (said.size() == kMostMergedLines) said.push_back("and more such combinations, each run once");
      }
    }
    merged_.insert(merged_.end(), said.begin(), said.end());
  };
  distinct(plan.free, plan.flux, true, counts_);
  distinct(plan.diameter, plan.step, false, sizes_);
  std::vector<Distribution> repeated;
  for (const Distribution d : plan.distribution) {
    // The first place of each distribution sets its order in the run numbering. The second list
    // makes a distribution typed three times give one message, not two.
    if (std::find(distributions_.begin(), distributions_.end(), d) == distributions_.end()) {
      distributions_.push_back(d);
    } else if (std::find(repeated.begin(), repeated.end(), d) == repeated.end()) {
      repeated.push_back(d);
      merged_.push_back(names("distribution") + " " + std::to_string(NumberOf(d)) + " is listed more than once: it runs once");
    }
  }
  // Read without a test because distinct entries cannot exceed the typed ones that TypedRuns has
  // already bounded.
  perCombination_ = *RunsPerCombination(distributions_, seeds_.Count());
  // Repeated seeds are worth a message only if some distribution draws from the generator;
  // otherwise the seeds do not change the number of runs.
  if (seeds_.Typed() > seeds_.Count() &&
      std::any_of(distributions_.begin(), distributions_.end(), DrawsFromGenerator)) {
    const uint64_t again = seeds_.Typed() - seeds_.Count();
    merged_.push_back(names("seeds") + ": " + std::to_string(again) + (again == 1 ? " seed is" : " seeds are") +
                      " listed more than once: each seed runs once");
  }
  // The first factor is widened so that the whole product is computed in 64 bits.
  count_ = uint64_t{counts_.size()} * sizes_.size() * perCombination_;
}

// Expects a run from 1 to Count. With 2 count pairs, 3 size pairs and 5 runs per combination, run
// 23 gives k = 22: within is 2, and the remaining 4 gives size pair 1 and count pair 1, both
// counted from 0.
PlannedRun PlanRuns::Run(int64_t run) const {
  // Mixed radix over the free and flux pairs, the diameter and step pairs, then the runs of one
  // combination: each distribution in turn, with its seeds (or its one run).
  uint64_t k = static_cast<uint64_t>(run - 1);
  uint64_t within = k % perCombination_;
  k /= perCombination_;
  const std::size_t sizes = static_cast<std::size_t>(k % sizes_.size());
  const std::size_t counts = static_cast<std::size_t>(k / sizes_.size());
  std::size_t d = 0;
  // Needs no end test: within is below perCombination_, the sum of these same counts. If the first
  // distribution has one run and the second four, within = 2 becomes 1, the second seed of the
  // second distribution.
  for (;; ++d) {
    const uint64_t runs = DrawsFromGenerator(distributions_[d]) ? seeds_.Count() : 1;
    if (within < runs) break;
    within -= runs;
  }
  ParameterTexts texts{counts_[counts].first, counts_[counts].second, sizes_[sizes].first, sizes_[sizes].second, ""};
  // The stored pairs are as typed, so they are corrected again, this time all four together.
  ValidateParameterTexts(texts, ".", ",");
  // For a distribution that draws nothing, within is 0 here, so its run carries the first seed.
  return {run,          texts.Free,  texts.Flux, texts.Diameter, texts.Step, texts.Total, distributions_[d],
          seeds_.At(within), cycles_, warmup_, blocks_};
}

// Only empty entries are refused here, as in "0.5,,0.7"; the texts are not read as numbers. On a
// message, out still holds the split list.
std::string ParseTexts(const std::string& option, const std::string& list, std::vector<std::string>& out) {
  out = formats::Split(list, ',');
  for (const std::string& text : out) {
    if (text.empty()) return option + ": an empty entry in \"" + list + "\"";
  }
  return {};
}

// Repeats are kept, since PlanRuns drops them and reports them. On a message, out holds the
// entries before the refused one.
std::string ParseDistributions(const std::string& list, std::vector<Distribution>& out) {
  out.clear();
  for (const std::string& text : formats::Split(list, ',')) {
    const std::optional<Distribution> d = ParseDistribution(text);
    if (!d) return "--distribution: \"" + text + "\" is not 1, 2, 3 or 4";
    out.push_back(*d);
  }
  return {};
}

QJsonObject SweepRecord(const std::vector<std::string>& args, const Plan& plan, const PlanRuns& planRuns) {
  QJsonObject record = runs::MeasuredRecord(args, plan.Window());
  // The count recorded is that of the distinct runs, not of the typed ones.
  record.insert("plan", plan.ToJson(planRuns.Count()));
  return record;
}

// Rows may cover just a part of the plan, and no rows at all pass too; a caller that needs every
// run must compare the counts itself, as MergeParts does.
std::string CheckAgainstPlan(const PlanRuns& planRuns, const std::vector<Row>& rows) {
  const int64_t runs = static_cast<int64_t>(planRuns.Count());
  std::set<int64_t> seen;
  for (const Row& row : rows) {
    if (row.job.run > runs) {
      return "run " + std::to_string(row.job.run) + " is not in this plan of " + std::to_string(runs) + " runs";
    }
    const PlannedRun planned = planRuns.Run(row.job.run);
    // The number alone proves little, since another plan has a run of the same number; the
    // parameters must match as well.
    if (Identity(row.job) != Identity(planned)) {
      return "run " + std::to_string(row.job.run) + " has other parameters than this plan gives it (" +
             Identity(row.job) + " instead of " + Identity(planned) + ")";
    }
    if (!seen.insert(row.job.run).second) return "run " + std::to_string(row.job.run) + " stands twice";
  }
  return {};
}

// Joins the plan object with the warm-up and block length from the record's top level. A record
// without a plan fails in FromJson, which then gets an empty object.
std::optional<Plan> PlanOfRecord(const QJsonObject& record, QString* why) {
  QString reason;
  std::optional<Plan> plan = Plan::FromJson(record.value("plan").toObject(), &reason);
  // A whole number of cycles up to the plan's, at the record's top, where the record has it.
  auto cycles = [&](const char* key, bool present, int64_t Plan::*field) {
    // Once the plan is refused, later calls do nothing, so the first reason is the one reported.
    if (!plan || !present) return;
    // A value that is not a whole number reads as -1 and is refused by the range test below.
    const qint64 value = record.value(QLatin1String(key)).toInteger(-1);
    if (value < 0 || value > plan->cycles) {
      plan.reset();
      reason = QStringLiteral("its \"%1\" is not a whole number of cycles up to the plan's").arg(QLatin1String(key));
    } else {
      (*plan).*field = value;
    }
  };
  // A top-level warm-up that is no number is passed over, which leaves the one FromJson may have
  // read from the plan. The blocks below are tested whenever the key is present, so a wrong type
  // there refuses the record.
  cycles("warmup", record.value("warmup").isDouble(), &Plan::warmup);
  // The blocks, at the record's top as the warm-up (none in records before them: ten blocks). Records
  // of the rule before the verdict also kept its tolerance, which no run uses now.
  cycles("blocks", record.contains("blocks"), &Plan::blocks);
  if (!plan && why) *why = reason;
  return plan;
}

// An empty result alone does not tell a failure from a table without a record; ReadRunBlocks
// therefore looks at the error text first.
std::optional<Plan> RecordedPlan(const QString& table, QString* error) {
  const std::optional<QJsonObject> provenance = formats::ReadSidecar(table, error);
  if (!provenance) return std::nullopt;
  QString why;
  std::optional<Plan> plan = PlanOfRecord(*provenance, &why);
  if (!plan && error) {
    *error = QStringLiteral("\"%1\" holds no plan of a sweep: %2").arg(QDir::toNativeSeparators(formats::SidecarPath(table)), why);
  }
  return plan;
}

}  // namespace veltrane::sweep
