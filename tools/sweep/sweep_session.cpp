// Running a sweep's table and merging shards: veltrane-sweep's work once its command line is read.

#include "sweep_session.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/blocks_table.h"
#include "formats/line_reader.h"
#include "formats/numbers.h"
#include "formats/record.h"
#include "formats/series_file.h"
#include "runs/run_setup.h"
#include "runs/summary.h"
#include "runs/sweep_blocks.h"
#include "runs/sweep_merge.h"
#include "runs/sweep_plan.h"
#include "runs/sweep_run.h"
#include "storage/file_writer.h"
#include "tools/common/failure.h"
#include "tools/common/output_files.h"
#include "tools/common/progress.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"
#include "veltrane/processors.h"
#include "veltrane/simulation.h"

namespace veltrane::sweep {
namespace {

using Clock = std::chrono::steady_clock;

// A finished row reaches the disk within this time (and at the end): syncing each row alone would
// make a sweep of many short runs wait on the disk.
constexpr auto kSyncEvery = std::chrono::milliseconds(100);


constexpr char kProgram[] = "veltrane-sweep";
int Usage(const std::string& error) { return tools::Fail(kProgram, tools::kRefused, error); }
int WriteFailed(const QString& error) { return tools::Fail(kProgram, tools::kWriteFailed, error); }
void Say(const QString& text) { tools::Say(kProgram, text.toLocal8Bit().toStdString()); }

std::string Shown(const QString& path) { return "\"" + QDir::toNativeSeparators(path).toStdString() + "\""; }

}  // namespace

// The table, the summary and their records: none may land on another's file, nor on a run's series
// or its record in the series folder. A message for the first clash; empty when there is none.
std::string BlocksPath(const std::string& table) {
  const bool csv = table.size() > 4 && table.compare(table.size() - 4, 4, ".csv") == 0;
  return (csv ? table.substr(0, table.size() - 4) : table) + ".blocks.csv";
}

std::string OutputsClash(const std::string& out, const std::string& summary, const std::string& seriesDir, int64_t runs,
                         const std::string& blocks) {
  std::vector<tools::Output> outputs;
  tools::AddWithRecord(outputs, "--out", out);
  tools::AddWithRecord(outputs, "--summary", summary);
  tools::AddWithRecord(outputs, "the blocks table", blocks);
  if (std::string clash = tools::OutputClash(outputs); !clash.empty()) return clash;
  if (seriesDir.empty()) return {};
  const std::filesystem::path folder = tools::ResolvedPath(seriesDir);
  for (const tools::Output& output : outputs) {
    const std::filesystem::path file = tools::ResolvedPath(output.path);
    if (file.parent_path() != folder) continue;
    // run-R.csv and run-R.csv.json, R a run of the plan as the series are named (no leading zero).
    std::string name = file.filename().string();
    const bool record = name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0;
    if (record) name.resize(name.size() - 5);
    if (name.size() < 9 || name.compare(0, 4, "run-") != 0 || name.compare(name.size() - 4, 4, ".csv") != 0) continue;
    const std::string digits = name.substr(4, name.size() - 8);
    int64_t run = 0;
    if (digits.front() == '0' || !formats::ParseWhole(digits, run) || run < 1 || run > runs) continue;
    return output.what + " and --series-dir name the same file \"" + output.path + "\": the " +
           (record ? "record of run " : "series of run ") + digits + " would replace it";
  }
  return {};
}

// ---- Merging shards ----

namespace {

// A run's blocks as the blocks table holds them.
std::vector<blocks_table::Line> LinesOf(const Row& row) {
  std::vector<blocks_table::Line> lines;
  for (std::size_t b = 0; b < row.blocks.size(); ++b) lines.push_back({row.job, static_cast<int64_t>(b) + 1, row.blocks[b]});
  return lines;
}
QByteArray BlockLines(const Row& row) {
  QByteArray text;
  for (const blocks_table::Line& l : LinesOf(row)) text += QByteArray::fromStdString(blocks_table::FormatLine(l.run, l.block, l.values));
  return text;
}

// The summary of a table's rows, and how it was made, beside it.
int WriteSummary(const std::string& path, const std::vector<Row>& rows, QJsonObject provenance, const QString& table) {
  if (path.empty()) return 0;
  const QString file = QString::fromStdString(path);
  provenance.insert("summary_of", QDir::toNativeSeparators(QFileInfo(table).absoluteFilePath()));
  std::string note, refusal;
  const std::optional<QByteArray> text = Summary(rows, DefaultGroups(), &note, &refusal);
  if (!text) return Usage(refusal);
  if (!note.empty()) Say(QString::fromStdString(note));
  QString error;
  if (!WriteWholeFile(file, *text, &error) || !formats::WriteSidecar(file, provenance, &error)) {
    return WriteFailed(error);
  }
  return 0;
}

// How a blocks table was made: its sweep's record, and the table of its runs.
QJsonObject BlocksRecord(QJsonObject provenance, const QString& table) {
  provenance.insert("blocks_of", QDir::toNativeSeparators(QFileInfo(table).absoluteFilePath()));
  return provenance;
}

}  // namespace

int Merge(const std::vector<std::string>& files, const std::string& summary, const std::vector<std::string>& argv) {
  if (files.size() < 2) return Usage("--merge needs the output file and at least one part");
  std::vector<MergePart> parts;
  for (std::size_t k = 1; k < files.size(); ++k) {
    const QString part = QString::fromStdString(files[k]);
    TableContents table;
    QString error;
    if (!ReadTable(part, table, &error)) return Usage(error.toStdString());
    // The plan is the one the command said, recorded beside each part: the corrected texts in the rows
    // cannot give it back (two typed texts may be corrected alike).
    const std::optional<Plan> own = RecordedPlan(part, &error);
    if (!own) {
      return Usage(error.isEmpty() ? Shown(part) + " has no plan beside it (" + Shown(formats::SidecarPath(part)) +
                                         "); run its sweep's command again to add it (nothing is run again)"
                                   : error.toStdString());
    }
    const QString blocksFile = QString::fromStdString(BlocksPath(files[k]));
    MergePart merging{Shown(part), *own, std::move(table.rows), {}, Shown(blocksFile)};
    if (own->blocks > 0 && QFileInfo::exists(blocksFile)) {  // a sweep writes its blocks only when asked
      merging.blocks = [blocksFile](const Plan& plan, const PlanRuns& planRuns, const std::vector<Row>& rows, RunBlocks& out) {
        return ReadRunBlocks(blocksFile, plan, planRuns, rows, false, out);
      };
    }
    parts.push_back(std::move(merging));
  }
  MergedParts merged;
  if (const std::string why = MergeParts(parts, merged); !why.empty()) return Usage(why);
  const Plan& plan = merged.plan;
  const PlanRuns planRuns(plan);
  if (merged.blocksMissing) {
    Say(QStringLiteral("the plan cut its runs into blocks of %1 cycles, but no part has its blocks table beside it "
                       "(such as %2): only the table is merged")
            .arg(plan.blocks)
            .arg(QString::fromStdString(parts.front().blocksName)));
  }
  const QString out = QString::fromStdString(files[0]);
  const QString blocksOut = QString::fromStdString(BlocksPath(files[0]));
  if (merged.withBlocks) {
    if (std::string clash = OutputsClash(files[0], summary, {}, 0, BlocksPath(files[0])); !clash.empty()) return Usage(clash);
  }
  QString error;
  QJsonArray partNames;
  for (std::size_t k = 1; k < files.size(); ++k) partNames.append(QString::fromStdString(files[k]));
  QJsonObject provenance = SweepRecord(argv, plan, planRuns);
  provenance.insert("parts", partNames);
  if (!WriteWholeFile(out, TableText(merged.rows), &error) || !formats::WriteSidecar(out, provenance, &error)) {
    return WriteFailed(error);
  }
  if (merged.withBlocks && (!WriteWholeFile(blocksOut, BlocksText(merged.blocks), &error) ||
                            !formats::WriteSidecar(blocksOut, BlocksRecord(provenance, out), &error))) {
    return WriteFailed(error);
  }
  std::fprintf(stderr, "veltrane-sweep: merged %zu parts, %llu runs, into %s%s\n", files.size() - 1,
               static_cast<unsigned long long>(planRuns.Count()), files[0].c_str(),
               merged.withBlocks ? (" (their blocks into " + BlocksPath(files[0]) + ")").c_str() : "");
  return WriteSummary(summary, merged.rows, provenance, out);
}

// ---- Running ----

namespace {

// The folder for the series, made and tried before any run: a run's series that cannot be written
// must not cost the sweep its table.
std::string PrepareSeriesFolder(const std::string& folder) {
  std::error_code ec;
  const std::string shown = Shown(QString::fromStdString(folder));
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
    return "--series-dir: " + shown + " is not a folder";
  }
  std::filesystem::create_directories(folder, ec);
  if (ec) return "--series-dir: cannot make " + shown + ": " + ec.message();
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "--series-dir: cannot write into " + shown + ": " + std::strerror(errno);
  }
  return {};
}

