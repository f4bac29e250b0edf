/*
 * Turns run numbers into parameter sets and back-checks table rows against them. The command-line
 * lists are split and tested first, and their parsers return an empty string on success. SpecOf
 * then derives a run from its number alone, so no list of runs is stored. FormatRow and ParseRow
 * mirror each other's column order, and CheckAgainstPlan rebuilds each row's run through SpecOf
 * and compares the two through Identity, so a change to the columns has to be made in all of these
 * together.
 */
#include "sweep_plan.h"

#include <charconv>
#include <set>

#include "run_output.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"

namespace veltrane::sweep {
namespace {

// Empty pieces are kept: "a,,b" gives three parts and an empty list gives one empty part, which
// lets callers reject stray commas and lets ParseRow count columns.
std::vector<std::string> Split(const std::string& list, char separator) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = list.find(separator, at);
    parts.push_back(list.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return parts;
    at = next + 1;
  }
}


}  // namespace

int64_t Plan::Runs() const {
  return static_cast<int64_t>(free.size() * flux.size() * diameter.size() * step.size() * distribution.size() *
                              seeds.size());
}

// Needs run from 1 to plan.Runs() and no empty list, since each size is a divisor. A larger number
// would wrap round to an earlier combination instead of failing.
RunSpec SpecOf(const Plan& plan, int64_t run) {
  // Mixed radix, the seed fastest.
  uint64_t k = static_cast<uint64_t>(run - 1);
  auto next = [&k](std::size_t size) {
    const std::size_t index = k % size;
    k /= size;
    return index;
  };
  // The order of these calls is the plan order reversed, as each one divides k for the next. With
  // 3 seeds and 2 distributions, run 5 starts at k = 4: seed index 1, k = 1, distribution index 1,
  // k = 0, and the rest take index 0.
  const std::size_t s = next(plan.seeds.size()), d = next(plan.distribution.size()), st = next(plan.step.size()),
                    di = next(plan.diameter.size()), fl = next(plan.flux.size()), fr = next(plan.free.size());
  ParameterTexts texts{plan.free[fr], plan.flux[fl], plan.diameter[di], plan.step[st], ""};
  ValidateParameterTexts(texts, ".", ",");
  return {run, texts.Free, texts.Flux, texts.Diameter, texts.Step, texts.Total, plan.distribution[d], plan.seeds[s],
          plan.cycles};
}

std::string Identity(const RunSpec& r) {
  return r.free + ',' + r.flux + ',' + r.diameter + ',' + r.step + ',' + r.total + ',' + std::to_string(r.distribution) +
         ',' + std::to_string(r.seed) + ',' + std::to_string(r.cycles);
}

std::string FormatRow(const Row& row) {
  // 25 collisions in 2000 cycles give 12.5; zero cycles give 0 rather than a division by zero.
  const double rate = row.job.cycles > 0 ? static_cast<double>(row.collisions) * 1000.0 / static_cast<double>(row.job.cycles) : 0.0;
  return std::to_string(row.job.run) + ',' + Identity(row.job) + ',' + std::to_string(row.collisions) + ',' +
         tools::ShortestNumber(rate) + ',' + tools::ShortestNumber(row.seconds) + '\n';
}

std::optional<Row> ParseRow(const std::string& line) {
  const std::vector<std::string> f = Split(line, ',');
  if (f.size() != 12) return std::nullopt;
  Row row;
  RunSpec& s = row.job;
  s.free = f[1];
  s.flux = f[2];
  s.diameter = f[3];
  s.step = f[4];
  s.total = f[5];
  // Parsed only to check the column, then dropped, because FormatRow computes it again from
  // collisions and cycles.
  double rate = 0;
  if (!tools::ParseWhole(f[0], s.run) || s.run < 1 || !tools::ParseWhole(f[6], s.distribution) || !tools::ParseWhole(f[7], s.seed) ||
      !tools::ParseWhole(f[8], s.cycles) || !tools::ParseWhole(f[9], row.collisions)) {
    return std::nullopt;
  }
  for (const std::size_t k : {std::size_t{10}, std::size_t{11}}) {
    const auto [end, ec] = std::from_chars(f[k].data(), f[k].data() + f[k].size(), k == 10 ? rate : row.seconds);
    // The end test refuses trailing characters, so the line must come without its newline.
    if (ec != std::errc() || end != f[k].data() + f[k].size()) return std::nullopt;
  }
  return row;
}

std::string ParseTexts(const std::string& option, const std::string& list, std::vector<std::string>& out) {
  out = Split(list, ',');
  for (const std::string& text : out) {
    if (text.empty()) return option + ": an empty entry in \"" + list + "\"";
  }
  return {};
}

std::string ParseDistributions(const std::string& list, std::vector<int32_t>& out) {
  out.clear();
  for (const std::string& text : Split(list, ',')) {
    int32_t d = 0;
    if (!tools::ParseWhole(text, d) || d < 1 || d > 4) return "--distribution: \"" + text + "\" is not 1, 2, 3 or 4";
    out.push_back(d);
  }
  return {};
}

std::string ParseSeeds(const std::string& list, std::vector<uint64_t>& out) {
  out.clear();
  for (const std::string& text : Split(list, ',')) {
    const std::size_t dots = text.find("..");
    uint64_t first = 0, last = 0;
    if (dots == std::string::npos) {
      if (!tools::ParseWhole(text, first)) return "--seeds: \"" + text + "\" is not a whole number or a range like 1..10";
      out.push_back(first);
      continue;
    }
    if (!tools::ParseWhole(text.substr(0, dots), first) || !tools::ParseWhole(text.substr(dots + 2), last)) {
      return "--seeds: \"" + text + "\" is not a range like 1..10";
    }
    if (last < first) return "--seeds: the range \"" + text + "\" runs the wrong way round";
    // The difference is one less than the count: 1..1000000 passes, 0..1000000 does not. The order
    // test above keeps the unsigned subtraction from wrapping.
    if (last - first >= 1000000) return "--seeds: the range \"" + text + "\" holds more than a million seeds";
    for (uint64_t seed = first;; ++seed) {
      out.push_back(seed);
      // Leaving on equality, after the push, also ends a range whose last seed is the largest
      // uint64_t, where seed <= last would hold forever.
      if (seed == last) break;
    }
  }
  return {};
}

std::string CheckAgainstPlan(const Plan& plan, const std::vector<Row>& rows) {
  std::set<int64_t> seen;
  for (const Row& row : rows) {
    // Comes before SpecOf, which relies on the run being in range.
    if (row.job.run > plan.Runs()) {
      return "run " + std::to_string(row.job.run) + " is not in this plan of " + std::to_string(plan.Runs()) + " runs";
    }
    if (Identity(row.job) != Identity(SpecOf(plan, row.job.run))) {
      return "run " + std::to_string(row.job.run) + " has other parameters than this plan gives it (" +
             Identity(row.job) + " instead of " + Identity(SpecOf(plan, row.job.run)) + ")";
    }
    if (!seen.insert(row.job.run).second) return "run " + std::to_string(row.job.run) + " stands twice";
  }
  return {};
}

}  // namespace veltrane::sweep
