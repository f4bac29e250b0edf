// The readers of tables that other programs may have written (a sweep's table, by its own header or
// by column names as pandas writes them back; a blocks table; a series) on any bytes: they must never
// crash, a row they take must keep the table's rules, and it must read back the same once written.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/numbers.h"
#include "formats/series.h"
#include "formats/sweep_table.h"
#include "formats/blocks_table.h"

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = formats::Split(text, '\n');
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
      if (j.warmup > j.cycles || row->collisionsAfterWarmup > row->collisions || j.distribution < 1 || j.distribution > 4) {
        std::abort();
      }
      const std::string written = sweep::FormatRow(*row);
      const std::optional<sweep::Row> again = sweep::ParseRow(written.substr(0, written.size() - 1));
      if (!again || sweep::FormatRow(*again) != written) std::abort();
    }
  }
  for (const std::string& line : lines) {
    if (const std::optional<blocks_table::Line> b = blocks_table::ParseLine(line)) {
      if (b->values.lastCycle < b->values.firstCycle || b->values.firstCycle <= b->run.warmup) std::abort();
      const std::string written = blocks_table::FormatLine(b->run, b->block, b->values);
      const std::optional<blocks_table::Line> again = blocks_table::ParseLine(written.substr(0, written.size() - 1));
      if (!again || blocks_table::FormatLine(again->run, again->block, again->values) != written) std::abort();
    }
    for (const bool heading : {false, true}) {
      if (const std::optional<SeriesRow> r = ParseSeriesRow(line, heading)) {
        if (r->seconds < 0 || (r->fluxHeading && *r->fluxHeading < 0)) std::abort();
      }
    }
  }
  return 0;
}
