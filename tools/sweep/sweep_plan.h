#pragma once
// The plan of a sweep and its table: the cross product of the parameter lists, run numbers, rows, and
// reading a table back (to resume it, or to merge shards).
//
// Plan order: free, flux, diameter, step, distribution, seed, the last varying fastest; runs are
// numbered from 1 in that order. Parameter texts are taken as typed into the window's boxes (decimals
// with ".") and corrected the same way; the table shows them as the boxes would.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::sweep {

inline constexpr char kHeader[] =
    "run,free,flux,diameter,step,total,distribution,seed,cycles,collisions,strikes_per_1000_cycles,seconds";

struct Plan {
  std::vector<std::string> free{"10000"}, flux{"500"}, diameter{"0.01"}, step{"0.005"};
  std::vector<int32_t> distribution{1};
  std::vector<uint64_t> seeds{1};
  int64_t cycles = 1000;

  int64_t Runs() const;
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
// A table line read back; nothing when it is not a row of this form.
std::optional<Row> ParseRow(const std::string& line);

// Lists as given on the command line. Errors are messages for the user; empty when the list is usable.
std::string ParseTexts(const std::string& option, const std::string& list, std::vector<std::string>& out);
std::string ParseDistributions(const std::string& list, std::vector<int32_t>& out);
// Seeds: numbers and ranges "1..10", separated by commas.
std::string ParseSeeds(const std::string& list, std::vector<uint64_t>& out);

// A table's rows checked against the plan: each must be a run of it, with the plan's texts, once.
// Returns a message for the user when the table does not belong to the plan.
std::string CheckAgainstPlan(const Plan& plan, const std::vector<Row>& rows);

}  // namespace veltrane::sweep
