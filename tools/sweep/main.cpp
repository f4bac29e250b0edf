// veltrane-sweep: runs the cross product of parameter lists on every core, one table row per run,
// each row durable as soon as its run has finished; resumes an interrupted sweep; runs a shard of it;
// merges shards.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "file_writer.h"
#include "run_output.h"
#include "sweep_plan.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace {

using namespace veltrane;
using namespace veltrane::sweep;
using Clock = std::chrono::steady_clock;

constexpr char kUsage[] = R"(Usage: veltrane-sweep [options]
       veltrane-sweep --merge OUT.csv PART.csv...

Runs every combination of the parameter lists (the cross product, in the order free, flux, diameter,
step, distribution, seed, the last varying fastest) for the same number of cycles, on every core, and
writes one row per run. Each row is written to the file as soon as its run has finished; at the end the
rows stand in plan order. Run the same command again after an interruption and only the missing runs
are run.

Lists (comma-separated; texts as typed into the window's boxes, decimals with ".", corrected the same way):
  --free LIST           free granules (default 10000)
  --flux LIST           flux granules (default 500)
  --diameter LIST       diameters (default 0.01)
  --step LIST           steps (default 0.005)
  --distribution LIST   initial layouts, 1 to 4 (default 1)
  --seeds LIST          seeds and ranges, e.g. 1..10,42 (default 1)

Run:
  --cycles N            cycles of every run (default 1000)
  --jobs N              runs at the same time (default: the number of cores)
  --shard I/N           run only the runs r with (r - 1) mod N = I - 1, for one of N machines
  --out FILE            the table (default results.csv)
  --series-dir DIR      also write each run's time series (as veltrane-batch --series) to DIR/run-R.csv
  --merge OUT PART...   join the tables of the shards of one plan into OUT, in plan order
  --help, --version

Table columns: run, free, flux, diameter, step, total, distribution, seed, cycles, collisions,
strikes_per_1000_cycles, seconds (the run's own time).
Exit status: 0 done, 1 a file could not be written, 2 a bad command line or a table of another plan.
)";

struct Options {
  Plan plan;
  int jobs = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  int shardIndex = 1, shardCount = 1;
  std::string out = "results.csv";
  std::string seriesDir;
  std::vector<std::string> merge;  // OUT then the parts
};


int Usage(const std::string& error) {
  std::fprintf(stderr, "veltrane-sweep: %s\n", error.c_str());
  return 2;
}


// Reads a table: its rows, and whether its last line was cut short (a row being written when the
// sweep was interrupted). Returns a message when it is not a table of this program.
std::string ReadTable(const QString& path, std::vector<Row>& rows, qint64& wholeBytes) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "cannot read \"" + path.toStdString() + "\": " + f.errorString().toStdString();
  const QByteArray all = f.readAll();
  const qsizetype end = all.lastIndexOf('\n') + 1;  // a last line without its newline was cut short
  wholeBytes = end;
  const QList<QByteArray> lines = all.left(end).split('\n');
  if (lines.isEmpty() || lines[0] != kHeader) return "\"" + path.toStdString() + "\" is not a sweep table (its header differs)";
  for (qsizetype k = 1; k < lines.size(); ++k) {
    if (lines[k].isEmpty()) continue;
    std::optional<Row> row = ParseRow(lines[k].toStdString());
    if (!row) return "\"" + path.toStdString() + "\" line " + std::to_string(k + 1) + " is not a row of a sweep table";
    rows.push_back(*row);
  }
  return {};
}

QByteArray TableText(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.job.run < b.job.run; });
  QByteArray text = QByteArray(kHeader) + '\n';
  for (const Row& row : rows) text += QByteArray::fromStdString(FormatRow(row));
  return text;
}

// ---- Merging shards ----

