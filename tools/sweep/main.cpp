// veltrane-sweep: runs the cross product of parameter lists on every core, one table row per run,
// each row durable shortly after its run has finished; resumes an interrupted sweep; runs a shard of
// it; merges shards.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QString>

#include <sys/file.h>
#include <sys/stat.h>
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

#include "arguments.h"
#include "failure.h"
#include "file_writer.h"
#include "progress.h"
#include "formats/record.h"
#include "formats/numbers.h"
#include "output_files.h"
#include "formats/series_file.h"
#include "runs/sweep_plan.h"
#include "runs/run_setup.h"
#include "runs/sweep_run.h"
#include "runs/summary.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace {

using namespace veltrane;
using namespace veltrane::sweep;
using Clock = std::chrono::steady_clock;

// A finished row reaches the disk within this time (and at the end): syncing each row alone would
// make a sweep of many short runs wait on the disk.
constexpr auto kSyncEvery = std::chrono::milliseconds(100);

constexpr char kUsageText[] = R"(Usage: veltrane-sweep [options]
       veltrane-sweep --merge OUT.csv PART.csv...

Runs every combination of the parameter lists (the cross product, in the order free, flux, diameter,
step, distribution, seed, the last varying fastest) for the same number of cycles, on every core, and
writes one row per run. Each row is written to the file as soon as its run has finished and reaches the
disk within 0.1 s; at the end the rows stand in plan order. Run the same command again after an
interruption and only the missing runs are run. While a sweep writes its table, the table is locked: a
second sweep on it is refused.

