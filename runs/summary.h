#pragma once
// Statistics over the runs of each combination of a sweep's parameters (veltrane-sweep --summary, the
// Python module's summary): for each summarized measure n, mean, sd, se and the 95 % interval of the
// mean (Student's t), the spread empty where n < 2; the same of each run's relative change of the rate
// from the first half of its window to the second; and how many of the runs settled, did not, or could
// not tell.

#include <QByteArray>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "formats/sweep_table.h"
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

// One row for each combination of the `by` columns, in plan order of its first run.
QByteArray SummaryText(std::vector<Row> rows, const std::vector<std::string>& by = DefaultGroups());

}  // namespace veltrane::sweep
