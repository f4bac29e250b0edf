/*
 * Reads the lines of a blocks table back and keeps those that belong to the rows a sweep already
 * has. ReadRunBlocks opens the file and passes each parsed line to RowBlocks::Add, which checks
 * the line by itself; Finish then checks each row's run as a whole against ExpectedBlocks and the
 * row's own counts. All lines must be added before Finish, which hands over the collected map and
 * leaves the collector empty. BlocksText goes the other way, from such a map to the table's text.
 */
#include "runs/sweep_blocks.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "formats/line_reader.h"
#include "formats/numbers.h"
#include "formats/record.h"
#include "runs/drift.h"

namespace veltrane::sweep {

// Cycles count from 1 and both ends of a block are inclusive, so the first block begins one cycle
// after the warm-up. With a warm-up of 100, 350 cycles and three blocks of length 100, the blocks
// are 101-200, 201-300 and 301-350.
std::vector<Block> ExpectedBlocks(const PlannedRun& run, int64_t blockCycles) {
  const int64_t measured = run.cycles - run.warmup;
  const int64_t length = runs::BlockCyclesFor(measured, blockCycles);
  std::vector<Block> blocks(static_cast<std::size_t>(runs::BlockCount(measured, length)));
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    blocks[k].firstCycle = run.warmup + static_cast<int64_t>(k) * length + 1;
    // The cap at the run's last cycle is what makes a last block shorter when the length does not
    // divide the window.
    blocks[k].lastCycle = std::min(run.warmup + static_cast<int64_t>(k + 1) * length, run.cycles);
  }
  return blocks;
}

namespace {

std::string Grouped(int64_t n) { return formats::Grouped(static_cast<uint64_t>(n)); }

// A message when the lines of a row's run are not its whole window: the plan's blocks in order, with
// the strikes the row measured.
std::string CheckRun(const Row& row, const std::vector<blocks_table::Line>& lines, int64_t blockCycles) {
  const std::string run = "run " + std::to_string(row.job.run);
  const std::vector<Block> expected = ExpectedBlocks(row.job, blockCycles);
  // A run whose window has no blocks passes here with no lines and goes on to the strikes test.
  if (lines.empty() && !expected.empty()) return "holds no blocks of " + run;
  if (lines.size() != expected.size()) {
    return "holds " + std::to_string(lines.size()) + " blocks of " + run + ", whose window has " +
           std::to_string(expected.size());
  }
  int64_t strikes = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Position k must hold block k + 1, which works only because Finish sorts the lines first.
    const Block& b = lines[k].values;
    if (lines[k].block != static_cast<int64_t>(k) + 1 || b.firstCycle != expected[k].firstCycle ||
        b.lastCycle != expected[k].lastCycle) {
      return "holds block " + std::to_string(lines[k].block) + " of " + run + " over cycles " + Grouped(b.firstCycle) +
             "-" + Grouped(b.lastCycle) + ", where its block " + std::to_string(k + 1) + " is cycles " +
             Grouped(expected[k].firstCycle) + "-" + Grouped(expected[k].lastCycle);
    }
    strikes += b.strikes;
  }
  // A run without blocks reaches this test too: its sum is 0, so the row's two counts must then be
  // equal.
  const int64_t measured = row.collisions - row.collisionsAfterWarmup;
  if (strikes != measured) {
    return "holds blocks of " + run + " with " + Grouped(strikes) + " strikes in all, where its row measured " +
           Grouped(measured);
  }
  return {};
}

}  // namespace

// Runs are numbered from 1, hence the extra element in hasRow_. The plan, its runs and the rows
// are held by reference and must outlive this object.
RowBlocks::RowBlocks(const Plan& plan, const PlanRuns& planRuns, const std::vector<Row>& rows)
    : plan_(plan), planRuns_(planRuns), rows_(rows), hasRow_(static_cast<std::size_t>(planRuns.Count()) + 1) {
  for (const Row& row : rows) {
    if (row.job.run >= 1 && static_cast<uint64_t>(row.job.run) <= planRuns.Count()) {
      hasRow_[static_cast<std::size_t>(row.job.run)] = true;
    }
  }
}

