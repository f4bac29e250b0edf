#pragma once
// The plan of a sweep: the cross product of the parameter lists, its distinct runs and their numbers,
// the lists as typed, a table's rows checked against the plan, and the plan recorded beside a table
// (to resume it, or to merge shards). The table itself is formats/sweep_table.h.
//
// Plan order: free, flux, diameter, step, distribution, seed, the last varying fastest; runs are
// numbered from 1 in that order. A distribution that draws nothing from the generator (the engine's
// DrawsFromGenerator: 1 and 3) lays out the same whatever the seed, so each of its combinations runs once, with the first seed of the list. The plan is what the command line said:
// the parameter texts as typed (decimals with "."). Each run corrects its texts as the window's boxes
// would, and the table shows them corrected. Combinations that are equal once corrected (or typed
// twice) run once, where they first come: two typed texts never give two runs of one layout.

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/sweep_table.h"
#include "runs/measured_window.h"

namespace veltrane::sweep {

// No plan holds more runs than this; a larger one is refused before anything runs.
inline constexpr uint64_t kMostRuns = 10'000'000;

// Seeds as typed: numbers and ranges, kept as ranges (a range of a million seeds is two numbers).
class SeedList {
 public:
  struct Range {
    uint64_t first, last;
  };
  SeedList() : ranges_{{1, 1}}, ends_{1}, count_(1), typed_(1) {}
  // "1..10,42": numbers and ranges separated by commas. Returns a message when the list is not usable
  // or holds more than kMostRuns seeds as typed (counted as read, never expanded). A seed typed again
  // (also within an overlapping range) is kept once, where it first came. The message names the list
  // as `names` names its option.
  std::string Parse(const std::string& list, const runs::OptionNames& names = runs::kCommandLineOptions);
  uint64_t Count() const { return count_; }      // distinct seeds
  uint64_t Typed() const { return typed_; }      // seeds as typed, repeats included
  uint64_t At(uint64_t k) const;  // the k-th distinct seed, from 0
  // The distinct seeds as they read back, adjacent numbers joined into ranges: "1..10,42".
  std::string Text() const;

 private:
  std::vector<Range> ranges_;
  std::vector<uint64_t> ends_;  // seeds up to the end of each range
  uint64_t count_ = 0;
  uint64_t typed_ = 0;
};

struct Plan {
  std::vector<std::string> free{"10000"}, flux{"500"}, diameter{"0.01"}, step{"0.005"};
  std::vector<Distribution> distribution{Distribution::Uniform};
  SeedList seeds;
  int64_t cycles = 1000;
  int64_t warmup = 0;  // cycles before the measured window
  int64_t blocks = 0;  // the measured window in blocks of this many cycles; 0: ten blocks
  runs::MeasuredWindow Window() const { return {cycles, warmup, blocks}; }

  // The number of runs as typed (every list entry counted, repeats included), or nothing when it
  // exceeds kMostRuns (checked as it is multiplied): the bound on a plan, checked before any work.
  std::optional<uint64_t> TypedRuns() const;
  // Whether some distribution of the plan runs once instead of once per seed.
  bool RunsSomeLayoutOnce() const;

  // The plan as typed, and its number of distinct runs (PlanRuns::Count), for the record.
  QJsonObject ToJson(uint64_t runs) const;
  // A plan written by ToJson; a message when the object is not one.
  static std::optional<Plan> FromJson(const QJsonObject& json, QString* error);
  // The plan's JSON holds its lists, cycles and runs; the warm-up stands in the record that holds the plan.
  bool operator==(const Plan& other) const {
    return free == other.free && flux == other.flux && diameter == other.diameter && step == other.step &&
           distribution == other.distribution && seeds.Text() == other.seeds.Text() && cycles == other.cycles &&
           warmup == other.warmup && blocks == other.blocks;
  }
};

// The distinct runs of a plan, numbered from 1 in plan order: the free and flux texts are corrected
// together, and so are the diameter and the step; a pair equal to an earlier one once corrected, a
// distribution or a seed listed again, adds no run. Made once per plan (it corrects every pair).
class PlanRuns {
 public:
  // The plan within the bound (TypedRuns); `names`: how Merged names the options.
  explicit PlanRuns(const Plan& plan, const runs::OptionNames& names = runs::kCommandLineOptions);
  uint64_t Count() const { return count_; }
  PlannedRun Run(int64_t run) const;
  // What was merged, in the window's words for the options, one line each: nothing when all differ.
  const std::vector<std::string>& Merged() const { return merged_; }

 private:
  struct Pair {
    std::string first, second;  // as typed: free and flux, or diameter and step
  };
  std::vector<Pair> counts_, sizes_;
  std::vector<Distribution> distributions_;
  SeedList seeds_;
  int64_t cycles_ = 0, warmup_ = 0, blocks_ = 0;
  uint64_t perCombination_ = 0, count_ = 0;
  std::vector<std::string> merged_;
};

// Lists as given on the command line. Errors are messages for the user; empty when the list is usable.
std::string ParseTexts(const std::string& option, const std::string& list, std::vector<std::string>& out);
std::string ParseDistributions(const std::string& list, std::vector<Distribution>& out);

// A table's rows checked against the plan: each must be a run of it, with the plan's texts, once.
// Returns a message for the user when the table does not belong to the plan.
std::string CheckAgainstPlan(const PlanRuns& plan, const std::vector<Row>& rows);

// How a sweep's rows were made (`args` the command, or the function, that made them): the record of its
// measured window, and its plan with its number of distinct runs.
QJsonObject SweepRecord(const std::vector<std::string>& args, const Plan& plan, const PlanRuns& planRuns);

// The plan a sweep's record holds, with the warm-up, the blocks and the tolerance wherever the record
// keeps them; nothing, with the reason in `why`, when it holds none.
std::optional<Plan> PlanOfRecord(const QJsonObject& record, QString* why);
// The plan recorded beside a table, with the warm-up wherever its record keeps it; nothing when there
// is none (error empty) or it does not read.
std::optional<Plan> RecordedPlan(const QString& table, QString* error);

}  // namespace veltrane::sweep
