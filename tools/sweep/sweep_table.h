#pragma once
// A sweep's table on disk: reading it back (to resume it, or to merge it), and the plan and how it was
// made, kept beside it (TABLE.csv.json).

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "sweep_plan.h"

namespace veltrane::sweep {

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

// Statistics over the seeds of each combination of the other parameters, one row each, in plan order:
// for each measure n, mean, sd, se and the 95 % interval (Student's t), the spread empty where n < 2.
QByteArray SummaryText(std::vector<Row> rows);

// The plan recorded beside a table; nothing when there is none (error empty) or it does not read.
std::optional<Plan> RecordedPlan(const QString& table, QString* error);

}  // namespace veltrane::sweep
