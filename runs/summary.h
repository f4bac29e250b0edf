#pragma once
// Statistics over the runs of each combination of a sweep's parameters (veltrane-sweep --summary, the
// Python module's summary, the plot's subtitle): for each summarized measure n, mean, sd, se and the
// 95 % interval of the mean (Student's t), the spread empty where n < 2; the same of each run's
// relative change of the rate from the first half of its window to the second; the combination's drift
// over its seeds (runs/verdict.h: the paired t test of the second halves' rates against the first
// halves', the mean change with its 95 % interval, the sign test beside it); and how many of its runs
// said drift, no drift detected or too short to tell on their own.

#include <QByteArray>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/blocks_table.h"
#include "formats/sweep_table.h"
#include "runs/verdict.h"
#include "veltrane/measures.h"

namespace veltrane::sweep {

// The measures a summary gives statistics of, from the engine's table of measures.
inline constexpr std::array<std::size_t, 3> kSummarized = {measure::kMeasuredStrikes, measure::kPer1000Cycles,
                                                           measure::kPerFluxPerCycle};

// The parameters a summary may group by, and those it groups by unless told: every one but the seed.
const std::vector<std::string>& GroupableColumns();
const std::vector<std::string>& DefaultGroups();

// A message when a name is not one of GroupableColumns (or is given twice); empty otherwise.
std::string CheckGroups(const std::vector<std::string>& by);

// One row for each run. Rows of one run (the same parameters, distribution, seed, cycles and warm-up,
// whatever their run numbers: a table given twice, two sweeps' tables joined) stand for that run once,
// where it first comes; rows of one run with other counts are a table that contradicts itself.
struct RunsOnce {
  std::vector<Row> rows;    // one for each run, in the order given
  std::size_t repeats = 0;  // rows that repeated an earlier one
  std::string note;         // says so, in one sentence; empty without repeats
  std::string conflict;     // two rows of one run with other counts, named; empty otherwise
};
// `where` names a row given, by its place among them ("line 17"); without it, "row 6" from 1.
RunsOnce OncePerRun(std::vector<Row> rows, const std::function<std::string(std::size_t)>& where = {});
// The same rule for a blocks table's lines: a block of one run given twice is that block once.
struct BlocksOnce {
  std::vector<blocks_table::Line> lines;
  std::size_t repeats = 0;
  std::string note, conflict;
};
BlocksOnce OncePerBlock(std::vector<blocks_table::Line> lines, const std::function<std::string(std::size_t)>& where = {});

// The rows of each combination of the `by` columns, in plan order of its first run.
std::vector<std::vector<const Row*>> Combinations(const std::vector<Row>& rows,
                                                  const std::vector<std::string>& by = DefaultGroups());

// What the runs of one combination say of the drift of their rate.
struct CombinationDrift {
  runs::SeedsVerdict seeds;       // over the runs whose window has both halves
  // The paired test's verdict with two such runs or more; with one, that run's own; none without.
  std::optional<Verdict> verdict;
  int64_t runsDrift = 0, runsNoDrift = 0, runsTooShort = 0;
  int64_t runsUnjudged = 0;       // rows of tables written before the verdict
};
CombinationDrift DriftOver(const std::vector<const Row*>& runs);

// The summary's columns after the statistics, in order: the combination's drift.
inline constexpr const char* kDriftSummaryColumns[] = {
    "rate_change", "rate_change_ci95_low", "rate_change_ci95_high", "relative_rate_change",
    "relative_rate_change_ci95_low", "relative_rate_change_ci95_high", kDriftFields[drift_field::kPValue].name,
    "sign_p_value", "runs_fell", "runs_rose", kDriftFields[drift_field::kVerdict].name, "runs_drift", "runs_no_drift",
    "runs_too_short", "runs_unjudged"};

// One row for each combination of the `by` columns, in plan order of its first run, each run counted
// once (OncePerRun): what the repeats were in `note`. Nothing, with the conflict in `refusal`, when the
// rows contradict themselves.
std::optional<QByteArray> Summary(std::vector<Row> rows, const std::vector<std::string>& by, std::string* note,
                                  std::string* refusal);
// The same for a caller that takes neither: the note on stderr, a refusal thrown as
// std::invalid_argument (the Python module's ValueError).
QByteArray SummaryText(std::vector<Row> rows, const std::vector<std::string>& by = DefaultGroups());

}  // namespace veltrane::sweep
