/*
 * Reduces a sweep's rows to a CSV text with one line for each combination of the grouping columns.
 * Summary drives the work: OncePerRun drops repeated rows or reports a conflict, Combinations
 * groups pointers to the rows kept, runs::Summarize gives the statistics of each measure, and
 * DriftOver judges the change between the halves of the runs' windows. The header and the lines
 * are built by separate code, so a column added, removed or moved in one must be changed in the
 * other too.
 */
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
  // The seed is left out so that runs differing only in it fall into one group and form its
  // sample.
  static const std::vector<std::string> names = {"free", "flux", "diameter", "step", "total", "distribution", "cycles", "warmup"};
  return names;
}

// Stops at the first name that fails; an empty list passes, and then groups all rows together.
std::string CheckGroups(const std::vector<std::string>& by) {
  const std::vector<std::string>& known = GroupableColumns();
  for (std::size_t k = 0; k < by.size(); ++k) {
    if (std::find(known.begin(), known.end(), by[k]) == known.end()) {
      std::string list;
      for (const std::string& n : known) list += (list.empty() ? "" : ", ") + n;
      return "\"" + by[k] + "\" is not a parameter to group by (" + list + ")";
    }
    // Only the names before k are searched, or each name would find itself: in free, flux, free
    // the repeat is found at k = 2.
    if (std::find(by.begin(), by.begin() + static_cast<std::ptrdiff_t>(k), by[k]) != by.begin() + static_cast<std::ptrdiff_t>(k)) {
      return "\"" + by[k] + "\" is given twice";
    }
  }
  return {};
}

namespace {

// The one rule for rows that stand for one thing (a run; a block of a run): those of one identity are
// that thing once, where it first comes; those of one identity with other counts contradict each other.
// `what` is the thing's name, `same` what its identity is, in words.
template <class T, class Key, class Counts>
std::vector<T> Once(std::vector<T> given, Key key, Counts counts, const std::string& what, const std::string& same,
                    const std::function<std::string(std::size_t)>& where, std::size_t& repeats, std::string& note,
                    std::string& conflict) {
  auto name = [&](std::size_t k) { return where ? where(k) : "row " + std::to_string(k + 1); };
  std::vector<T> kept;
  std::map<std::string, std::size_t> first;  // an identity -> where it first stands among the rows given
  std::size_t firstRepeat = 0, itsFirst = 0;
  for (std::size_t k = 0; k < given.size(); ++k) {
    // emplace leaves an existing entry as it is, so at->second stays the place of the first row of
    // that identity. Places index `given`, not `kept`, which falls behind after the first repeat.
    const auto [at, fresh] = first.emplace(key(given[k]), k);
    if (fresh) {
      kept.push_back(given[k]);
      continue;
    }
    // Both lists come from the same `counts`, so they have the same entries in the same order and
    // can be walked with one index below.
    const std::vector<std::pair<const char*, int64_t>> now = counts(given[k]), before = counts(given[at->second]);
    if (now != before) {
      std::string differ;
      for (std::size_t c = 0; c < now.size(); ++c) {
        differ += std::string(c ? ", " : "") + now[c].first + " " + std::to_string(now[c].second) + " after " +
                  std::to_string(before[c].second);
      }
      conflict = name(k) + " is the " + what + " of " + name(at->second) + " (" + same + ") with other counts (" + differ +
                 "): the rows contradict each other";
      // What is kept so far is incomplete here and `note` is still empty, so a caller must look at
      // `conflict` before using the rows.
      return kept;
    }
    // Every repeat is counted, but only the first pair is remembered, as the example that the note
    // names.
    if (repeats++ == 0) firstRepeat = k, itsFirst = at->second;
  }
  if (repeats > 0) {
    note = (repeats == 1 ? "1 row repeats a " + what + " given before it"
                         : std::to_string(repeats) + " rows repeat " + what + "s given before them") +
           " (" + same + "; " + (repeats == 1 ? "" : "the first: ") + name(firstRepeat) + ", as " + name(itsFirst) +
           "): each " + what + " is counted once";
  }
  return kept;
}

}  // namespace

