#pragma once
// The plan of a sweep and its table: the cross product of the parameter lists, run numbers, rows, and
// reading a table back (to resume it, or to merge shards).
//
// Plan order: free, flux, diameter, step, distribution, seed, the last varying fastest; runs are
// numbered from 1 in that order. The plan is what the command line said: the parameter texts as typed
// (decimals with "."). Each run corrects its texts as the window's boxes would, and the table shows
// them corrected, so two typed texts may give runs with the same values.

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::sweep {

// No plan holds more runs than this; a larger one is refused before anything runs.
inline constexpr uint64_t kMostRuns = 10'000'000;

inline constexpr char kHeader[] =
    "run,free,flux,diameter,step,total,distribution,seed,cycles,collisions,strikes_per_1000_cycles,seconds";

// Seeds as typed: numbers and ranges, kept as ranges (a range of a million seeds is two numbers).
class SeedList {
 public:
  struct Range {
    uint64_t first, last;
  };
  SeedList() : ranges_{{1, 1}}, ends_{1}, count_(1) {}
  // "1..10,42": numbers and ranges separated by commas. Returns a message when the list is not usable
  // or holds more than kMostRuns seeds.
  std::string Parse(const std::string& list);
  uint64_t Count() const { return count_; }
  uint64_t At(uint64_t k) const;  // the k-th seed, from 0
  // The list as it reads back, adjacent numbers joined into ranges: "1..10,42".
  std::string Text() const;

 private:
  std::vector<Range> ranges_;
  std::vector<uint64_t> ends_;  // seeds up to the end of each range
  uint64_t count_ = 0;
};

struct Plan {
  std::vector<std::string> free{"10000"}, flux{"500"}, diameter{"0.01"}, step{"0.005"};
  std::vector<int32_t> distribution{1};
  SeedList seeds;
  int64_t cycles = 1000;

  // The number of runs, or nothing when it exceeds kMostRuns (checked as it is multiplied).
  std::optional<uint64_t> Runs() const;

  QJsonObject ToJson() const;
  // A plan written by ToJson; a message when the object is not one.
  static std::optional<Plan> FromJson(const QJsonObject& json, std::string* error);
  bool operator==(const Plan& other) const { return ToJson() == other.ToJson(); }
};

// One run of the plan, its texts already corrected as the boxes would show them.
struct RunSpec {
  int64_t run = 0;  // from 1
  std::string free, flux, diameter, step, total;
  int32_t distribution = 1;
  uint64_t seed = 0;
  int64_t cycles = 0;
};
RunSpec SpecOf(const Plan& plan, int64_t run);

// The columns of a row after the run's own (free … cycles), as text: what identifies the run.
std::string Identity(const RunSpec& job);

struct Row {
  RunSpec job;
  int64_t collisions = 0;
  double seconds = 0;
};
std::string FormatRow(const Row& row);  // one line, with its newline
// A table line read back; nothing when it is not a row of this form (every number whole or finite,
// within the ranges a run can give).
std::optional<Row> ParseRow(const std::string& line);

// Lists as given on the command line. Errors are messages for the user; empty when the list is usable.
std::string ParseTexts(const std::string& option, const std::string& list, std::vector<std::string>& out);
std::string ParseDistributions(const std::string& list, std::vector<int32_t>& out);

// A table's rows checked against the plan: each must be a run of it, with the plan's texts, once.
// Returns a message for the user when the table does not belong to the plan.
std::string CheckAgainstPlan(const Plan& plan, const std::vector<Row>& rows);

}  // namespace veltrane::sweep
