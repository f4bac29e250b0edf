#pragma once
// The shards of one plan joined into its table: the rows in plan order, and their blocks where the plan
// has them. The same for veltrane-sweep --merge (the parts are tables on disk) and veltrane.merge (the
// parts are the Python module's rows): each part comes with the plan its record holds, and whatever
// does not make the plan's table whole (another plan, a run twice or missing, blocks that are not a
// run's whole window) is refused with a message.

#include <functional>
#include <string>
#include <vector>

#include "formats/sweep_table.h"
#include "runs/sweep_blocks.h"
#include "runs/sweep_plan.h"

namespace veltrane::sweep {

struct MergePart {
  std::string name;        // how a message names it: a file's name in quotes, parts[2]
  Plan plan;               // the plan its record holds
  std::vector<Row> rows;
  // Its blocks, where it has them: read for the part's rows and checked as RowBlocks checks them (the
  // plan's runs, each row's whole window, of the plan's blocks or, without them, the ten blocks of the
  // drift); a message when they are not. Empty: the part has no blocks.
  std::function<std::string(const Plan& plan, const PlanRuns& planRuns, const std::vector<Row>& rows, RunBlocks& out)> blocks;
  std::string blocksName;  // how a message names its blocks, had or missing
};

struct MergedParts {
  Plan plan;
  std::vector<Row> rows;  // in plan order
  RunBlocks blocks;
  bool withBlocks = false;     // the parts had their blocks, and they were merged
  bool blocksMissing = false;  // the plan cuts its runs into blocks, but no part had them
};

// A message when the parts are not every run of one plan, once; empty when `merged` holds them.
std::string MergeParts(const std::vector<MergePart>& parts, MergedParts& merged);

}  // namespace veltrane::sweep
