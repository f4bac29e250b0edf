#pragma once
// A sweep's table, the one format veltrane-sweep writes, resumes and merges, the Python module returns
// and veltrane-plot reads: its columns and header, a row (a run's corrected texts, distribution, seed,
// cycles, warm-up and counts, with the measures of its counts), reading a table back line by line.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/series.h"
#include "formats/time_blocks.h"
#include "veltrane/distribution.h"
#include "veltrane/measures.h"

namespace veltrane::sweep {

// The table's columns. The first twelve are those of tables before the warm-up, the next four came with
// it, the drift's after them. strikes_per_1000_cycles is taken over the measured window (with no
// warm-up, over the whole run, as before). The measures' names are those of the engine's table of
// measures; the drift's those of formats/time_blocks.h, in its order (empty where undefined). Tables of
// the rule before the verdict (a slope of the blocks, a tolerance and "settled") are still read, their
// columns named below; never written.
namespace column {
enum : std::size_t {
  kRun, kFree, kFlux, kDiameter, kStep, kTotal, kDistribution, kSeed, kCycles, kCollisions, kPer1000Cycles, kSeconds,
  kWarmup, kMeasuredCycles, kMeasuredStrikes, kPerFluxPerCycle,
  kDrift,  // the first of the drift's columns, drift_field::kCount of them
  kCount = kDrift + drift_field::kCount,
  // Read from tables of the rule before the verdict.
  kSlope = kCount, kSlopeLow, kSlopeHigh, kTolerance, kSettled, kKnown
};
constexpr std::size_t Drift(std::size_t field) { return kDrift + field; }
// The columns of tables written before the drift: read, never written.
inline constexpr std::size_t kCountBefore = kDrift;
}  // namespace column
namespace detail {
constexpr std::array<const char*, column::kKnown> Columns() {
  std::array<const char*, column::kKnown> c = {
      "run",  "free",   "flux",   "diameter", "step",  "total", "distribution", "seed", "cycles", "collisions",
      kMeasures[measure::kPer1000Cycles].name,   "seconds",
      kMeasures[measure::kWarmup].name,          kMeasures[measure::kMeasuredCycles].name,
      kMeasures[measure::kMeasuredStrikes].name, kMeasures[measure::kPerFluxPerCycle].name};
  for (std::size_t f = 0; f < drift_field::kCount; ++f) c[column::Drift(f)] = kDriftFields[f].name;
  c[column::kSlope] = "rate_slope";
  c[column::kSlopeLow] = "rate_slope_ci95_low";
  c[column::kSlopeHigh] = "rate_slope_ci95_high";
  c[column::kTolerance] = "settle_tolerance";
  c[column::kSettled] = "settled";
  return c;
}
}  // namespace detail
inline constexpr std::array<const char*, column::kKnown> kColumns = detail::Columns();

namespace detail {
constexpr std::size_t Length(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}
template <std::size_t Columns>
constexpr std::size_t HeaderSize() {
  std::size_t n = 0;
  for (std::size_t c = 0; c < Columns; ++c) n += Length(kColumns[c]) + 1;  // a comma after each, and the NUL
  return n;
}
template <std::size_t Columns>
constexpr std::array<char, HeaderSize<Columns>()> JoinedColumns() {
  std::array<char, HeaderSize<Columns>()> out{};
  std::size_t at = 0;
  for (std::size_t c = 0; c < Columns; ++c) {
    if (c > 0) out[at++] = ',';
    for (const char* p = kColumns[c]; *p != '\0'; ++p) out[at++] = *p;
  }
  return out;
}
inline constexpr auto kHeaderText = JoinedColumns<column::kCount>();
inline constexpr auto kHeaderTextBefore = JoinedColumns<column::kCountBefore>();
}  // namespace detail
// The header line, the columns joined by commas; that of tables written before the drift; and that of
// tables of the rule before the verdict.
inline constexpr const char* kHeader = detail::kHeaderText.data();
inline constexpr const char* kHeaderBefore = detail::kHeaderTextBefore.data();
inline constexpr char kHeaderSettled[] =
    "run,free,flux,diameter,step,total,distribution,seed,cycles,collisions,strikes_per_1000_cycles,seconds,warmup,"
    "measured_cycles,measured_strikes,strikes_per_flux_per_cycle,block_cycles,strikes_per_1000_cycles_se,"
    "strikes_per_flux_per_cycle_se,rate_slope,rate_slope_ci95_low,rate_slope_ci95_high,first_half_rate,"
    "second_half_rate,relative_change,settle_tolerance,settled";

// One run of the plan, its texts already corrected as the boxes would show them.
struct PlannedRun {
  int64_t run = 0;  // from 1
  std::string free, flux, diameter, step, total;
  Distribution distribution = Distribution::Uniform;
  uint64_t seed = 0;
  int64_t cycles = 0;
  int64_t warmup = 0;
  int64_t blocks = 0;  // the blocks' length in cycles; 0: a tenth of the measured window
};

// What identifies a run: its texts, distribution, seed, cycles and warm-up.
std::string Identity(const PlannedRun& job);
// A parameter's value as the table shows it, by its column's name: free, flux, diameter, step, total,
// distribution, seed, cycles or warmup (any other name: the warm-up's).
std::string ParameterText(const PlannedRun& job, std::string_view name);

struct Row {
  PlannedRun job;
  int64_t collisions = 0;
  int64_t collisionsAfterWarmup = 0;
  double seconds = 0;
  bool seriesWhole = true;  // false: its series was asked for and not written whole, so it is not done
  std::optional<Measures> measured;  // as the run measured them; a row read back has its counts only
  std::optional<Drift> drift;        // nothing in a row of a table written before the drift
  std::vector<Block> blocks;         // as the run took them; a row read back has none
  std::vector<SeriesRow> series;     // its time series, where the caller kept it in memory
};
// The row's measures: the run's own, or those of its counts (and its flux text) for a row read back.
Measures MeasuresOf(const Row& row);
std::string FormatRow(const Row& row);  // one line, with its newline
// Where each column stands in a table's lines: this program's own tables (of now, of the rule before
// the verdict and before the drift), or a table another program wrote from one (pandas' to_csv: any
// order, other columns beside, counts as "345.0", settled as True/False), which reads by value.
class TableColumns {
 public:
  TableColumns() : TableColumns(column::kCount) {}
  // A header; nothing, with the missing column named in `why`, when it lacks one of the first sixteen.
  // byValue: its rows are read by value even under this program's own header (a table pandas wrote
  // back with the same columns).
  static std::optional<TableColumns> FromHeader(const std::string& header, std::string* why, bool byValue = false);
  bool Has(std::size_t c) const { return at_[c] >= 0; }
  std::size_t At(std::size_t c) const { return static_cast<std::size_t>(at_[c]); }
  std::size_t Fields() const { return fields_; }
  bool ByValue() const { return byValue_; }

