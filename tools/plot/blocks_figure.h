#pragma once
// A sweep's blocks table (veltrane-sweep --blocks) as a figure of the rate against the cycle: one line
// for each combination of the parameters that vary, each point the mean over the seeds of one block's
// rate, with its band, so that how the rate moves over a run is the first thing a reader sees.

#include <string>
#include <vector>

#include "charts/figure.h"
#include "formats/blocks_table.h"
#include "sweep_figure.h"

namespace veltrane::plot {

// The measures --y takes for a blocks table.
std::vector<std::string> BlockMeasureNames();

// The figure; a message instead when the choice cannot give one (--group-by and --facet are for tables
// of runs; too many lines; nothing left after --where).
std::string BlocksFigure(const std::vector<blocks_table::Line>& lines, const SweepChoice& choice, FigureSpec& figure);

}  // namespace veltrane::plot
