#include "formats/sweep_table.h"

#include <QDir>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "formats/line_reader.h"
#include "formats/numbers.h"
#include "veltrane/number_text.h"

namespace veltrane::sweep {

using formats::ParseWhole;

namespace {

bool FiniteAtLeastZero(const std::string& text, double& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out) && out >= 0;
}

}  // namespace

std::string Identity(const PlannedRun& r) {
  return r.free + ',' + r.flux + ',' + r.diameter + ',' + r.step + ',' + r.total + ',' + std::to_string(r.distribution) +
         ',' + std::to_string(r.seed) + ',' + std::to_string(r.cycles) + ",warmup " + std::to_string(r.warmup);
}

Measures MeasuresOf(const Row& row) {
  if (row.measured) return *row.measured;
  int32_t flux = 0;
  ParseWhole(row.job.flux, flux);
  return veltrane::MeasuresOf(row.job.cycles, row.job.warmup, row.collisionsAfterWarmup, row.collisions, flux);
}

std::string FormatRow(const Row& row) {
  const Measures m = MeasuresOf(row);
  auto rate = [](const std::optional<double>& v) { return v ? formats::ShortestNumber(*v) : std::string(); };
  const PlannedRun& j = row.job;
  return std::to_string(j.run) + ',' + j.free + ',' + j.flux + ',' + j.diameter + ',' + j.step + ',' + j.total + ',' +
         std::to_string(j.distribution) + ',' + std::to_string(j.seed) + ',' + std::to_string(j.cycles) + ',' +
         std::to_string(row.collisions) + ',' + rate(m.strikesPer1000Cycles) + ',' + formats::ShortestNumber(row.seconds) +
         ',' + std::to_string(j.warmup) + ',' + std::to_string(m.measuredCycles) + ',' +
         std::to_string(m.measuredStrikes) + ',' + rate(m.strikesPerFluxPerCycle) + '\n';
}

std::optional<Row> ParseRow(const std::string& line) {
  const std::vector<std::string> f = formats::Split(line, ',');
  if (f.size() != column::kCount) return std::nullopt;
  Row row;
  PlannedRun& s = row.job;
  s.free = f[column::kFree];
  s.flux = f[column::kFlux];
  s.diameter = f[column::kDiameter];
  s.step = f[column::kStep];
  s.total = f[column::kTotal];
  int32_t free = 0, flux = 0, total = 0;
  int64_t measuredCycles = 0, measuredStrikes = 0;
  const std::optional<double> diameter = ParseDecimal(s.diameter, "."), step = ParseDecimal(s.step, ".");
  if (!ParseWhole(f[column::kRun], s.run) || s.run < 1 || !ParseWhole(f[column::kFree], free) ||
      !ParseWhole(f[column::kFlux], flux) || !ParseWhole(f[column::kTotal], total) ||
      total != int64_t{free} + flux || !diameter || !(*diameter > 0) || !step || !(*step > 0) ||
      !ParseWhole(f[column::kDistribution], s.distribution) || s.distribution < 1 || s.distribution > 4 ||
      !ParseWhole(f[column::kSeed], s.seed) || !ParseWhole(f[column::kCycles], s.cycles) ||
      !ParseWhole(f[column::kCollisions], row.collisions) || !FiniteAtLeastZero(f[column::kSeconds], row.seconds) ||
      !ParseWhole(f[column::kWarmup], s.warmup) || s.warmup > s.cycles ||
      !ParseWhole(f[column::kMeasuredCycles], measuredCycles) || measuredCycles != s.cycles - s.warmup ||
      !ParseWhole(f[column::kMeasuredStrikes], measuredStrikes) || measuredStrikes > row.collisions) {
    return std::nullopt;
  }
  row.collisionsAfterWarmup = row.collisions - measuredStrikes;
  // The rates are those of the counts, written as they are written.
  const Measures m = MeasuresOf(row);
  auto same = [](const std::string& text, const std::optional<double>& v) {
    return text == (v ? formats::ShortestNumber(*v) : std::string());
  };
  if (!same(f[column::kPer1000Cycles], m.strikesPer1000Cycles) || !same(f[column::kPerFluxPerCycle], m.strikesPerFluxPerCycle)) {
    return std::nullopt;
  }
  return row;
}

bool ReadTable(const QString& path, TableContents& table, QString* error) {
  const QString shown = "\"" + QDir::toNativeSeparators(path) + "\"";
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  formats::LineReader reader;
  if (!reader.Open(path, error)) return false;
  QByteArray line;
  if (!reader.Next(line)) {
    if (!reader.error().isEmpty()) return fail(reader.error());
    if (!reader.CutShort()) return fail(shown + " is empty: not a sweep table");  // nothing at all
  }
  if (line != kHeader) return fail(shown + " is not a sweep table (its header differs)");
  table.wholeBytes = reader.WholeBytes();
  while (reader.Next(line)) {
    if (line.isEmpty()) continue;
    std::optional<Row> row = ParseRow(line.toStdString());
    if (!row) return fail(shown + QStringLiteral(" line %1 is not a row of a sweep table").arg(reader.LineNumber()));
    table.rows.push_back(std::move(*row));
    table.wholeBytes = reader.WholeBytes();
  }
  return reader.error().isEmpty() || fail(reader.error());
}

QByteArray TableText(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.job.run < b.job.run; });
  QByteArray text = QByteArray(kHeader) + '\n';
  for (const Row& row : rows) text += QByteArray::fromStdString(FormatRow(row));
  return text;
}


}  // namespace veltrane::sweep
