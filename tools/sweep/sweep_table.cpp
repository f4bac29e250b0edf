#include "sweep_table.h"

#include <QDir>

#include <algorithm>

#include "line_reader.h"
#include "provenance.h"

namespace veltrane::sweep {

std::string ReadTable(const QString& path, TableContents& table) {
  const std::string shown = "\"" + QDir::toNativeSeparators(path).toStdString() + "\"";
  tools::LineReader reader;
  std::string error;
  if (!reader.Open(path, &error)) return error;
  QByteArray line;
  if (!reader.Next(line)) {
    if (!reader.error().empty()) return reader.error();
    if (!reader.CutShort()) return shown + " is empty: not a sweep table";  // nothing at all
  }
  if (line != kHeader) return shown + " is not a sweep table (its header differs)";
  table.wholeBytes = reader.WholeBytes();
  while (reader.Next(line)) {
    if (line.isEmpty()) continue;
    std::optional<Row> row = ParseRow(line.toStdString());
    if (!row) return shown + " line " + std::to_string(reader.LineNumber()) + " is not a row of a sweep table";
    table.rows.push_back(std::move(*row));
    table.wholeBytes = reader.WholeBytes();
  }
  return reader.error();
}

QByteArray TableText(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.job.run < b.job.run; });
  QByteArray text = QByteArray(kHeader) + '\n';
  for (const Row& row : rows) text += QByteArray::fromStdString(FormatRow(row));
  return text;
}

std::optional<Plan> RecordedPlan(const QString& table, std::string* error) {
  const std::optional<QJsonObject> provenance = tools::ReadSidecar(table, error);
  if (!provenance) return std::nullopt;
  std::string why;
  std::optional<Plan> plan = Plan::FromJson(provenance->value("plan").toObject(), &why);
  if (!plan && error) {
    *error = "\"" + QDir::toNativeSeparators(tools::SidecarPath(table)).toStdString() + "\" holds no plan of a sweep: " + why;
  }
  return plan;
}

}  // namespace veltrane::sweep
