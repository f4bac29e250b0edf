#pragma once
// A sweep's blocks table, NAME.blocks.csv beside NAME.csv: one row for each run and block, the run's
// columns as its row in the sweep table has them, then the block's (formats/time_blocks.h).

#include <cstdint>
#include <optional>
#include <string>

#include "formats/sweep_table.h"
#include "formats/time_blocks.h"

namespace veltrane::blocks_table {

inline constexpr char kHeader[] =
    "run,free,flux,diameter,step,total,distribution,seed,cycles,warmup,block,first_cycle,last_cycle,strikes,"
    "strikes_per_1000_cycles,strikes_per_flux_per_cycle,flux_heading";

struct Line {
  sweep::PlannedRun run;  // its blocks and tolerance are not in the table: left at their defaults
  int64_t block = 0;      // from 1
  Block values;
};

std::string FormatLine(const sweep::PlannedRun& run, int64_t block, const Block& values);  // with its newline
// A line read back; nothing when it is not one (whole counts, finite rates, cycles in order).
std::optional<Line> ParseLine(const std::string& text);

}  // namespace veltrane::blocks_table