Lists (comma-separated; texts as typed into the window's boxes, decimals with ".", corrected the same way):
  --free LIST           free granules (default 10000)
  --flux LIST           flux granules (default 500)
  --diameter LIST       diameters (default 0.01)
  --step LIST           steps (default 0.005)
  --distribution LIST   initial layouts, 1 to 4 (default 1)
  --seeds LIST          seeds and ranges, e.g. 1..10,42 (default 1)
A plan holds at most 10,000,000 runs (as typed). Distributions 1 and 3 lay out the same whatever the seed:
each of their combinations runs once, with the first seed, and says so. Combinations that are equal once
corrected (flux 700 is corrected to 500), and seeds or distributions listed twice, run once, where they
first come, and say so: the runs are numbered among the distinct ones.
A text that is corrected gives one line on stderr (once for the whole sweep), in the window's words.

Run:
  --cycles N            cycles of every run (default 1000)
  --warmup K            cycles before the measured window (default 0): the measures count only the
                        strikes of the last N - K cycles
  --strict              refuse any correction of the texts (exit 2, nothing run)
  --jobs N              runs at the same time (default: the number of cores); with fewer runs than
                        cores, each run shares the cores left, as long as that is faster
  --shard I/N           run only the runs r with (r - 1) mod N = I - 1, for one of N machines
  --out FILE            the table (default results.csv); a device or a FIFO takes the rows in plan order
  --series-dir DIR      also write each run's time series (as veltrane-batch --series) to DIR/run-R.csv;
                        the folder is made if need be, and must take files before the first run starts
  --summary FILE        also write statistics over the seeds: one row per combination of the other
                        parameters, and for each measure n, mean, sd, se and the 95 % confidence
                        interval of the mean (Student's t, n - 1 degrees of freedom); with n = 1 the
                        spread is empty; with --merge, of the merged table
  --merge OUT PART...   join the tables of the shards of one plan into OUT, in plan order; every run of
                        the plan must stand in exactly one part (other options may follow the parts;
                        after "--" every word is a part)
  --help, --version

%COLUMNS%The table, the summary, their records and the series must be files of their own (however the paths
are spelt): a clash is refused before any run. A run whose series is not written whole (a full disk)
is not done: it gets no row, and the same command makes it again.
Beside the table (and the summary), FILE.json says how it was made: the program, its version, the
command line, the date and the plan as typed (so that shards can be merged and a sweep resumed).
Exit status: 0 done, 1 a file could not be written, 2 a bad command line, a table of another plan, or a
table another sweep is writing.
)";

// The help: the columns from the table's own list, the measures with their formulas from the engine's
// table of them.
std::string Usage() {
  std::string sentence = "Table columns:";
  for (std::size_t c = 0; c < column::kCount; ++c) sentence += std::string(c ? ", " : " ") + kColumns[c];
  sentence += ". collisions counts the whole run, seconds is the run's own time; the measures count the window "
              "after the warm-up:";
  // Wrapped at 104 columns, as the rest of the help.
  std::string columns, line;
  for (std::size_t at = 0; at < sentence.size();) {
    std::size_t end = sentence.find(' ', at);
    if (end == std::string::npos) end = sentence.size();
    const std::string word = sentence.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > 104) {
      columns += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  columns += line + "\n";
  for (const MeasureInfo& m : kMeasures) {
    columns += "  " + std::string(m.name) + std::string(28 - std::string(m.name).size(), ' ') + m.formula + "\n";
  }
  columns += "A rate without measured cycles (or, per flux granule, without flux granules) is empty.\n";
  std::string text = kUsageText;
  text.replace(text.find("%COLUMNS%"), 9, columns);
  return text;
}

struct Options {
  Plan plan;
  int32_t jobs = static_cast<int32_t>(std::max(1U, std::thread::hardware_concurrency()));
  int32_t shardIndex = 1, shardCount = 1;
  std::string out = "results.csv";
  std::string seriesDir;
  std::string summary;
  bool strict = false;
  bool merging = false;
  std::vector<std::string> merge;  // OUT then the parts
};

constexpr char kProgram[] = "veltrane-sweep";
int Usage(const std::string& error) { return tools::Fail(kProgram, tools::kRefused, error); }
int WriteFailed(const QString& error) { return tools::Fail(kProgram, tools::kWriteFailed, error); }
void Say(const std::string& text) { tools::Say(kProgram, text); }
void Say(const QString& text) { tools::Say(kProgram, text.toLocal8Bit().toStdString()); }

std::string Shown(const QString& path) { return "\"" + QDir::toNativeSeparators(path).toStdString() + "\""; }

QJsonObject MadeBy(const std::vector<std::string>& argv, const Plan& plan) {
  QJsonObject provenance = formats::Provenance(argv);
  provenance.insert("warmup", static_cast<qint64>(plan.warmup));
  provenance.insert("plan", plan.ToJson());
  return provenance;
}

// The table, the summary and their records: none may land on another's file, nor on a run's series
// or its record in the series folder. A message for the first clash; empty when there is none.
std::string OutputsClash(const std::string& out, const std::string& summary, const std::string& seriesDir, int64_t runs) {
  std::vector<tools::Output> outputs;
  tools::AddWithRecord(outputs, "--out", out);
  tools::AddWithRecord(outputs, "--summary", summary);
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

// The summary of a table's rows, and how it was made, beside it.
int WriteSummary(const std::string& path, const std::vector<Row>& rows, QJsonObject provenance, const QString& table) {
  if (path.empty()) return 0;
  const QString file = QString::fromStdString(path);
  provenance.insert("summary_of", QDir::toNativeSeparators(QFileInfo(table).absoluteFilePath()));
  QString error;
  if (!WriteWholeFile(file, SummaryText(rows), &error) || !formats::WriteSidecar(file, provenance, &error)) {
    return WriteFailed(error);
  }
  return 0;
}

int Merge(const std::vector<std::string>& files, const std::string& summary, const std::vector<std::string>& argv) {
  if (files.size() < 2) return Usage("--merge needs the output file and at least one part");
  std::optional<Plan> plan;
  std::map<int64_t, Row> byRun;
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
    if (plan && !(*own == *plan)) return Usage("the parts are not the shards of one plan: " + Shown(part) + " has another");
    plan = own;
    for (const Row& row : table.rows) {
      const auto [at, fresh] = byRun.emplace(row.job.run, row);
      if (fresh) continue;
      if (Identity(at->second.job) == Identity(row.job)) {
        return Usage("run " + std::to_string(row.job.run) + " stands in more than one part (a part given twice?)");
      }
      return Usage("run " + std::to_string(row.job.run) + " differs between the parts: they are not of one plan");
    }
  }
  if (byRun.empty()) return Usage("the parts hold no runs");
  std::vector<Row> rows;
  for (const auto& [run, row] : byRun) rows.push_back(row);
  if (const std::string error = CheckAgainstPlan(*plan, rows); !error.empty()) {
    return Usage("the parts are not the shards of their plan: " + error);
  }
  const int64_t runs = static_cast<int64_t>(*plan->Runs());
  if (static_cast<int64_t>(rows.size()) != runs) {
    int64_t first = 1;
    while (byRun.count(first)) ++first;
    return Usage(std::to_string(runs - static_cast<int64_t>(rows.size())) + " of the plan's " + std::to_string(runs) +
                 " runs are missing from the parts (the first: run " + std::to_string(first) + ")");
  }
  const QString out = QString::fromStdString(files[0]);
  QString error;
  QJsonArray parts;
  for (std::size_t k = 1; k < files.size(); ++k) parts.append(QString::fromStdString(files[k]));
  QJsonObject provenance = MadeBy(argv, *plan);
  provenance.insert("parts", parts);
  if (!WriteWholeFile(out, TableText(rows), &error) || !formats::WriteSidecar(out, provenance, &error)) {
    return WriteFailed(error);
  }
  std::fprintf(stderr, "veltrane-sweep: merged %zu parts, %lld runs, into %s\n", files.size() - 1,
               static_cast<long long>(runs), files[0].c_str());
  return WriteSummary(summary, rows, provenance, out);
}

// ---- Running ----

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

// Opens the table and, where it is a regular file, locks it against other sweeps for as long as this
// one writes it. The lock is on the file the path names: once it is taken, the path must still name
// that file (a sweep that has just finished replaces its table with the final one), else it is taken
// again. Returns the exit status on failure (2: another sweep has it, 1: it cannot be opened).
int OpenLocked(const QString& path, StreamFile& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString error;
    if (!file.Open(path, &error, StreamFile::Start::AsItIs)) return WriteFailed(error);
    if (!file.Regular()) return 0;
    if (::flock(file.Handle(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        return Usage(Shown(path) + " is being written by another sweep; it is left to that one");
      }
      return WriteFailed(WriteFailure(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat held {}, named {};
    if (::fstat(file.Handle(), &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return 0;
    }
    file.Close();
  }
  return Usage(Shown(path) + " keeps being replaced by another program");
}

int Sweep(const Options& o, const std::vector<std::string>& argv) {
  const Plan& plan = o.plan;
  const int64_t runs = static_cast<int64_t>(*plan.Runs());
  if (!o.seriesDir.empty()) {
    if (const std::string error = PrepareSeriesFolder(o.seriesDir); !error.empty()) return Usage(error);
  }

  const QString out = QString::fromStdString(o.out);
  const bool existed = QFileInfo::exists(out);
  StreamFile table;
  if (const int status = OpenLocked(out, table); status != 0) return status;
  // A file this sweep made, still empty, goes again when the sweep cannot start.
  auto giveUp = [&](int status) {
    table.Close();
    if (!existed && QFileInfo(out).size() == 0) QFile::remove(out);
    return status;
  };

  // What an earlier, interrupted run of the same command has left: its rows count as done.
  TableContents done;
  if (table.Regular() && QFileInfo(out).size() > 0) {
    QString why;
    if (!ReadTable(out, done, &why)) return Usage(why.toStdString() + "; it is left as it is");
    why.clear();
    const std::optional<Plan> recorded = RecordedPlan(out, &why);
    if (!why.isEmpty()) return Usage(why.toStdString() + "; the table is left as it is");
    std::string error;
    if (recorded && !(*recorded == plan)) error = "it was made by another plan (see " + Shown(formats::SidecarPath(out)) + ")";
    if (error.empty()) error = CheckAgainstPlan(plan, done.rows);
    for (const Row& row : done.rows) {
      if (error.empty() && (row.job.run - 1) % o.shardCount != o.shardIndex - 1) {
        error = "run " + std::to_string(row.job.run) + " belongs to another shard";
      }
    }
    if (!error.empty()) return Usage(Shown(out) + " is not a table of this sweep: " + error + "; it is left as it is");
  }
  std::vector<bool> finished(static_cast<std::size_t>(runs) + 1);
  for (const Row& row : done.rows) finished[static_cast<std::size_t>(row.job.run)] = true;
  std::vector<int64_t> todo;  // this shard's runs that are not done, in plan order
  int64_t mine = 0;
  for (int64_t r = o.shardIndex; r <= runs; r += o.shardCount) {
    ++mine;
    if (!finished[static_cast<std::size_t>(r)]) todo.push_back(r);
  }

  QString error;
  QJsonObject provenance = MadeBy(argv, plan);
  provenance.insert("shard", QStringLiteral("%1/%2").arg(o.shardIndex).arg(o.shardCount));
  if (!formats::WriteSidecar(out, provenance, &error)) return giveUp(WriteFailed(error));
  const bool fresh = done.rows.empty();
  if (!table.CutTo(fresh ? 0 : done.wholeBytes, &error) ||
      (fresh && !table.Append(QByteArray(kHeader) + '\n', &error))) {
    return giveUp(WriteFailed(error));
  }

  PlanRunner::SeriesPath seriesPath;
  if (!o.seriesDir.empty()) {
    seriesPath = [folder = QDir(QString::fromStdString(o.seriesDir))](int64_t run) {
      return folder.filePath(QStringLiteral("run-%1.csv").arg(run));
    };
  }
  PlanRunner runner(plan, todo, o.jobs, seriesPath, provenance);

  // Rows are appended as runs finish; a device or a FIFO takes them in plan order instead, since it
  // cannot be rewritten at the end.
  int status = 0;
  bool tableFailed = false;
  bool inPlanOrder = true;
  int64_t lastWritten = done.rows.empty() ? 0 : done.rows.back().job.run;
  for (std::size_t k = 1; k < done.rows.size(); ++k) inPlanOrder = inPlanOrder && done.rows[k - 1].job.run < done.rows[k].job.run;
  std::map<int64_t, Row> waiting;  // rows that wait for an earlier run (device or FIFO only)
  std::size_t nextInOrder = 0;
  std::vector<int64_t> order = todo;  // the runs a device or a FIFO still waits for, in plan order
  auto append = [&](const Row& row) {
    if (tableFailed) return;
    if (!table.Append(QByteArray::fromStdString(FormatRow(row)), &error)) {
      Say(error);
      tableFailed = true;
      status = 1;
      runner.Stop();  // the table takes no more rows: the runs not begun are not run
      return;
    }
    inPlanOrder = inPlanOrder && row.job.run > lastWritten;
    lastWritten = row.job.run;
  };
  tools::ProgressBar bar(std::chrono::milliseconds(0));
  auto showProgress = [&](std::size_t written) {
    const int64_t doneNow = mine - static_cast<int64_t>(todo.size()) + static_cast<int64_t>(written);
    const double left =
        written > 0 ? bar.Seconds() / static_cast<double>(written) * static_cast<double>(mine - doneNow) : 0.0;
    bar.Show(doneNow, mine, std::to_string(doneNow) + "/" + std::to_string(mine) + " runs, about " +
                                std::to_string(static_cast<long long>(left + 0.5)) + " s left");
  };
  std::size_t received = 0;
  auto lastSync = Clock::now();
  bool unsynced = false;
  for (bool more = true; more;) {
    // Bounded waits: a row that waits to be synced is synced within kSyncEvery.
    const auto untilSync = std::chrono::duration_cast<std::chrono::milliseconds>(lastSync + kSyncEvery - Clock::now());
    std::vector<Row> batch;
    std::vector<QString> problems;
    more = runner.Collect(batch, problems, unsynced ? std::max(untilSync, std::chrono::milliseconds(0)) : std::chrono::milliseconds(1000));
    for (const QString& p : problems) Say(p);
    if (!problems.empty()) status = 1;  // a series that failed: its run is not done
    for (Row& row : batch) {
      ++received;
      if (!row.seriesWhole) {
        // Not in the table, so that running the command again makes it; a device or a FIFO, which
        // takes the rows in plan order, is not kept waiting for it.
        if (!table.Regular()) {
          order.erase(std::remove(order.begin() + static_cast<std::ptrdiff_t>(nextInOrder), order.end(), row.job.run), order.end());
          for (auto at = waiting.begin(); at != waiting.end() && nextInOrder < order.size() && at->first == order[nextInOrder];
               at = waiting.erase(at)) {
            append(at->second);
            ++nextInOrder;
          }
        }
        continue;
      }
      if (table.Regular()) {
        append(row);
      } else {
        waiting.emplace(row.job.run, row);
        for (auto at = waiting.begin(); at != waiting.end() && nextInOrder < order.size() && at->first == order[nextInOrder];
             at = waiting.erase(at)) {
          append(at->second);
          ++nextInOrder;
        }
      }
      done.rows.push_back(std::move(row));
    }
    unsynced = unsynced || !batch.empty();
    if (unsynced && !tableFailed && Clock::now() - lastSync >= kSyncEvery) {
      if (!table.Sync(&error)) {
        Say(error);
        tableFailed = true;
        status = 1;
        runner.Stop();
      }
      lastSync = Clock::now();
      unsynced = false;
    }
    showProgress(received);
  }
  if (tableFailed) return status;
  // At the end the rows stand in plan order; a table written in that order already is only synced.
  if (table.Regular() && !inPlanOrder) {
    if (!WriteWholeFile(out, TableText(done.rows), &error)) return WriteFailed(error);
  } else if (!table.Sync(&error)) {
    return WriteFailed(error);
  }
  if (const int written = WriteSummary(o.summary, done.rows, provenance, out); written != 0) return written;
  return status;
}

int ParseSweepOptions(const std::vector<std::string>& args, Options& o, tools::Arguments& cli) {
  auto texts = [](const char* option, std::vector<std::string>* out) {
    return [option, out](const std::string& v) { return ParseTexts(option, v, *out); };
  };
  cli.Value({"--free"}, texts("--free", &o.plan.free));
  cli.Value({"--flux"}, texts("--flux", &o.plan.flux));
  cli.Value({"--diameter"}, texts("--diameter", &o.plan.diameter));
  cli.Value({"--step"}, texts("--step", &o.plan.step));
  cli.Value({"--distribution"}, [&](const std::string& v) { return ParseDistributions(v, o.plan.distribution); });
  cli.Value({"--seeds"}, [&](const std::string& v) { return o.plan.seeds.Parse(v); });
  cli.Value({"--cycles"}, tools::WholeNumber("--cycles", &o.plan.cycles, 0, INT64_MAX));
  cli.Value({"--warmup"}, tools::WholeNumber("--warmup", &o.plan.warmup, 0, INT64_MAX));
  cli.Flag({"--strict"}, &o.strict);
  cli.Value({"--summary"}, tools::NonEmpty("--summary", &o.summary, "a file name"));
  cli.Value({"--jobs"}, tools::WholeNumber("--jobs", &o.jobs, 1, 1024));
  cli.Value({"--shard"}, [&](const std::string& v) -> std::string {
    const std::size_t slash = v.find('/');
    if (slash == std::string::npos || !formats::ParseWhole(v.substr(0, slash), o.shardIndex) ||
        !formats::ParseWhole(v.substr(slash + 1), o.shardCount) || o.shardCount < 1 || o.shardIndex < 1 ||
        o.shardIndex > o.shardCount) {
      return "--shard takes I/N with 1 <= I <= N, not \"" + v + "\"";
    }
    return {};
  });
  cli.Value({"--out"}, tools::NonEmpty("--out", &o.out, "a file name"));
  cli.Value({"--series-dir"}, tools::NonEmpty("--series-dir", &o.seriesDir, "a folder"));
  cli.Rest("--merge", &o.merge, &o.merging);
  if (std::string error = cli.Parse(args); !error.empty()) return Usage(error);
  if (cli.help || cli.version) return 0;
  if (o.merging) {
    if (!o.merge.empty()) {
      if (std::string clash = OutputsClash(o.merge.front(), o.summary, {}, 0); !clash.empty()) return Usage(clash);
    }
    return 0;
  }
  if (!o.plan.TypedRuns()) return Usage("the plan has more than " + formats::Grouped(kMostRuns) + " runs");
  if (o.plan.warmup > o.plan.cycles) {
    return Usage("--warmup " + std::to_string(o.plan.warmup) + " is more than the " + std::to_string(o.plan.cycles) +
                 " cycles of a run");
  }
  if (std::string clash = OutputsClash(o.out, o.summary, o.seriesDir, static_cast<int64_t>(*o.plan.Runs())); !clash.empty()) {
    return Usage(clash);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> all(argv, argv + argc);
  Options o;
  tools::Arguments cli;
  if (const int status = ParseSweepOptions({all.begin() + 1, all.end()}, o, cli); status != 0) return status;
  if (tools::AnswerHelpOrVersion(cli, "veltrane-sweep", Usage().c_str())) return 0;
  if (o.merging) return Merge(o.merge, o.summary, all);
  // No silent corrections: each one is said once; --strict refuses them.
  const std::vector<std::string> corrections = Corrections(o.plan);
  for (const std::string& c : corrections) Say(c);
  if (o.strict && !corrections.empty()) {
    return Usage("--strict: " + runs::StrictRefusal(corrections));
  }
  const PlanRuns planRuns(o.plan);
  for (const std::string& m : planRuns.Merged()) Say(m);
  if (o.plan.RunsSomeLayoutOnce()) {
    std::fprintf(stderr,
                 "veltrane-sweep: distributions 1 and 3 lay out the same whatever the seed: each of their "
                 "combinations runs once, with seed %llu\n",
                 static_cast<unsigned long long>(o.plan.seeds.At(0)));
  }
  return Sweep(o, all);
}
