#include "runs/sweep_merge.h"

#include <algorithm>
#include <map>

namespace veltrane::sweep {

std::string MergeParts(const std::vector<MergePart>& parts, MergedParts& merged) {
  merged = {};
  if (parts.empty()) return "there are no parts to merge";
  std::map<int64_t, const Row*> byRun;
  for (const MergePart& part : parts) {
    if (!(part.plan == parts.front().plan)) return "the parts are not the shards of one plan: " + part.name + " has another";
    for (const Row& row : part.rows) {
      const auto [at, fresh] = byRun.emplace(row.job.run, &row);
      if (fresh) continue;
      if (Identity(at->second->job) == Identity(row.job)) {
        return "run " + std::to_string(row.job.run) + " stands in more than one part (a part given twice?)";
      }
      return "run " + std::to_string(row.job.run) + " differs between the parts: they are not of one plan";
    }
  }
  if (byRun.empty()) return "the parts hold no runs";
  const Plan& plan = parts.front().plan;
  std::vector<Row> rows;
  rows.reserve(byRun.size());
  for (const auto& [run, row] : byRun) rows.push_back(*row);
  const PlanRuns planRuns(plan);  // a recorded plan is within the bound (FromJson)
  if (const std::string error = CheckAgainstPlan(planRuns, rows); !error.empty()) {
    return "the parts are not the shards of their plan: " + error;
  }
  const int64_t runs = static_cast<int64_t>(planRuns.Count());
  if (static_cast<int64_t>(rows.size()) != runs) {
    int64_t first = 1;
    while (byRun.count(first)) ++first;
    return std::to_string(runs - static_cast<int64_t>(rows.size())) + " of the plan's " + std::to_string(runs) +
           " runs are missing from the parts (the first: run " + std::to_string(first) + ")";
  }
  // The parts' blocks: every part with runs has them, each run's whole window, or none has. Where the
  // plan cut its runs into blocks and no part has them, the table is merged alone (blocksMissing).
  const bool anyBlocks = std::any_of(parts.begin(), parts.end(), [](const MergePart& p) { return bool(p.blocks); });
  if (plan.blocks > 0 || anyBlocks) {
    const MergePart *with = nullptr, *without = nullptr;
    for (const MergePart& part : parts) {
      if (part.rows.empty()) continue;  // a shard of more workers than runs: no blocks to have or miss
      if (!part.blocks) {
        if (without == nullptr) without = &part;
        continue;
      }
      if (with == nullptr) with = &part;
      RunBlocks own;
      if (const std::string why = part.blocks(plan, planRuns, part.rows, own); !why.empty()) return why;
      merged.blocks.merge(own);
    }
    if (with != nullptr && without != nullptr) {
      return with->name + " has its blocks and " + without->name + " has none (" + without->blocksName +
             "): the merged blocks would miss its runs";
    }
    merged.withBlocks = with != nullptr;
    merged.blocksMissing = with == nullptr;
  }
  merged.plan = plan;
  merged.rows = std::move(rows);
  return {};
}

}  // namespace veltrane::sweep