 private:
  explicit TableColumns(std::size_t count);
  std::array<int, column::kKnown> at_{};
  std::size_t fields_ = 0;
  bool byValue_ = false;
};
// The run's columns of a line (run, free, flux, diameter, step, total, distribution, seed, cycles,
// warm-up; field gives each by its column here), checked as a row's are: whole counts, the total their
// sum, the four texts as a run shows them (none of them one the boxes would correct), a distribution
// from 1 to 4, the warm-up within the cycles. The column at fault (with the rule its text breaks, where
// it is one of the boxes'), or nothing when they read.
std::optional<std::size_t> ParsePlannedRun(const std::function<const std::string&(std::size_t column)>& field, bool byValue,
                                           PlannedRun& run, std::string* rule = nullptr);
// A table line read back; nothing when it is not a row of this form (every number whole or finite,
// within the ranges a run can give, the measures those of its counts), with the column at fault named
// in `why`.
std::optional<Row> ParseRow(const std::string& line, const TableColumns& columns = {}, std::string* why = nullptr);

// What a table holds: its rows, and where its last whole row ends (a last line without its newline was
// being written when the sweep was interrupted, and is not a row).
struct TableContents {
  std::vector<Row> rows;
  qint64 wholeBytes = 0;
  bool beforeDrift = false;    // it has no drift columns (its header is that of tables written before them)
  bool beforeVerdict = false;  // it has those of the rule before the verdict ("settled"), not the verdict
  // Its bytes are as this program writes them (its header, LF line ends, each row as FormatRow writes
  // it), so that rows can be appended to it; otherwise another program wrote it back.
  bool ownFormat = true;
};
// Reads a table, line by line, by value (CSV as formats/csv.h reads it, columns by name): one of this
// program's, or one another program wrote back. False, with a message, when it is not a sweep table.
bool ReadTable(const QString& path, TableContents& table, QString* error);

// The table's text: the header, then the rows in plan order.
QByteArray TableText(std::vector<Row> rows);

}  // namespace veltrane::sweep