// Opens the table, locked against other sweeps for as long as this one writes it (OpenExclusive).
// Returns the exit status on failure (2: another sweep has it, 1: it cannot be opened).
int OpenLocked(const QString& path, StreamFile& file) {
  QString error;
  switch (OpenExclusive(path, file, &error)) {
    case ExclusiveOpen::Open:
      return 0;
    case ExclusiveOpen::Busy:
      return Usage(Shown(path) + " is being written by another sweep; it is left to that one");
    case ExclusiveOpen::Failed:
      return WriteFailed(error);
    case ExclusiveOpen::KeepsBeingReplaced:
      break;
  }
  return Usage(Shown(path) + " keeps being replaced by another program");
}

}  // namespace

namespace {

// The table and the blocks table of a sweep, as it reads what was done before and writes on.
struct SweepFiles {
  QString out;
  bool existed = false;  // the table was there before this sweep
  StreamFile table;
  TableContents done;  // the rows done before, then also those this sweep adds
  bool withBlocks = false;
  QString blocksFile;
  StreamFile blocks;
  RunBlocks earlier;  // the blocks of the runs done before

  // A table this sweep made, still empty, goes again when the sweep cannot start.
  int GiveUp(int status) {
    table.Close();
    if (!existed && QFileInfo(out).size() == 0) QFile::remove(out);
    return status;
  }
};

// What an earlier, interrupted run of the same command has left: its rows count as done. A table
// that is not this plan's, this shard's, or in this program's own lines is left as it is.
int ReadDoneRows(const Options& o, const PlanRuns& planRuns, SweepFiles& f) {
  const QString& out = f.out;
  if (!f.table.Regular() || QFileInfo(out).size() == 0) return 0;
  QString why;
  if (!ReadTable(out, f.done, &why)) return Usage(why.toStdString() + "; it is left as it is");
  if (f.done.beforeDrift || f.done.beforeVerdict) {
    return Usage(Shown(out) + " was written by an earlier version, " +
                 (f.done.beforeDrift ? "without the drift's columns" : "with the columns of the rule before the verdict") +
                 ": it is left as it is; give another file (--merge can carry its rows into a new table)");
  }
  if (!f.done.ownFormat) {
    return Usage(Shown(out) + " was written back by another program (its lines are not as this program writes them): "
                 "it is left as it is; give another file (--merge can carry its rows into a new table)");
  }
  why.clear();
  const std::optional<Plan> recorded = RecordedPlan(out, &why);
  if (!why.isEmpty()) return Usage(why.toStdString() + "; the table is left as it is");
  std::string error;
  if (recorded && !(*recorded == o.plan)) error = "it was made by another plan (see " + Shown(formats::SidecarPath(out)) + ")";
  if (error.empty()) error = CheckAgainstPlan(planRuns, f.done.rows);
  for (const Row& row : f.done.rows) {
    if (error.empty() && (row.job.run - 1) % o.shardCount != o.shardIndex - 1) {
      error = "run " + std::to_string(row.job.run) + " belongs to another shard";
    }
  }
  if (!error.empty()) return Usage(Shown(out) + " is not a table of this sweep: " + error + "; it is left as it is");
  return 0;
}

// The blocks, when asked for: those of the runs done kept, each new run's put in before its row. A
// blocks table that is not this plan's, or does not hold the whole window of each run done, is
// another sweep's or cannot be trusted: it is left as it is, as the table would be.
int ReadDoneBlocks(const Plan& plan, const PlanRuns& planRuns, SweepFiles& f) {
  if (!f.withBlocks) return 0;
  if (!f.table.Regular()) return f.GiveUp(Usage("--blocks needs a table that is a file: " + Shown(f.out) + " is not one"));
  if (const std::string why = ReadRunBlocks(f.blocksFile, plan, planRuns, f.done.rows, true, f.earlier); !why.empty()) {
    return f.GiveUp(Usage(why + "; the tables are left as they are"));
  }
  return 0;
}

// The tables' records written, the table cut to its whole rows done (a fresh one given its header),
// the blocks table written with the blocks of the runs done and opened to take the new runs'.
int StartTables(SweepFiles& f, const QJsonObject& provenance) {
  QString error;
  if (!formats::WriteSidecar(f.out, provenance, &error)) return f.GiveUp(WriteFailed(error));
  const bool fresh = f.done.rows.empty();
  if (!f.table.CutTo(fresh ? 0 : f.done.wholeBytes, &error) || (fresh && !f.table.Append(QByteArray(kHeader) + '\n', &error))) {
    return f.GiveUp(WriteFailed(error));
  }
  if (f.withBlocks && (!WriteWholeFile(f.blocksFile, BlocksText(f.earlier), &error) ||
                       !formats::WriteSidecar(f.blocksFile, BlocksRecord(provenance, f.out), &error) ||
                       !f.blocks.Open(f.blocksFile, &error, StreamFile::Start::AsItIs) ||
                       !f.blocks.CutTo(QFileInfo(f.blocksFile).size(), &error))) {
    return f.GiveUp(WriteFailed(error));
  }
  return 0;
}

// Rows are appended as runs finish; a device or a FIFO takes them in plan order instead, since it
// cannot be rewritten at the end. A row that cannot be written stops the runs not begun.
class RowWriter {
 public:
  RowWriter(SweepFiles& f, PlanRunner& runner, const std::vector<int64_t>& todo) : f_(f), runner_(runner), order_(todo) {
    const std::vector<Row>& rows = f.done.rows;
    lastWritten_ = rows.empty() ? 0 : rows.back().job.run;
    for (std::size_t k = 1; k < rows.size(); ++k) inPlanOrder_ = inPlanOrder_ && rows[k - 1].job.run < rows[k].job.run;
  }

