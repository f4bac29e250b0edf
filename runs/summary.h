#pragma once
// Statistics over the seeds of each combination of a sweep's other parameters (veltrane-sweep
// --summary, the Python module's summary): for each summarized measure n, mean, sd, se and the 95 %
// interval of the mean (Student's t), the spread empty where n < 2.

#include <QByteArray>

#include <array>
#include <cstddef>
#include <vector>

#include "formats/sweep_table.h"
#include "veltrane/measures.h"

namespace veltrane::sweep {

// The measures a summary gives statistics of, from the engine's table of measures.
inline constexpr std::array<std::size_t, 3> kSummarized = {measure::kMeasuredStrikes, measure::kPer1000Cycles,
                                                           measure::kPerFluxPerCycle};

// One row for each combination, in plan order.
QByteArray SummaryText(std::vector<Row> rows);

}  // namespace veltrane::sweep
