// The readers of tables that other programs may have written (a line split as CSV, quotes and all; a
// sweep's table, by its own header or by column names as pandas, R or a spreadsheet write them back; a
// blocks table; a series; a rate compared with its counts) on any bytes: they must never crash, a refusal
// always says why, a row they take must keep the table's rules, and it must read back the same once
// written.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/blocks_table.h"
#include "formats/csv.h"
#include "formats/numbers.h"
#include "formats/series.h"
#include "formats/sweep_table.h"

using namespace veltrane;

namespace {

// The fields quoted as CSV quotes them, every one, for a reader to split again.
std::string Quoted(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    line += k ? ",\"" : "\"";
    for (const char c : fields[k]) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    line += '"';
  }
  return line;
}

void Lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::vector<std::string> fields, again;
    std::string why;
    if (!formats::CsvFields(line, fields, &why)) {
      if (why.empty()) std::abort();
    } else if (!formats::CsvFields(Quoted(fields), again) || again != fields) {
      std::abort();  // quoted, the same fields
    }
    // A text that agrees with a value is a number near it: the same to its digits, and at least one of them.
    if (formats::AgreesWith(line, 1.0 / 3.0)) {
      const double v = std::strtod(line.c_str(), nullptr);
      if (!(v >= 1.0 / 6.0 && v <= 0.5)) std::abort();
    }
  }
}

void SweepRows(const std::vector<std::string>& lines) {
  for (const bool byValue : {false, true}) {
    const std::optional<sweep::TableColumns> columns = sweep::TableColumns::FromHeader(lines.front(), nullptr, byValue);
    if (!columns) continue;
    for (std::size_t k = 1; k < lines.size(); ++k) {
      std::string why;
      const std::optional<sweep::Row> row = sweep::ParseRow(lines[k], *columns, &why);
      if (!row) {
        if (why.empty()) std::abort();  // a refusal always says why
        continue;
      }
      const sweep::PlannedRun& j = row->job;
      if (j.warmup > j.cycles || row->collisionsAfterWarmup > row->collisions ||
          !DistributionNumbered(NumberOf(j.distribution))) {
        std::abort();
      }
      const std::string written = sweep::FormatRow(*row);
      const std::optional<sweep::Row> again = sweep::ParseRow(written.substr(0, written.size() - 1));
      if (!again || sweep::FormatRow(*again) != written) std::abort();
    }
  }
}

void BlockLines(const std::vector<std::string>& lines) {
  auto check = [](const blocks_table::Line& b) {
    if (b.values.lastCycle < b.values.firstCycle || b.values.firstCycle <= b.run.warmup || !b.values.per1000) std::abort();
    if (b.values.fluxHeading && !(*b.values.fluxHeading >= 0 && *b.values.fluxHeading <= kMostFluxHeading)) std::abort();
    if (b.values.repeatStrikes && (*b.values.repeatStrikes < 0 || *b.values.repeatStrikes > b.values.strikes)) std::abort();
    const std::string written = blocks_table::FormatLine(b.run, b.block, b.values);
    const std::optional<blocks_table::Line> again = blocks_table::ParseLine(written.substr(0, written.size() - 1));
    if (!again || blocks_table::FormatLine(again->run, again->block, again->values) != written) std::abort();
  };
  for (const std::string& line : lines) {
    if (const std::optional<blocks_table::Line> b = blocks_table::ParseLine(line)) check(*b);
    if (const std::optional<blocks_table::Line> b = blocks_table::ParseLine(line, blocks_table::Columns(false))) check(*b);
  }
  const std::optional<blocks_table::Columns> columns = blocks_table::Columns::FromHeader(lines.front(), nullptr, true);
  if (!columns) return;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::string why;
    const std::optional<blocks_table::Line> b = blocks_table::ParseLine(lines[k], *columns, &why);
    if (b) check(*b);
    if (!b && why.empty()) std::abort();
  }
}

void SeriesRows(const std::vector<std::string>& lines) {
  auto check = [](const SeriesRow& r) {
    if (r.seconds < 0 || (r.fluxHeading && !(*r.fluxHeading >= 0 && *r.fluxHeading <= kMostFluxHeading))) std::abort();
    if (r.repeatStrikes && (*r.repeatStrikes < 0 || *r.repeatStrikes > r.strikes)) std::abort();
    const std::string written = FormatSeriesRow(r);
    const std::optional<SeriesRow> again = ParseSeriesRow(written.substr(0, written.size() - 1));
    if (!again || FormatSeriesRow(*again) != written) std::abort();
  };
  for (const std::string& line : lines) {
    for (const bool heading : {false, true}) {
      for (const bool repeats : {false, true}) {
        if (const std::optional<SeriesRow> r = ParseSeriesRow(line, heading, repeats)) check(*r);
      }
    }
  }
  const std::optional<SeriesColumns> columns = SeriesColumns::FromHeader(lines.front(), nullptr);
  if (!columns) return;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::string why;
    const std::optional<SeriesRow> r = ParseSeriesRow(lines[k], *columns, &why);
    if (r) check(*r);
    if (!r && why.empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = formats::Split(text, '\n');
  // As the line reader gives them: without the CR of a CRLF line end.
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  Lines(lines);
  SweepRows(lines);
  BlockLines(lines);
  SeriesRows(lines);
  return 0;
}