RunsOnce OncePerRun(std::vector<Row> rows, const std::function<std::string(std::size_t)>& where) {
  RunsOnce out;
  out.rows = Once(
      std::move(rows), [](const Row& r) { return Identity(r.job); },
      [](const Row& r) {
        // Both counts are compared, so two rows with equal collisions but a different share of
        // them in the warm-up still conflict.
        return std::vector<std::pair<const char*, int64_t>>{{"collisions", r.collisions},
                                                            {"measured strikes", r.collisions - r.collisionsAfterWarmup}};
      },
      "run", "the same parameters, seed, cycles and warm-up", where, out.repeats, out.note, out.conflict);
  return out;
}

BlocksOnce OncePerBlock(std::vector<blocks_table::Line> lines, const std::function<std::string(std::size_t)>& where) {
  BlocksOnce out;
  // The block number is part of the identity, so block 2 of one run is neither a repeat of its
  // block 1 nor of another run's block 2.
  out.lines = Once(
      std::move(lines), [](const blocks_table::Line& l) { return Identity(l.run) + ",block " + std::to_string(l.block); },
      [](const blocks_table::Line& l) {
        return std::vector<std::pair<const char*, int64_t>>{
            {"first cycle", l.values.firstCycle}, {"last cycle", l.values.lastCycle}, {"strikes", l.values.strikes}};
      },
      "block", "the same run's parameters, seed, cycles and warm-up, and the same block", where, out.repeats, out.note,
      out.conflict);
  return out;
}

QByteArray SummaryText(std::vector<Row> rows, const std::vector<std::string>& by) {
  std::string note, refusal;
  std::optional<QByteArray> text = Summary(std::move(rows), by, &note, &refusal);
  if (!text) throw std::invalid_argument(refusal);
  if (!note.empty()) std::fprintf(stderr, "veltrane: %s\n", note.c_str());
  return *text;
}

std::vector<std::vector<const Row*>> Combinations(const std::vector<Row>& rows, const std::vector<std::string>& by) {
  std::vector<const Row*> sorted;
  for (const Row& row : rows) sorted.push_back(&row);
  // The sort is stable: rows with the same run number, as in joined tables, keep the order given.
  // The pointers refer into `rows`, which must outlive the groups returned.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Row* a, const Row* b) { return a->job.run < b->job.run; });
  std::vector<std::vector<const Row*>> groups;
  std::map<std::string, std::size_t> index;
  for (const Row* row : sorted) {
    // With no columns the key is empty for every row, which makes a single group.
    std::string key;
    for (std::size_t k = 0; k < by.size(); ++k) key += (k ? "," : "") + ParameterText(row->job, by[k]);
    const auto [at, fresh] = index.emplace(key, groups.size());
    // The index stored for a new key is the number of groups before this line, which is the place
    // the new group takes.
    if (fresh) groups.emplace_back();
    groups[at->second].push_back(row);
  }
  return groups;
}

CombinationDrift DriftOver(const std::vector<const Row*>& runs) {
  CombinationDrift c;
  std::vector<double> first, second;
  std::optional<Verdict> lone;
  for (const Row* row : runs) {
    const std::optional<Drift>& d = row->drift;
    if (!d || !d->verdict) {
      ++c.runsUnjudged;
    } else {
      ++(*d->verdict == Verdict::Drift ? c.runsDrift : *d->verdict == Verdict::NoDrift ? c.runsNoDrift : c.runsTooShort);
    }
    // A run enters both lists or neither, so equal places in `first` and `second` belong to one
    // run, as a paired test needs.
    if (d && d->firstHalf && d->secondHalf) {
      first.push_back(*d->firstHalf);
      second.push_back(*d->secondHalf);
      if (d->verdict) lone = d->verdict;
    }
  }
  c.seeds = runs::JudgeSeeds(first, second);
  if (first.size() >= 2) {
    c.verdict = c.seeds.verdict;
  } else if (first.size() == 1) {
    // With exactly one run in the lists, `lone` can only have come from that run; it is empty if
    // the run has no verdict.
    c.verdict = lone;
  }
  return c;
}