  // A row received. One without its whole series is not in the table, so that running the command
  // again makes it; a device or a FIFO, which takes the rows in plan order, is not kept waiting for it.
  void Take(Row&& row) {
    if (!row.seriesWhole) {
      if (!f_.table.Regular()) {
        order_.erase(std::remove(order_.begin() + static_cast<std::ptrdiff_t>(nextInOrder_), order_.end(), row.job.run), order_.end());
        AppendWhoseTurnHasCome();
      }
      return;
    }
    if (f_.table.Regular()) {
      Append(row);
    } else {
      waiting_.emplace(row.job.run, row);
      AppendWhoseTurnHasCome();
    }
    f_.done.rows.push_back(std::move(row));
  }

  // What was appended, on the disk, at most once in kSyncEvery. How long the next wait may be.
  std::chrono::milliseconds Synced(bool received) {
    unsynced_ = unsynced_ || received;
    if (unsynced_ && !failed_ && Clock::now() - lastSync_ >= kSyncEvery) {
      QString error;
      if ((f_.withBlocks && !f_.blocks.Sync(&error)) || !f_.table.Sync(&error)) Fail(error);
      lastSync_ = Clock::now();
      unsynced_ = false;
    }
    // Bounded waits: a row that waits to be synced is synced within kSyncEvery.
    const auto untilSync = std::chrono::duration_cast<std::chrono::milliseconds>(lastSync_ + kSyncEvery - Clock::now());
    return unsynced_ ? std::max(untilSync, std::chrono::milliseconds(0)) : std::chrono::milliseconds(1000);
  }