std::string RowBlocks::Add(const blocks_table::Line& line, const std::string& at) {
  const int64_t run = line.run.run;
  // This range test must come first: Run and hasRow_ below are both indexed by the number.
  if (run < 1 || static_cast<uint64_t>(run) > planRuns_.Count()) {
    return at + " is a block of run " + std::to_string(run) + ", which this plan of " +
           Grouped(static_cast<int64_t>(planRuns_.Count())) + " runs does not have: not this sweep's blocks table";
  }
  if (const PlannedRun planned = planRuns_.Run(run); Identity(line.run) != Identity(planned)) {
    return at + " is a block of another plan's run " + std::to_string(run) + " (" + Identity(line.run) + " instead of " +
           Identity(planned) + "): not this sweep's blocks table";
  }
  // Dropped only after the identity test, so a line of another plan is refused even where its run
  // has no row.
  if (!hasRow_[static_cast<std::size_t>(run)]) return {};  // its run is made again
  std::vector<blocks_table::Line>& mine = blocks_[run];
  // Lines may come in any block order; only a repeated block number is refused here, and gaps are
  // left to Finish.
  if (std::any_of(mine.begin(), mine.end(), [&](const blocks_table::Line& l) { return l.block == line.block; })) {
    return at + " holds block " + std::to_string(line.block) + " of run " + std::to_string(run) + " again";
  }
  mine.push_back(line);
  return {};
}

std::string RowBlocks::Finish(const std::string& shown, RunBlocks& blocks) {
  for (const Row& row : rows_) {
    // The lookup creates an empty entry for a run without lines; the erase below takes it out
    // again, so the result holds no run with an empty list.
    std::vector<blocks_table::Line>& mine = blocks_[row.job.run];
    std::sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) { return a.block < b.block; });
    if (const std::string wrong = CheckRun(row, mine, plan_.blocks); !wrong.empty()) return shown + " " + wrong;
    if (mine.empty()) blocks_.erase(row.job.run);
  }
  blocks = std::move(blocks_);
  // A map that was moved from has no promised content, so it is cleared explicitly.
  blocks_.clear();
  return {};
}

std::string ReadRunBlocks(const QString& path, const Plan& plan, const PlanRuns& planRuns, const std::vector<Row>& rows,
                          bool appendable, RunBlocks& blocks) {
  blocks.clear();
  const std::string shown = "\"" + QDir::toNativeSeparators(path).toStdString() + "\"";
  const QFileInfo info(path);
  // A path that exists but is, for example, a directory is refused; a missing path goes on and
  // counts as a table without lines.
  if (info.exists() && !info.isFile()) return shown + " is not a regular file";
  RowBlocks kept(plan, planRuns, rows);
  if (info.exists() && info.size() > 0) {
    QString error;
    const std::optional<Plan> recorded = RecordedPlan(path, &error);
    if (!error.isEmpty()) return error.toStdString();
    // Where there is no recorded plan and no error either, reading goes on, and the identity test
    // in Add alone ties each line to the plan.
    if (recorded && !(*recorded == plan)) {
      return shown + " is the blocks table of another plan (see \"" +
             QDir::toNativeSeparators(formats::SidecarPath(path)).toStdString() + "\")";
    }
    formats::LineReader reader;
    if (!reader.Open(path, &error)) return error.toStdString();
    QByteArray text;
    std::string why;
    // No first line and no read error means that the text ended before a header.
    if (!reader.Next(text)) return reader.error().isEmpty() ? shown + " is not a blocks table" : reader.error().toStdString();
    // Read by value, whoever wrote it; the table is this program's own where every line is as this
    // program writes it.
    const std::optional<blocks_table::Columns> columns = blocks_table::Columns::FromHeader(text.toStdString(), &why, true);
    if (!columns) return shown + " is not a blocks table: " + why;
    bool own = text == blocks_table::kHeader;
    while (reader.Next(text)) {
      if (text.isEmpty()) continue;
      const std::string at = shown + " line " + std::to_string(reader.LineNumber());
      const std::optional<blocks_table::Line> line = blocks_table::ParseLine(text.toStdString(), *columns, &why);
      if (!line) return at + " is not a row of a blocks table: " + why;
      // The line is formatted again from its parsed values and compared with what was read. The
      // newline is added because FormatLine ends its text with one. Once a line differs, own stays
      // false.
      own = own && blocks_table::FormatLine(line->run, line->block, line->values) == text.toStdString() + '\n';
      if (const std::string wrong = kept.Add(*line, at); !wrong.empty()) return wrong;
    }
    if (!reader.error().isEmpty()) return reader.error().toStdString();
    // Tested only for a table to be added to; one that differs merely in how it is written is
    // still accepted for reading.
    if (appendable && !(own && reader.Plain())) {
      return shown + " was written back by another program (its lines are not as this program writes them): it "
                     "cannot be added to";
    }
  }
  // Also reached with a missing or empty table, which then passes only if no row's run expects
  // blocks.
  return kept.Finish(shown, blocks);
}

QByteArray BlocksText(const RunBlocks& blocks) {
  QByteArray text = QByteArray(blocks_table::kHeader) + '\n';
  for (const auto& [run, lines] : blocks) {
    // FormatLine brings its own newline, so only the header is given one here.
    for (const blocks_table::Line& l : lines) text += QByteArray::fromStdString(blocks_table::FormatLine(l.run, l.block, l.values));
  }
  return text;
}

}  // namespace veltrane::sweep
