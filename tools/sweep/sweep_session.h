#pragma once
// What veltrane-sweep does once its command line is read: run a plan's runs into a table (resuming it,
// a shard of it, the series beside it, the summary), or merge the tables of a plan's shards. Each
// returns the tool's exit status and says on stderr what went wrong.

#include <QString>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "runs/sweep_plan.h"

namespace veltrane::sweep {

struct Options {
  Plan plan;
  int32_t jobs = static_cast<int32_t>(std::max(1U, std::thread::hardware_concurrency()));
  int32_t shardIndex = 1, shardCount = 1;
  std::string out = "results.csv";
  std::string seriesDir;
  std::string summary;
  bool strict = false;
  bool merging = false;
  std::vector<std::string> merge;  // OUT then the parts
  std::vector<std::string> notes;  // said on stderr before anything runs (an option no longer used)
};

// The table, the summary and their records: none may land on another's file, nor on a run's series
// or its record in the series folder. A message for the first clash; empty when there is none.
std::string OutputsClash(const std::string& out, const std::string& summary, const std::string& seriesDir, int64_t runs,
                         const std::string& blocks = {});
// Where the blocks of a table's runs go: NAME.blocks.csv beside NAME.csv (beside any other name, the
// name with .blocks.csv after it).
std::string BlocksPath(const std::string& table);

// The runs of the plan (this shard's, those not in the table yet) into the table.
int Sweep(const Options& o, const PlanRuns& planRuns, const std::vector<std::string>& argv);
// The shards' tables (files[1...]) merged into files[0].
int Merge(const std::vector<std::string>& files, const std::string& summary, const std::vector<std::string>& argv);

}  // namespace veltrane::sweep
