#pragma once
// A sweep's table, the one format veltrane-sweep writes, resumes and merges, the Python module returns
// and veltrane-plot reads: its columns and header, a row (a run's corrected texts, distribution, seed,
// cycles, warm-up and counts, with the measures of its counts), reading a table back line by line.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltrane/measures.h"

namespace veltrane::sweep {

// The table's columns. The first twelve are those of tables before the warm-up; the rest follow them,
// so that readers of the older columns keep working. strikes_per_1000_cycles is taken over the
// measured window (with no warm-up, over the whole run, as before). The measures' names are those of
// the engine's table of measures.
namespace column {
enum : std::size_t {
  kRun, kFree, kFlux, kDiameter, kStep, kTotal, kDistribution, kSeed, kCycles, kCollisions, kPer1000Cycles, kSeconds,
  kWarmup, kMeasuredCycles, kMeasuredStrikes, kPerFluxPerCycle, kCount
};
}  // namespace column
inline constexpr std::array<const char*, column::kCount> kColumns = {
    "run",  "free",   "flux",   "diameter", "step",  "total", "distribution", "seed", "cycles", "collisions",
    kMeasures[measure::kPer1000Cycles].name,   "seconds",
    kMeasures[measure::kWarmup].name,          kMeasures[measure::kMeasuredCycles].name,
    kMeasures[measure::kMeasuredStrikes].name, kMeasures[measure::kPerFluxPerCycle].name};

namespace detail {
constexpr std::size_t Length(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}
constexpr std::size_t HeaderSize() {
  std::size_t n = 0;
  for (const char* c : kColumns) n += Length(c) + 1;  // a comma after each, and the last one's NUL
  return n;
}
constexpr std::array<char, HeaderSize()> JoinedColumns() {
  std::array<char, HeaderSize()> out{};
  std::size_t at = 0;
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    if (c > 0) out[at++] = ',';
    for (const char* p = kColumns[c]; *p != '\0'; ++p) out[at++] = *p;
  }
  return out;
}
inline constexpr std::array<char, HeaderSize()> kHeaderText = JoinedColumns();
}  // namespace detail
// The header line, the columns joined by commas.
inline constexpr const char* kHeader = detail::kHeaderText.data();

// One run of the plan, its texts already corrected as the boxes would show them.
struct PlannedRun {
  int64_t run = 0;  // from 1
  std::string free, flux, diameter, step, total;
  int32_t distribution = 1;
  uint64_t seed = 0;
  int64_t cycles = 0;
  int64_t warmup = 0;
};

// What identifies a run: its texts, distribution, seed, cycles and warm-up.
std::string Identity(const PlannedRun& job);

struct Row {
  PlannedRun job;
  int64_t collisions = 0;
  int64_t collisionsAfterWarmup = 0;
  double seconds = 0;
  bool seriesWhole = true;  // false: its series was asked for and not written whole, so it is not done
  std::optional<Measures> measured;  // as the run measured them; a row read back has its counts only
};
// The row's measures: the run's own, or those of its counts (and its flux text) for a row read back.
Measures MeasuresOf(const Row& row);
std::string FormatRow(const Row& row);  // one line, with its newline
// A table line read back; nothing when it is not a row of this form (every number whole or finite,
// within the ranges a run can give, the measures those of its counts).
std::optional<Row> ParseRow(const std::string& line);

// What a table holds: its rows, and where its last whole row ends (a last line without its newline was
// being written when the sweep was interrupted, and is not a row).
struct TableContents {
  std::vector<Row> rows;
  qint64 wholeBytes = 0;
};
// Reads a table, line by line. False, with a message, when it is not a table of this program.
bool ReadTable(const QString& path, TableContents& table, QString* error);

// The table's text: the header, then the rows in plan order.
QByteArray TableText(std::vector<Row> rows);

// The table's text: the header, then the rows in plan order.
QByteArray TableText(std::vector<Row> rows);

}  // namespace veltrane::sweep
