/*
 * Reads a sweep table back into rows, turns rows into the text of a table or of a statistics
 * summary, and fetches the plan recorded beside a table. ReadTable checks the header, then parses
 * line by line and notes how many bytes are whole rows. TableText and SummaryText take their rows
 * by value and sort that copy by run, so callers may pass them in any order and keep their own
 * unchanged.
 */
#include "sweep_table.h"

#include <QDir>

#include <algorithm>
#include <map>

#include "line_reader.h"
#include "provenance.h"
#include "numbers.h"
#include "statistics.h"

namespace veltrane::sweep {

bool ReadTable(const QString& path, TableContents& table, QString* error) {
  const QString shown = "\"" + QDir::toNativeSeparators(path) + "\"";
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  tools::LineReader reader;
  if (!reader.Open(path, error)) return false;
  QByteArray line;
  if (!reader.Next(line)) {
    if (!reader.error().isEmpty()) return fail(reader.error());
    // Where CutShort() is true, the comparison with kHeader below decides instead.
    if (!reader.CutShort()) return fail(shown + " is empty: not a sweep table");  // nothing at all
  }
  if (line != kHeader) return fail(shown + " is not a sweep table (its header differs)");
  table.wholeBytes = reader.WholeBytes();
  while (reader.Next(line)) {
    if (line.isEmpty()) continue;
    std::optional<Row> row = ParseRow(line.toStdString());
    if (!row) return fail(shown + QStringLiteral(" line %1 is not a row of a sweep table").arg(reader.LineNumber()));
    // Rows are appended, and those already read stay when a later line fails, so pass an empty
    // table and use it only on true.
    table.rows.push_back(std::move(*row));
    // Moved on only after a row has parsed, so blank lines at the end of the file are not counted.
    table.wholeBytes = reader.WholeBytes();
  }
  // Next() returns false at the end and on a read error alike; error() tells them apart.
  return reader.error().isEmpty() || fail(reader.error());
}

QByteArray TableText(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.job.run < b.job.run; });
  QByteArray text = QByteArray(kHeader) + '\n';
  for (const Row& row : rows) text += QByteArray::fromStdString(FormatRow(row));
  return text;
}

QByteArray SummaryText(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.job.run < b.job.run; });
  struct Group {
    std::string key;  // the combination's columns, as the table shows them
    std::vector<double> strikes, per1000, perFlux;
  };
  std::vector<Group> groups;
  // Maps a combination to its position in groups, so that groups keep the order of their lowest
  // run, not the order of the key's text.
  std::map<std::string, std::size_t> index;
  for (const Row& row : rows) {
    const RunSpec& j = row.job;
    // Compared as text: "0.5" and "0.50" make two groups. The key also opens the summary line, so
    // its order must match the header's first eight columns.
    const std::string key = j.free + ',' + j.flux + ',' + j.diameter + ',' + j.step + ',' + j.total + ',' +
                            std::to_string(j.distribution) + ',' + std::to_string(j.cycles) + ',' + std::to_string(j.warmup);
    const auto [at, fresh] = index.emplace(key, groups.size());
    if (fresh) groups.push_back({key, {}, {}, {}});
    Group& g = groups[at->second];
    const Measures m = MeasuresOf(row);
    g.strikes.push_back(static_cast<double>(m.measuredStrikes));
    // A row without this measure is left out, so n can differ within a group: five rows, two
    // without it, give n = 5 for strikes and 3 here.
    if (m.strikesPer1000Cycles) g.per1000.push_back(*m.strikesPer1000Cycles);
    if (m.strikesPerFluxPerCycle) g.perFlux.push_back(*m.strikesPerFluxPerCycle);
  }
  QByteArray text = "free,flux,diameter,step,total,distribution,cycles,warmup";
  // kSummarized must list its measures in the order of the three vectors written below, six
  // columns each.
  for (const char* measure : kSummarized) {
    for (const char* part : {"_n", "_mean", "_sd", "_se", "_ci95_low", "_ci95_high"}) text += QByteArray(",") + measure + part;
  }
  text += '\n';
  auto number = [](const std::optional<double>& v) { return v ? tools::ShortestNumber(*v) : std::string(); };
  for (const Group& g : groups) {
    std::string line = g.key;
    for (const std::vector<double>* values : {&g.strikes, &g.per1000, &g.perFlux}) {
      const tools::Spread s = tools::Summarize(*values);
      // Absent values leave their commas, so the columns stay aligned: n = 0 gives ",0,,,,,".
      line += ',' + std::to_string(s.n) + ',' + (s.n > 0 ? tools::ShortestNumber(s.mean) : std::string()) + ',' +
              number(s.sd) + ',' + number(s.se) + ',' + number(s.low) + ',' + number(s.high);
    }
    text += QByteArray::fromStdString(line) + '\n';
  }
  return text;
}

std::optional<Plan> RecordedPlan(const QString& table, QString* error) {
  const std::optional<QJsonObject> provenance = tools::ReadSidecar(table, error);
  if (!provenance) return std::nullopt;
  QString why;
  // A sidecar without "plan" yields an empty object here, and FromJson decides whether that is a
  // plan.
  std::optional<Plan> plan = Plan::FromJson(provenance->value("plan").toObject(), &why);
  if (!plan && error) {
    *error = QStringLiteral("\"%1\" holds no plan of a sweep: %2").arg(QDir::toNativeSeparators(tools::SidecarPath(table)), why);
  }
  return plan;
}

}  // namespace veltrane::sweep