int Merge(const std::vector<std::string>& files) {
  if (files.size() < 2) return Usage("--merge needs the output file and at least one part");
  std::map<int64_t, Row> byRun;
  for (std::size_t k = 1; k < files.size(); ++k) {
    std::vector<Row> rows;
    qint64 whole = 0;
    if (const std::string error = ReadTable(QString::fromStdString(files[k]), rows, whole); !error.empty()) return Usage(error);
    for (const Row& row : rows) {
      const auto [at, fresh] = byRun.emplace(row.job.run, row);
      if (fresh) continue;
      if (FormatRow(at->second) == FormatRow(row) || Identity(at->second.job) == Identity(row.job)) {
        return Usage("run " + std::to_string(row.job.run) + " stands in more than one part (a part given twice?)");
      }
      return Usage("run " + std::to_string(row.job.run) + " differs between the parts: they are not of one plan");
    }
  }
  // One plan: its lists are the values in order of first appearance, and every run r is the r-th
  // combination of them, the seed varying fastest; every run is there.
  const int64_t last = byRun.rbegin()->first;
  if (static_cast<int64_t>(byRun.size()) != last) {
    return Usage(std::to_string(last - static_cast<int64_t>(byRun.size())) + " of the plan's " + std::to_string(last) +
                 " runs are missing from the parts");
  }
  Plan plan;
  auto collect = [&](auto field, auto& list) {
    list.clear();
    for (const auto& [run, row] : byRun) {
      const auto value = field(row.job);
      if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
    }
  };
  collect([](const RunSpec& s) { return s.free; }, plan.free);
  collect([](const RunSpec& s) { return s.flux; }, plan.flux);
  collect([](const RunSpec& s) { return s.diameter; }, plan.diameter);
  collect([](const RunSpec& s) { return s.step; }, plan.step);
  collect([](const RunSpec& s) { return s.distribution; }, plan.distribution);
  collect([](const RunSpec& s) { return s.seed; }, plan.seeds);
  plan.cycles = byRun.begin()->second.job.cycles;
  std::vector<Row> rows;
  for (const auto& [run, row] : byRun) rows.push_back(row);
  if (plan.Runs() != last || !CheckAgainstPlan(plan, rows).empty()) {
    return Usage("the parts are not the shards of one plan (their runs do not form one cross product)");
  }
  QString error;
  if (!WriteWholeFile(QString::fromStdString(files[0]), TableText(rows), &error)) {
    std::fprintf(stderr, "veltrane-sweep: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  std::fprintf(stderr, "veltrane-sweep: merged %zu parts, %lld runs, into %s\n", files.size() - 1,
               static_cast<long long>(last), files[0].c_str());
  return 0;
}

// ---- Running ----

Row RunOne(const RunSpec& job, Simulation& sim, const std::string& seriesDir, QString& seriesError) {
  ParameterTexts texts{job.free, job.flux, job.diameter, job.step, ""};
  const Parameters p = ValidateParameterTexts(texts, ".", ",");
  sim.Layout({p, DistributionNumbered(job.distribution).value_or(Distribution::Uniform), job.seed});
  sim.Start(0.0);
  tools::SeriesFile series;
  if (!seriesDir.empty()) {
    series.Open(QDir(QString::fromStdString(seriesDir)).filePath(QStringLiteral("run-%1.csv").arg(job.run)), &seriesError);
  }
  const auto begin = Clock::now();
  for (int64_t done = 1; done <= job.cycles; ++done) {
    sim.RunCycle();
    if (series.Writing() && (done % 100 == 0 || done == job.cycles)) {
      series.Row(sim.Cycles, sim.Collisions, std::chrono::duration<double>(Clock::now() - begin).count(), &seriesError);
    }
  }
  sim.Stop();
  return {job, sim.Collisions, std::chrono::duration<double>(Clock::now() - begin).count()};
}

class ProgressBar {
 public:
  ProgressBar(int64_t total, int64_t done) : total_(total), doneAtStart_(done), on_(isatty(STDERR_FILENO) == 1) {}
  void Show(int64_t done) {
    if (!on_ || total_ == 0) return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    const int64_t fresh = done - doneAtStart_;
    const double left = fresh > 0 ? elapsed / static_cast<double>(fresh) * static_cast<double>(total_ - done) : 0.0;
    const int filled = static_cast<int>(done * 30 / total_);
    std::fprintf(stderr, "\r[%.*s%*s] %lld/%lld runs, about %.0f s left ", filled, "##############################",
                 30 - filled, "", static_cast<long long>(done), static_cast<long long>(total_), left);
    shown_ = true;
  }
  ~ProgressBar() {
    if (shown_) std::fprintf(stderr, "\r%*s\r", 79, "");
  }

 private:
  int64_t total_, doneAtStart_;
  bool on_, shown_ = false;
  Clock::time_point start_ = Clock::now();
};

int Sweep(const Options& o) {
  const Plan& plan = o.plan;
  std::vector<int64_t> mine;  // this shard's runs
  for (int64_t r = 1; r <= plan.Runs(); ++r) {
    if ((r - 1) % o.shardCount == o.shardIndex - 1) mine.push_back(r);
  }

  // What an earlier, interrupted run of the same command has left: its rows count as done.
  const QString out = QString::fromStdString(o.out);
  std::vector<Row> done;
  qint64 wholeBytes = 0;
  if (QFileInfo(out).isFile() && QFileInfo(out).size() > 0) {
    if (const std::string error = ReadTable(out, done, wholeBytes); !error.empty()) {
      return Usage(error + "; it is left as it is");
    }
    std::string error = CheckAgainstPlan(plan, done);
    for (const Row& row : done) {
      if (error.empty() && (row.job.run - 1) % o.shardCount != o.shardIndex - 1) {
        error = "run " + std::to_string(row.job.run) + " belongs to another shard";
      }
    }
    if (!error.empty()) return Usage("\"" + o.out + "\" is not a table of this sweep: " + error + "; it is left as it is");
  }
  std::set<int64_t> finished;
  for (const Row& row : done) finished.insert(row.job.run);
  std::vector<int64_t> todo;
  for (const int64_t r : mine) {
    if (!finished.count(r)) todo.push_back(r);
  }

  // Rows are appended as runs finish and made durable at once (an interruption loses only the runs
  // in flight); at the end the table is rewritten whole in plan order.
  QFile table(out);
  const bool fresh = done.empty();
  if (!table.open(fresh ? QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered
                        : QIODevice::ReadWrite | QIODevice::Unbuffered) ||
      (!fresh && !table.resize(wholeBytes)) || (!fresh && !table.seek(wholeBytes)) ||
      (fresh && table.write(QByteArray(kHeader) + '\n') < 0)) {
    std::fprintf(stderr, "veltrane-sweep: %s\n", WriteFailure(out, table.errorString()).toLocal8Bit().constData());
    return 1;
  }
  if (!o.seriesDir.empty()) QDir().mkpath(QString::fromStdString(o.seriesDir));

  std::mutex mutex;
  std::condition_variable ready;
  std::vector<Row> results;
  std::vector<QString> problems;
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const int jobs = std::max(1, std::min<int>(o.jobs, static_cast<int>(std::max<std::size_t>(todo.size(), 1))));
  for (int j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      auto sim = std::make_unique<Simulation>();
      for (std::size_t k; (k = next.fetch_add(1)) < todo.size();) {
        QString seriesError;
        Row row = RunOne(SpecOf(plan, todo[k]), *sim, o.seriesDir, seriesError);
        std::lock_guard lock(mutex);
        results.push_back(std::move(row));
        if (!seriesError.isEmpty()) problems.push_back(seriesError);
        ready.notify_one();
      }
    });
  }
  int status = 0;
  ProgressBar bar(static_cast<int64_t>(mine.size()), static_cast<int64_t>(mine.size() - todo.size()));
  std::size_t written = 0;
  while (written < todo.size()) {
    std::vector<Row> batch;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return !results.empty(); });
      batch.swap(results);
      for (const QString& p : problems) std::fprintf(stderr, "veltrane-sweep: %s\n", p.toLocal8Bit().constData());
      if (!problems.empty()) status = 1;
      problems.clear();
    }
    for (Row& row : batch) {
      const QByteArray line = QByteArray::fromStdString(FormatRow(row));
      if (status == 0 && (table.write(line) != line.size() || ::fdatasync(table.handle()) != 0)) {
        std::fprintf(stderr, "veltrane-sweep: %s\n", WriteFailure(out, table.errorString()).toLocal8Bit().constData());
        status = 1;
      }
      done.push_back(std::move(row));
      ++written;
    }
    bar.Show(static_cast<int64_t>(mine.size() - todo.size() + written));
  }
  for (std::thread& w : workers) w.join();
  table.close();
  if (status != 0) return status;
  QString error;
  if (!WriteWholeFile(out, TableText(done), &error)) {
    std::fprintf(stderr, "veltrane-sweep: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& flag = args[k];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (flag == "--version") {
      std::printf("veltrane-sweep %s\n", VELTRANE_VERSION);
      return 0;
    }
    if (flag == "--merge") {
      o.merge.assign(args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
      return Merge(o.merge);
    }
    if (k + 1 >= args.size()) {
      if (flag.rfind("--", 0) == 0) return Usage(flag + " needs a value (see --help)");
      return Usage("unknown argument \"" + flag + "\" (see --help)");
    }
    const std::string& value = args[++k];
    std::string error;
    if (flag == "--free") {
      error = ParseTexts(flag, value, o.plan.free);
    } else if (flag == "--flux") {
      error = ParseTexts(flag, value, o.plan.flux);
    } else if (flag == "--diameter") {
      error = ParseTexts(flag, value, o.plan.diameter);
    } else if (flag == "--step") {
      error = ParseTexts(flag, value, o.plan.step);
    } else if (flag == "--distribution") {
      error = ParseDistributions(value, o.plan.distribution);
    } else if (flag == "--seeds") {
      error = ParseSeeds(value, o.plan.seeds);
    } else if (flag == "--cycles") {
      if (!tools::ParseWhole(value, o.plan.cycles)) error = "--cycles takes a whole number, not \"" + value + "\"";
    } else if (flag == "--jobs") {
      if (!tools::ParseWhole(value, o.jobs) || o.jobs < 1) error = "--jobs takes a whole number from 1, not \"" + value + "\"";
    } else if (flag == "--shard") {
      const std::size_t slash = value.find('/');
      if (slash == std::string::npos || !tools::ParseWhole(value.substr(0, slash), o.shardIndex) ||
          !tools::ParseWhole(value.substr(slash + 1), o.shardCount) || o.shardCount < 1 || o.shardIndex < 1 ||
          o.shardIndex > o.shardCount) {
        error = "--shard takes I/N with 1 <= I <= N, not \"" + value + "\"";
      }
    } else if (flag == "--out") {
      o.out = value;
      if (value.empty()) error = "--out needs a file name";
    } else if (flag == "--series-dir") {
      o.seriesDir = value;
      if (value.empty()) error = "--series-dir needs a folder";
    } else {
      error = "unknown option \"" + flag + "\" (see --help)";
    }
    if (!error.empty()) return Usage(error);
  }
  if (o.plan.Runs() > 10000000) return Usage("the plan has more than ten million runs");
  return Sweep(o);
}