  bool Failed() const { return failed_; }
  bool InPlanOrder() const { return inPlanOrder_; }

 private:
  void Append(const Row& row) {
    if (failed_) return;
    QString error;
    if ((f_.withBlocks && !f_.blocks.Append(BlockLines(row), &error)) ||
        !f_.table.Append(QByteArray::fromStdString(FormatRow(row)), &error)) {
      Fail(error);
      return;
    }
    inPlanOrder_ = inPlanOrder_ && row.job.run > lastWritten_;
    lastWritten_ = row.job.run;
  }
  // The waiting rows that come next in plan order.
  void AppendWhoseTurnHasCome() {
    for (auto at = waiting_.begin(); at != waiting_.end() && nextInOrder_ < order_.size() && at->first == order_[nextInOrder_];
         at = waiting_.erase(at)) {
      Append(at->second);
      ++nextInOrder_;
    }
  }
  void Fail(const QString& error) {
    Say(error);
    failed_ = true;
    runner_.Stop();  // the table takes no more rows: the runs not begun are not run
  }

  SweepFiles& f_;
  PlanRunner& runner_;
  std::vector<int64_t> order_;  // the runs a device or a FIFO still waits for, in plan order
  std::map<int64_t, Row> waiting_;  // rows that wait for an earlier run (device or FIFO only)
  std::size_t nextInOrder_ = 0;
  int64_t lastWritten_ = 0;
  bool inPlanOrder_ = true;
  bool failed_ = false;
  bool unsynced_ = false;
  Clock::time_point lastSync_ = Clock::now();
};

// The runs to do, each row written as it comes, the progress shown. 1 where a series or a row failed.
int RunAndWrite(PlanRunner& runner, RowWriter& writer, tools::ProgressBar& bar, int64_t doneBefore, int64_t mine) {
  int status = 0;
  std::size_t received = 0;
  std::chrono::milliseconds wait(1000);
  for (bool more = true; more;) {
    std::vector<Row> batch;
    std::vector<QString> problems;
    more = runner.Collect(batch, problems, wait);
    for (const QString& p : problems) Say(p);
    if (!problems.empty()) status = 1;  // a series that failed: its run is not done
    received += batch.size();
    for (Row& row : batch) writer.Take(std::move(row));
    wait = writer.Synced(!batch.empty());
    const int64_t doneNow = doneBefore + static_cast<int64_t>(received);
    bar.Show(doneNow, mine, std::to_string(doneNow) + "/" + std::to_string(mine) + " runs");
  }
  return writer.Failed() ? 1 : status;
}

// At the end the rows stand in plan order (a table written in that order already is only synced), the
// blocks too, with the runs done before, and how they were made beside them; then the summary.
int FinishTables(const Options& o, SweepFiles& f, const RowWriter& writer, const QJsonObject& provenance) {
  QString error;
  if (f.table.Regular() && !writer.InPlanOrder()) {
    if (!WriteWholeFile(f.out, TableText(f.done.rows), &error)) return WriteFailed(error);
  } else if (!f.table.Sync(&error)) {
    return WriteFailed(error);
  }
  if (f.withBlocks) {
    for (const Row& row : f.done.rows) {
      if (!row.blocks.empty()) f.earlier[row.job.run] = LinesOf(row);
    }
    f.blocks.Close();
    if (!WriteWholeFile(f.blocksFile, BlocksText(f.earlier), &error) ||
        !formats::WriteSidecar(f.blocksFile, BlocksRecord(provenance, f.out), &error)) {
      return WriteFailed(error);
    }
  }
  return WriteSummary(o.summary, f.done.rows, provenance, f.out);
}

}  // namespace

