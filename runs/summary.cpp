#include "runs/summary.h"

#include <algorithm>
#include <map>

#include "formats/numbers.h"
#include "runs/statistics.h"

namespace veltrane::sweep {

QByteArray SummaryText(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.job.run < b.job.run; });
  struct Group {
    std::string key;  // the combination's columns, as the table shows them
    std::array<std::vector<double>, kSummarized.size()> values;
  };
  std::vector<Group> groups;
  std::map<std::string, std::size_t> index;
  for (const Row& row : rows) {
    const PlannedRun& j = row.job;
    const std::string key = j.free + ',' + j.flux + ',' + j.diameter + ',' + j.step + ',' + j.total + ',' +
                            std::to_string(j.distribution) + ',' + std::to_string(j.cycles) + ',' + std::to_string(j.warmup);
    const auto [at, fresh] = index.emplace(key, groups.size());
    if (fresh) groups.push_back({key, {}});
    Group& g = groups[at->second];
    const Measures m = MeasuresOf(row);
    for (std::size_t k = 0; k < kSummarized.size(); ++k) {
      if (const std::optional<double> v = kMeasures[kSummarized[k]].value(m)) g.values[k].push_back(*v);
    }
  }
  QByteArray text = "free,flux,diameter,step,total,distribution,cycles,warmup";
  for (const std::size_t measure : kSummarized) {
    for (const char* part : {"_n", "_mean", "_sd", "_se", "_ci95_low", "_ci95_high"}) {
      text += QByteArray(",") + kMeasures[measure].name + part;
    }
  }
  text += '\n';
  auto number = [](const std::optional<double>& v) { return v ? formats::ShortestNumber(*v) : std::string(); };
  for (const Group& g : groups) {
    std::string line = g.key;
    for (const std::vector<double>& values : g.values) {
      const runs::Spread s = runs::Summarize(values);
      line += ',' + std::to_string(s.n) + ',' + (s.n > 0 ? formats::ShortestNumber(s.mean) : std::string()) + ',' +
              number(s.sd) + ',' + number(s.se) + ',' + number(s.low) + ',' + number(s.high);
    }
    text += QByteArray::fromStdString(line) + '\n';
  }
  return text;
}

}  // namespace veltrane::sweep
