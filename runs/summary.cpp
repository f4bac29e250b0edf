#include "runs/summary.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <map>
#include <optional>

#include "formats/numbers.h"
#include "runs/statistics.h"

namespace veltrane::sweep {

const std::vector<std::string>& GroupableColumns() {
  static const std::vector<std::string> names = {"free", "flux",   "diameter", "step",  "total",
                                                 "distribution", "seed", "cycles", "warmup"};
  return names;
}

const std::vector<std::string>& DefaultGroups() {
  static const std::vector<std::string> names = {"free", "flux", "diameter", "step", "total", "distribution", "cycles", "warmup"};
  return names;
}

std::string CheckGroups(const std::vector<std::string>& by) {
  const std::vector<std::string>& known = GroupableColumns();
  for (std::size_t k = 0; k < by.size(); ++k) {
    if (std::find(known.begin(), known.end(), by[k]) == known.end()) {
      std::string list;
      for (const std::string& n : known) list += (list.empty() ? "" : ", ") + n;
      return "\"" + by[k] + "\" is not a parameter to group by (" + list + ")";
    }
    if (std::find(by.begin(), by.begin() + static_cast<std::ptrdiff_t>(k), by[k]) != by.begin() + static_cast<std::ptrdiff_t>(k)) {
      return "\"" + by[k] + "\" is given twice";
    }
  }
  return {};
}

RunsOnce OncePerRun(std::vector<Row> rows, const std::function<std::string(std::size_t)>& where) {
  auto name = [&](std::size_t k) { return where ? where(k) : "row " + std::to_string(k + 1); };
  RunsOnce out;
  std::map<std::string, std::size_t> first;  // a run's identity -> where it first stands among the rows given
  std::size_t firstRepeat = 0, itsFirst = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto [at, fresh] = first.emplace(Identity(rows[k].job), k);
    if (fresh) {
      out.rows.push_back(std::move(rows[k]));
      continue;
    }
    const Row& earlier = rows[at->second];
    if (earlier.collisions != rows[k].collisions || earlier.collisionsAfterWarmup != rows[k].collisionsAfterWarmup) {
      out.conflict = name(k) + " is the run of " + name(at->second) +
                     " (the same parameters, seed, cycles and warm-up) with other counts (collisions " +
                     std::to_string(rows[k].collisions) + " after " + std::to_string(earlier.collisions) +
                     ", measured strikes " + std::to_string(rows[k].collisions - rows[k].collisionsAfterWarmup) +
                     " after " + std::to_string(earlier.collisions - earlier.collisionsAfterWarmup) +
                     "): the rows contradict each other";
      return out;
    }
    if (out.repeats++ == 0) firstRepeat = k, itsFirst = at->second;
  }
  if (out.repeats > 0) {
    out.note = (out.repeats == 1 ? "1 row repeats a run given before it"
                                 : std::to_string(out.repeats) + " rows repeat runs given before them") +
               " (the same parameters, seed, cycles and warm-up; " + (out.repeats == 1 ? "" : "the first: ") +
               name(firstRepeat) + ", as " + name(itsFirst) + "): each run is counted once";
  }
  return out;
}

QByteArray SummaryText(std::vector<Row> rows, const std::vector<std::string>& by) {
  std::string note, refusal;
  std::optional<QByteArray> text = Summary(std::move(rows), by, &note, &refusal);
  if (!text) throw std::invalid_argument(refusal);
  if (!note.empty()) std::fprintf(stderr, "veltrane: %s\n", note.c_str());
  return *text;
}

std::optional<QByteArray> Summary(std::vector<Row> given, const std::vector<std::string>& by, std::string* note,
                                  std::string* refusal) {
  RunsOnce once = OncePerRun(std::move(given));
  if (!once.conflict.empty()) {
    if (refusal) *refusal = once.conflict;
    return std::nullopt;
  }
  if (note) *note = once.note;
  std::vector<Row>& rows = once.rows;
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.job.run < b.job.run; });
  constexpr std::size_t kValues = kSummarized.size() + 1;  // the measures, then the relative change
  struct Group {
    std::string key;  // the combination's columns, as the table shows them
    std::array<std::vector<double>, kValues> values;
    int64_t settled = 0, drifting = 0, unknown = 0;
  };
  std::vector<Group> groups;
  std::map<std::string, std::size_t> index;
  for (const Row& row : rows) {
    std::string key;
    for (std::size_t k = 0; k < by.size(); ++k) key += (k ? "," : "") + ParameterText(row.job, by[k]);
    const auto [at, fresh] = index.emplace(key, groups.size());
    if (fresh) groups.push_back({key, {}, 0, 0, 0});
    Group& g = groups[at->second];
    const Measures m = MeasuresOf(row);
    for (std::size_t k = 0; k < kSummarized.size(); ++k) {
      if (const std::optional<double> v = kMeasures[kSummarized[k]].value(m)) g.values[k].push_back(*v);
    }
    const std::optional<Drift>& d = row.drift;
    if (d && d->change) g.values[kSummarized.size()].push_back(*d->change);
    if (d && d->settled) {
      ++(*d->settled ? g.settled : g.drifting);
    } else {
      ++g.unknown;
    }
  }
  QByteArray text;
  for (std::size_t k = 0; k < by.size(); ++k) text += QByteArray(k ? "," : "") + by[k].c_str();
  auto statistics = [&](const char* name) {
    for (const char* part : {"_n", "_mean", "_sd", "_se", "_ci95_low", "_ci95_high"}) {
      text += QByteArray(text.isEmpty() ? "" : ",") + name + part;
    }
  };
  for (const std::size_t measure : kSummarized) statistics(kMeasures[measure].name);
  statistics("relative_change");
  text += ",runs_settled,runs_not_settled,runs_settled_unknown\n";
  auto number = [](const std::optional<double>& v) { return v ? formats::ShortestNumber(*v) : std::string(); };
  for (const Group& g : groups) {
    std::string line = g.key;
    for (const std::vector<double>& values : g.values) {
      const runs::Spread s = runs::Summarize(values);
      line += std::string(line.empty() && by.empty() ? "" : ",") + std::to_string(s.n) + ',' +
              (s.n > 0 ? formats::ShortestNumber(s.mean) : std::string()) + ',' + number(s.sd) + ',' + number(s.se) + ',' +
              number(s.low) + ',' + number(s.high);
    }
    line += ',' + std::to_string(g.settled) + ',' + std::to_string(g.drifting) + ',' + std::to_string(g.unknown);
    text += QByteArray::fromStdString(line) + '\n';
  }
  return text;
}

}  // namespace veltrane::sweep