int Sweep(const Options& o, const PlanRuns& planRuns, const std::vector<std::string>& argv) {
  const Plan& plan = o.plan;
  const int64_t runs = static_cast<int64_t>(planRuns.Count());
  if (!o.seriesDir.empty()) {
    if (const std::string error = PrepareSeriesFolder(o.seriesDir); !error.empty()) return Usage(error);
  }

  SweepFiles f;
  f.out = QString::fromStdString(o.out);
  f.existed = QFileInfo::exists(f.out);
  f.withBlocks = plan.blocks > 0;
  f.blocksFile = QString::fromStdString(BlocksPath(o.out));
  if (const int status = OpenLocked(f.out, f.table); status != 0) return status;
  if (const int status = ReadDoneRows(o, planRuns, f); status != 0) return status;
  if (const int status = ReadDoneBlocks(plan, planRuns, f); status != 0) return status;

  std::vector<bool> finished(static_cast<std::size_t>(runs) + 1);
  for (const Row& row : f.done.rows) finished[static_cast<std::size_t>(row.job.run)] = true;
  std::vector<int64_t> todo;  // this shard's runs that are not done, in plan order
  int64_t mine = 0;
  for (int64_t r = o.shardIndex; r <= runs; r += o.shardCount) {
    ++mine;
    if (!finished[static_cast<std::size_t>(r)]) todo.push_back(r);
  }

  QJsonObject provenance = SweepRecord(argv, plan, planRuns);
  provenance.insert("shard", QStringLiteral("%1/%2").arg(o.shardIndex).arg(o.shardCount));
  if (const int status = StartTables(f, provenance); status != 0) return status;

  PlanRunner::SeriesPath seriesPath;
  if (!o.seriesDir.empty()) {
    seriesPath = [folder = QDir(QString::fromStdString(o.seriesDir))](int64_t run) {
      return folder.filePath(QStringLiteral("run-%1.csv").arg(run));
    };
  }
  const ProcessorShare share = ShareProcessors(ProcessorsGiven(), o.jobs, o.threads, todo.size());
  if (!share.lowered.empty()) std::fprintf(stderr, "veltrane-sweep: %s\n", share.lowered.c_str());
  PlanRunner runner(planRuns, todo, share, seriesPath, provenance);
  RowWriter writer(f, runner, todo);
  // The pace counts this sweep's runs only: those done before it took no time of its own.
  const int64_t doneBefore = mine - static_cast<int64_t>(todo.size());
  tools::ProgressBar bar(std::chrono::milliseconds(0), doneBefore, kProgram);
  const int status = RunAndWrite(runner, writer, bar, doneBefore, mine);
  if (writer.Failed()) return status;
  if (const int finishing = FinishTables(o, f, writer, provenance); finishing != 0) return finishing;
  return status;
}


}  // namespace veltrane::sweep