std::optional<QByteArray> Summary(std::vector<Row> given, const std::vector<std::string>& by, std::string* note,
                                  std::string* refusal) {
  RunsOnce once = OncePerRun(std::move(given));
  if (!once.conflict.empty()) {
    if (refusal) *refusal = once.conflict;
    return std::nullopt;
  }
  if (note) *note = once.note;
  const std::vector<Row>& rows = once.rows;
  // The last slot, at kSummarized.size(), holds the relative changes.
  constexpr std::size_t kValues = kSummarized.size() + 1;  // the measures, then the relative change
  QByteArray text;
  for (std::size_t k = 0; k < by.size(); ++k) text += QByteArray(k ? "," : "") + by[k].c_str();
  auto statistics = [&](const char* name) {
    for (const char* part : {"_n", "_mean", "_sd", "_se", "_ci95_low", "_ci95_high"}) {
      // The comma is left out only while the header is empty, so a summary without grouping
      // columns does not begin with one.
      text += QByteArray(text.isEmpty() ? "" : ",") + name + part;
    }
  };
  for (const std::size_t measure : kSummarized) statistics(kMeasures[measure].name);
  statistics(kDriftFields[drift_field::kChange].name);
  for (const char* name : kDriftSummaryColumns) text += QByteArray(",") + name;
  text += '\n';
  // A missing value becomes an empty cell, which a reader can tell from a 0.
  auto number = [](const std::optional<double>& v) { return v ? formats::ShortestNumber(*v) : std::string(); };
  for (const std::vector<const Row*>& runs : Combinations(rows, by)) {
    std::array<std::vector<double>, kValues> values;
    for (const Row* row : runs) {
      const Measures m = MeasuresOf(*row);
      for (std::size_t k = 0; k < kSummarized.size(); ++k) {
        // A run without a value for a measure is passed over for that measure alone, so n may
        // differ between the measures of one line.
        if (const std::optional<double> v = kMeasures[kSummarized[k]].value(m)) values[k].push_back(*v);
      }
      if (row->drift && row->drift->change) values[kSummarized.size()].push_back(*row->drift->change);
    }
    std::string line;
    // The runs of a group share the text of every grouping column, so the first one speaks for
    // all; a group has at least one run.
    for (std::size_t k = 0; k < by.size(); ++k) line += (k ? "," : "") + ParameterText(runs.front()->job, by[k]);
    for (const std::vector<double>& v : values) {
      const runs::Spread s = runs::Summarize(v);
      // by.empty() is tested as well because a line can still be empty after a grouping column
      // whose text is empty, and its comma is then needed. With n = 0 the mean's cell is left
      // empty instead of showing the default 0.
      line += std::string(line.empty() && by.empty() ? "" : ",") + std::to_string(s.n) + ',' +
              (s.n > 0 ? formats::ShortestNumber(s.mean) : std::string()) + ',' + number(s.sd) + ',' + number(s.se) + ',' +
              number(s.low) + ',' + number(s.high);
    }
    const CombinationDrift c = DriftOver(runs);
    const runs::SeedsVerdict& p = c.seeds;
    // These fifteen cells must stay in the order of kDriftSummaryColumns, which names them in the
    // header.
    line += ',' + number(p.change) + ',' + number(p.changeLow) + ',' + number(p.changeHigh) + ',' +
            number(p.relativeChange) + ',' + number(p.relativeLow) + ',' + number(p.relativeHigh) + ',' +
            number(p.pValue) + ',' + number(p.signPValue) + ',' + std::to_string(p.fell) + ',' + std::to_string(p.rose) +
            ',' + (c.verdict ? NameOf(*c.verdict) : "") + ',' + std::to_string(c.runsDrift) + ',' +
            std::to_string(c.runsNoDrift) + ',' + std::to_string(c.runsTooShort) + ',' + std::to_string(c.runsUnjudged);
    text += QByteArray::fromStdString(line) + '\n';
  }
  return text;
}

}  // namespace veltrane::sweep
