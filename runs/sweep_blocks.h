#pragma once
// A sweep's blocks table read back for runs that have their rows (a sweep resumed, the shards merged):
// a line is kept only when it belongs to the plan, and a run's lines only when they are its whole
// window, blocks 1 to n of the plan's length in order, with strikes that add up to its row's measured
// strikes. Anything else is not this plan's table, or not one that can be trusted, and is refused.

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/blocks_table.h"
#include "formats/sweep_table.h"
#include "runs/sweep_plan.h"

namespace veltrane::sweep {

// The blocks a run of the plan is cut into (none where its measured window is empty), in order.
std::vector<Block> ExpectedBlocks(const PlannedRun& run, int64_t blockCycles);

// Each run's lines in order, by run.
using RunBlocks = std::map<int64_t, std::vector<blocks_table::Line>>;

// A blocks table's lines, however they were read (a file, the Python module's blocks), kept for the
// rows' runs as ReadRunBlocks keeps them.
class RowBlocks {
 public:
  RowBlocks(const Plan& plan, const PlanRuns& planRuns, const std::vector<Row>& rows);
  // A line; a message that begins with `at` (where the line stands) when it is no block of the plan's
  // runs or one held already. A line of a run without a row is left out.
  std::string Add(const blocks_table::Line& line, const std::string& at);
  // Each row's run with its whole window, into `blocks`; a message that begins with `shown` (the
  // table's name) otherwise.
  std::string Finish(const std::string& shown, RunBlocks& blocks);

 private:
  const Plan& plan_;
  const PlanRuns& planRuns_;
  const std::vector<Row>& rows_;
  std::vector<bool> hasRow_;
  RunBlocks blocks_;
};

// Reads the blocks table at path for the rows' runs into `blocks`: a table that is not there, or empty,
// holds none. A record beside it must hold this plan; every line must be a block of a run of the plan
// (lines of runs without a row are left out: they are made again); every row's run must have its whole
// window. With appendable, the table must also be as this program writes it, to be added to. A message
// naming the table and what is wrong with it; empty when it is this plan's.
std::string ReadRunBlocks(const QString& path, const Plan& plan, const PlanRuns& planRuns, const std::vector<Row>& rows,
                          bool appendable, RunBlocks& blocks);

// The table's text: the header, then each run's lines in run order.
QByteArray BlocksText(const RunBlocks& blocks);

}  // namespace veltrane::sweep
