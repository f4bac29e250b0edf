// veltrane-sweep from outside: its rows against single batch runs, the same table whatever --jobs, a
// sweep killed in the middle and run again, shards merged into the whole, and the refusals.

#include <gtest/gtest.h>

#include <signal.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <functional>
#include <set>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.h"
#include "run_tool.h"
#include "small_disk.h"

namespace veltrane {
namespace {

using testing::ReadAll;

using Result = testing::ToolRun;

Result Shell(const std::string& command) { return testing::RunCommand(command); }

Result Sweep(const std::string& args) { return Shell(std::string(VELTRANE_SWEEP_PATH) + " " + args); }

// The sweep started without a shell, for argument lists longer than a shell command may be.
Result SweepArgs(const std::vector<std::string>& args) {
  int err[2];
  if (::pipe(err) != 0) return {-1, "", "pipe failed"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(err[1], STDERR_FILENO);
    ::close(err[0]);
    std::vector<char*> argv{const_cast<char*>(VELTRANE_SWEEP_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VELTRANE_SWEEP_PATH, argv.data());
    ::_exit(127);
  }
  ::close(err[1]);
  Result r{-1, "", ""};
  char buf[4096];
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<std::size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The sweep started in the background; its process id.
long long InBackground(const std::string& args) {
  FILE* shell = ::popen((std::string(VELTRANE_SWEEP_PATH) + " " + args + " >/dev/null 2>&1 & echo $!").c_str(), "r");
  long long pid = 0;
  if (shell == nullptr || std::fscanf(shell, "%lld", &pid) != 1) pid = 0;
  if (shell) ::pclose(shell);
  return pid;
}

// Waits until the condition holds or two minutes have passed; whether it holds.
template <class Condition>
bool Within2Minutes(Condition holds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!holds() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return holds();
}

// A list of n entries, "1,1,...,1" or "2,2,...,2".
std::string Repeated(const char* entry, std::size_t n) {
  std::string list;
  for (std::size_t k = 0; k < n; ++k) list += (k ? "," : "") + std::string(entry);
  return list;
}
std::string Ones(std::size_t n) { return Repeated("1", n); }
std::string Twos(std::size_t n) { return Repeated("2", n); }

// A table without its column "seconds" (the run's own time), line by line.
std::vector<std::string> WithoutSeconds(const QString& file) {
  std::vector<std::string> lines;
  for (const QByteArray& line : ReadAll(file).split('\n')) {
    if (line.isEmpty()) continue;
    QList<QByteArray> fields = line.split(',');
    if (fields.size() > 11) fields.removeAt(11);
    lines.push_back(fields.join(',').toStdString());
  }
  return lines;
}

constexpr char kBlocksHeader[] =
    "run,free,flux,diameter,step,total,distribution,seed,cycles,warmup,block,first_cycle,last_cycle,strikes,"
    "strikes_per_1000_cycles,strikes_per_flux_per_cycle,flux_heading,repeat_strikes";

constexpr char kPlan[] = "--free 1000,2000 --flux 100,250 --diameter 0.01,0.02 --distribution 2,4 --seeds 1..2 --cycles 150";

TEST(Sweep, RowsAreThoseOfSingleBatchRunsInPlanOrder) {
  QTemporaryDir dir;
  const QString out = dir.filePath("r.csv");
  const Result r = Sweep(std::string(kPlan) + " --jobs 2 --out " + out.toStdString());
  ASSERT_EQ(r.status, 0) << r.err;
  const QList<QByteArray> lines = ReadAll(out).split('\n');
  ASSERT_EQ(lines[0], "run,free,flux,diameter,step,total,distribution,seed,cycles,collisions,strikes_per_1000_cycles,seconds,"
                     "warmup,measured_cycles,measured_strikes,strikes_per_flux_per_cycle,block_cycles,"
                     "strikes_per_1000_cycles_se,strikes_per_flux_per_cycle_se,first_half_rate,second_half_rate,"
                     "relative_change,batch_cycles,batches,autocorrelation_time,trend_change,trend_change_ci95_low,"
                     "trend_change_ci95_high,drift_p_value,repeat_strikes,verdict");
  ASSERT_EQ(lines.size(), 1 + 32 + 1);  // header, 2*2*2*1*2*2 rows, the final newline
  for (int run : {1, 6, 19, 32}) {
    const QList<QByteArray> f = lines[run].split(',');
    ASSERT_EQ(f[0].toInt(), run);
    const Result batch = Shell(std::string(VELTRANE_BATCH_PATH) + " --json --free " + f[1].toStdString() + " --flux " +
                             f[2].toStdString() + " --diameter " + f[3].toStdString() + " --step " + f[4].toStdString() +
                             " --distribution " + f[6].toStdString() + " --seed " + f[7].toStdString() + " --cycles " +
                             f[8].toStdString());
    EXPECT_NE(batch.out.find("\"collisions\": " + f[9].toStdString() + ","), std::string::npos)
        << "run " << run << ": " << lines[run].toStdString() << " vs " << batch.out;
  }
  EXPECT_EQ(lines[9].split(',')[1], "1000");
  EXPECT_EQ(lines[9].split(',')[2], "200") << "texts as the boxes show them: 250 flux granules give 200";
}

TEST(Sweep, TheSameTableWhateverTheJobs) {
  QTemporaryDir dir;
  for (const char* jobs : {"1", "3"}) {
    const Result r = Sweep(std::string(kPlan) + " --jobs " + jobs + " --out " + dir.filePath(jobs).toStdString());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(WithoutSeconds(dir.filePath("1")), WithoutSeconds(dir.filePath("3")));
}

// Killed in the middle, then run again: the runs already written are kept, the rest are run, and the
// table equals a sweep that was never interrupted.
TEST(Sweep, AKilledSweepRunAgainFinishesOnlyTheMissingRuns) {
  QTemporaryDir dir;
  const QString out = dir.filePath("r.csv");
  const std::string plan = "--free 20000 --flux 500 --distribution 2 --seeds 1..12 --cycles 3000 --jobs 2 --out " + out.toStdString();
  const long long pid = InBackground(plan);
  ASSERT_NE(pid, 0);
  Within2Minutes([&] { return ReadAll(out).count('\n') >= 3; });
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const QList<QByteArray> before = ReadAll(out).split('\n');
  ASSERT_GE(before.size(), 3) << "no row within two minutes";
  ASSERT_LT(before.size(), 14) << "the sweep ended before it could be killed; the test needs longer runs";

  const Result again = Sweep(plan);
  ASSERT_EQ(again.status, 0) << again.err;
  const QByteArray after = ReadAll(out);
  for (qsizetype k = 1; k < before.size(); ++k) {
    if (before[k].count(',') == 26) {  // a whole row (the last line may have been cut short)
      EXPECT_TRUE(after.contains(before[k] + '\n')) << "kept: " << before[k].toStdString();
    }
  }
  const Result whole = Sweep("--free 20000 --flux 500 --distribution 2 --seeds 1..12 --cycles 3000 --out " + dir.filePath("whole.csv").toStdString());
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(WithoutSeconds(out), WithoutSeconds(dir.filePath("whole.csv")));
}

TEST(Sweep, ShardsMergedGiveTheWhole) {
  QTemporaryDir dir;
  std::string parts;
  for (int i = 1; i <= 3; ++i) {
    const std::string part = dir.filePath(QString("part%1.csv").arg(i)).toStdString();
    const Result r = Sweep(std::string(kPlan) + " --shard " + std::to_string(i) + "/3 --out " + part);
    ASSERT_EQ(r.status, 0) << r.err;
    parts += " " + part;
  }
  const Result merged = Sweep("--merge " + dir.filePath("merged.csv").toStdString() + parts);
  ASSERT_EQ(merged.status, 0) << merged.err;
  ASSERT_EQ(Sweep(std::string(kPlan) + " --out " + dir.filePath("whole.csv").toStdString()).status, 0);
  EXPECT_EQ(WithoutSeconds(dir.filePath("merged.csv")), WithoutSeconds(dir.filePath("whole.csv")));
}

// --series-dir: one series per run, whose last row holds the run's collisions.
TEST(Sweep, EachRunsSeriesEndsWithItsCollisions) {
  QTemporaryDir dir;
  const QString out = dir.filePath("r.csv"), series = dir.filePath("series");
  ASSERT_EQ(Sweep("--free 1000,3000 --distribution 2 --seeds 1..2 --cycles 250 --out " + out.toStdString() + " --series-dir " +
                  series.toStdString()).status, 0);
  const QList<QByteArray> rows = ReadAll(out).trimmed().split('\n');
  ASSERT_EQ(rows.size(), 5);
  for (qsizetype k = 1; k < rows.size(); ++k) {
    const QList<QByteArray> f = rows[k].split(',');
    const QList<QByteArray> lines = ReadAll(series + "/run-" + f[0] + ".csv").trimmed().split('\n');
    ASSERT_EQ(lines.first(), "cycle,collisions,strikes,seconds,flux_heading,repeat_strikes");
    EXPECT_TRUE(lines.last().startsWith("250," + f[9] + ",")) << lines.last().toStdString() << " vs " << rows[k].toStdString();
  }
}

// On a terminal the sweep shows runs done, the total and the time left; in a pipe no bar (plain lines
// only where the sweep takes seconds: tools/common/progress.h, tested on a clock of its own).
TEST(Sweep, ProgressOnlyOnATerminal) {
  QTemporaryDir dir;
  const Result piped = Sweep("--distribution 2 --seeds 1..4 --cycles 100 --out " + dir.filePath("a.csv").toStdString());
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
  EXPECT_EQ(piped.err.find('['), std::string::npos) << piped.err;
  int master = -1;
  const std::string out = dir.filePath("b.csv").toStdString();
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    // One run at a time, each long enough (a few tenths of a second) that the bar, drawn at most ten
    // times a second, is drawn between the first run's end and the last's.
    ::execl(VELTRANE_SWEEP_PATH, VELTRANE_SWEEP_PATH, "--distribution", "2", "--seeds", "1..4", "--free", "40000", "--cycles",
            "3000", "--jobs", "1", "--threads", "1", "--out", out.c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  std::string shown;
  char buf[4096];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<std::size_t>(n));
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(shown.find("/4 runs, about"), std::string::npos) << "an estimate while it runs: " << shown;
  // What the terminal shows last, before the bar is cleared: each carriage return goes back to the
  // line's start and each character takes the place of the one under it, so that a shorter text
  // written without blanks after it would leave the end of a longer one.
  const std::string clear = "\r" + std::string(80, ' ') + "\r";
  ASSERT_GE(shown.size(), clear.size());
  ASSERT_EQ(shown.substr(shown.size() - clear.size()), clear) << "cleared at the end";
  std::string line;
  std::size_t column = 0;
  for (const char c : shown.substr(0, shown.size() - clear.size())) {
    if (c == '\r') {
      column = 0;
    } else {
      if (column < line.size()) line[column] = c;
      else line += c;
      ++column;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  EXPECT_EQ(line, "[########################] 100% 4/4 runs") << "the last state, and nothing of the ones before";
}

TEST(Sweep, RefusesWhatIsNotItsOwn) {
  QTemporaryDir dir;
  const QString other = dir.filePath("other.csv");
  ASSERT_EQ(Sweep("--free 1000 --distribution 2 --seeds 1..2 --cycles 10 --out " + other.toStdString()).status, 0);
  const QByteArray bytes = ReadAll(other);
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"--free 1000 --distribution 2 --seeds 1..3 --cycles 20 --out " + other.toStdString(), "is not a table of this sweep"},
      {"--free 1000,,2000", "an empty entry"},
      {"--distribution 5", "is not 1, 2, 3 or 4"},
      {"--seeds 9..2", "the wrong way round"},
      {"--seeds x", "is not a whole number"},
      {"--jobs 0", "--jobs takes"},
      {"--shard 4/3", "--shard takes"},
      {"--frobnicate 1", "unknown option"},
      {"--settle-tolerance 5", "did you mean 5%?"},
      {"--out " + dir.filePath("x.csv").toStdString() + " --cycles", "needs a value"},
  };
  for (const auto& c : cases) {
    const Result r = Sweep(c.args + (c.args.find("--out") == std::string::npos ? " --out " + dir.filePath("x.csv").toStdString() : ""));
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  EXPECT_EQ(ReadAll(other), bytes) << "a table of another plan is left untouched";
  EXPECT_FALSE(QFile::exists(dir.filePath("x.csv")));

  // Merging: a part twice, two plans, a run missing.
  const std::string a = dir.filePath("a.csv").toStdString(), b = dir.filePath("b.csv").toStdString();
  ASSERT_EQ(Sweep("--free 1000 --distribution 2 --seeds 1..4 --cycles 10 --shard 1/2 --out " + a).status, 0);
  ASSERT_EQ(Sweep("--free 2000 --distribution 2 --seeds 1..4 --cycles 10 --shard 2/2 --out " + b).status, 0);
  const std::string merged = dir.filePath("m.csv").toStdString();
  EXPECT_NE(Sweep("--merge " + merged + " " + a + " " + a).err.find("more than one part"), std::string::npos);
  EXPECT_NE(Sweep("--merge " + merged + " " + a + " " + b).err.find("not the shards of one plan"), std::string::npos);
  EXPECT_NE(Sweep("--merge " + merged + " " + a).err.find("missing"), std::string::npos);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(merged)));
}

// Plans past the limit are refused before anything runs, whatever their size does to a 64-bit product,
// and a seed list is counted as it is read, never expanded first.
TEST(Sweep, PlansPastTheLimitAreRefusedBeforeAnyRun) {
  QTemporaryDir dir;
  const std::string out = dir.filePath("r.csv").toStdString();
  std::string manyRanges;
  for (int k = 0; k < 300; ++k) manyRanges += std::string(k ? "," : "") + "1..999999";
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      // 2^64 runs: the product wraps to 0 in 64 bits.
      {"2^64 runs", {"--free", Ones(4096), "--flux", Ones(4096), "--diameter", Ones(4096), "--step", Ones(4096),
                     "--distribution", Twos(4096), "--distribution", "2", "--seeds", "1..16"}, "more than 10,000,000 runs"},
      // 1.5 * 2^63 runs: negative as a signed product.
      {"1.5 * 2^63 runs", {"--free", Ones(4096), "--flux", Ones(4096), "--diameter", Ones(4096), "--step", Ones(4096),
                           "--distribution", Twos(4096), "--distribution", "2", "--seeds", "1..12"}, "more than 10,000,000 runs"},
      // 2^64 + 4 = 4 * 5 * 5581 * 8681 * 49477 * 384773 runs: 4 in 64 bits.
      {"2^64 + 4 runs", {"--free", Ones(20), "--flux", Ones(5581), "--diameter", Ones(8681), "--step", Ones(49477),
                         "--distribution", "2", "--seeds", "1..384773"}, "more than 10,000,000 runs"},
      {"10,000,001 runs", {"--free", "1000,2000", "--distribution", "2", "--seeds", "1..5000001"}, "more than 10,000,000 runs"},
      {"300 ranges of a million seeds", {"--distribution", "2", "--seeds", manyRanges}, "--seeds: more than 10,000,000 seeds"},
      {"one range past the limit", {"--distribution", "2", "--seeds", "0..18446744073709551615"}, "--seeds: more than 10,000,000 seeds"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--cycles", "0", "--out", out});
    const Result r = SweepArgs(args);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out))) << c.name << ": nothing is written";
  }
  // The limit itself is a plan (counted, not run: another sweep's table stands at --out and is refused).
  ASSERT_EQ(Sweep("--free 1000 --distribution 2 --seeds 7 --cycles 0 --out " + out).status, 0);
  const Result atLimit = SweepArgs({"--free", "1000,2000", "--distribution", "2", "--seeds", "1..5000000", "--cycles", "0", "--out", out});
  EXPECT_EQ(atLimit.status, 2);
  EXPECT_NE(atLimit.err.find("is not a table of this sweep"), std::string::npos) << atLimit.err;
}

// Shards merge into the table of the plan the command gave, also where the corrections make two typed
// texts alike or change a list's values.
TEST(Sweep, ShardsOfEveryPlanMergeIntoItsWholeTable) {
  const char* plans[] = {
      "--free 10000,50000 --flux 100,500",    // free capped by the flux count: 49900 and 49500
      "--diameter 0.005,0.01 --step 0.003",   // one step, corrected to two
      "--free 999,1000",                      // two typed counts, one value
      "--distribution 2 --seeds 1,1",                          // a seed twice
      "--free 1000 --distribution 2,1,2 --seeds 3..4",
  };
  for (const char* plan : plans) {
    QTemporaryDir dir;
    const std::string common = std::string(plan) + " --cycles 5";
    std::string parts;
    for (int i = 1; i <= 2; ++i) {
      const std::string part = dir.filePath(QString("part%1.csv").arg(i)).toStdString();
      const Result r = Sweep(common + " --shard " + std::to_string(i) + "/2 --out " + part);
      ASSERT_EQ(r.status, 0) << plan << ": " << r.err;
      parts += " " + part;
    }
    const Result merged = Sweep("--merge " + dir.filePath("merged.csv").toStdString() + parts);
    ASSERT_EQ(merged.status, 0) << plan << ": " << merged.err;
    ASSERT_EQ(Sweep(common + " --out " + dir.filePath("whole.csv").toStdString()).status, 0);
    EXPECT_EQ(WithoutSeconds(dir.filePath("merged.csv")), WithoutSeconds(dir.filePath("whole.csv"))) << plan;
  }
}

// A merge knows its plan's size: parts without rows, a missing last shard and a table cut short are
// refused with the right count, and nothing is written.
TEST(Sweep, MergeRefusesPartsThatDoNotHoldTheWholePlan) {
  QTemporaryDir dir;
  const std::string merged = dir.filePath("m.csv").toStdString();
  auto part = [&](const std::string& plan, const std::string& name) {
    const std::string file = dir.filePath(QString::fromStdString(name)).toStdString();
    EXPECT_EQ(Sweep(plan + " --cycles 5 --out " + file).status, 0) << plan;
    return file;
  };
  const std::string empty = part("--free 1000 --shard 2/2", "empty.csv");
  std::string three;
  for (int i = 1; i <= 3; ++i) three += " " + part("--free 1000 --distribution 2 --seeds 1..12 --shard " + std::to_string(i) + "/4", "s" + std::to_string(i) + ".csv");
  const std::string ten = part("--free 1000 --distribution 2 --seeds 1..10", "ten.csv");
  QList<QByteArray> lines = testing::ReadAll(QString::fromStdString(ten)).split('\n');
  const std::string cut = dir.filePath("cut.csv").toStdString();
  testing::Write(QString::fromStdString(cut), lines.mid(0, 6).join('\n') + '\n');  // the header and 5 rows
  QFile::copy(QString::fromStdString(ten + ".json"), QString::fromStdString(cut + ".json"));

  const struct {
    std::string parts;
    const char* message;
  } cases[] = {
      {empty, "the parts hold no runs"},
      {empty + " " + empty, "the parts hold no runs"},
      {three, "3 of the plan's 12 runs are missing from the parts (the first: run 4)"},
      {cut, "5 of the plan's 10 runs are missing from the parts (the first: run 6)"},
  };
  for (const auto& c : cases) {
    const Result r = Sweep("--merge " + merged + " " + c.parts);
    EXPECT_EQ(r.status, 2) << c.parts << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.parts << ": " << r.err;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(merged)));
  }
}

// While a sweep writes its table, a second sweep on the same table is refused and the first goes on to
// its whole table.
TEST(Sweep, ASecondSweepOnATableBeingWrittenIsRefused) {
  QTemporaryDir dir;
  const QString out = dir.filePath("r.csv");
  const std::string plan = "--free 20000 --flux 500 --distribution 2 --seeds 1..20 --cycles 2000 --jobs 1 --out " + out.toStdString();
  ASSERT_NE(InBackground(plan), 0);
  ASSERT_TRUE(Within2Minutes([&] { return ReadAll(out).startsWith("run,"); }));
  const Result second = Sweep(plan);
  EXPECT_EQ(second.status, 2) << second.err;
  EXPECT_NE(second.err.find("is being written by another sweep"), std::string::npos) << second.err;
  const Result whole = Sweep("--free 20000 --flux 500 --distribution 2 --seeds 1..20 --cycles 2000 --out " + dir.filePath("whole.csv").toStdString());
  ASSERT_EQ(whole.status, 0) << whole.err;
  // The first sweep has ended once its table is free again: then it must be whole.
  Within2Minutes([&] { return Sweep(plan).status == 0; });
  EXPECT_EQ(WithoutSeconds(out), WithoutSeconds(dir.filePath("whole.csv")));
}

// A series folder that cannot be used is found before the first run, with the system's reason; one that
// fills up while the sweep runs costs the series, never the table's rows.
TEST(Sweep, ASeriesFolderThatCannotBeUsedCostsNoRows) {
  QTemporaryDir dir;
  const QString file = dir.filePath("a-file");
  testing::Write(file, "not a folder\n");
  const bool root = ::geteuid() == 0;
  testing::SmallDisk readOnly("64k", true);
  const QString locked = dir.filePath("locked");
  QDir().mkpath(locked);
  ::chmod(QFile::encodeName(locked).constData(), 0555);
  const struct {
    std::string folder;
    const char* message;
    bool skip;
  } cases[] = {
      {file.toStdString(), "is not a folder", false},
      {file.toStdString() + "/below", "Not a directory", false},
      {readOnly.Path("series").toStdString(), "Read-only file system", !readOnly.Ready()},
      {locked.toStdString() + "/series", "Permission denied", root},  // root passes permissions by
  };
  for (const auto& c : cases) {
    if (c.skip) continue;
    const QString out = dir.filePath("r.csv");
    const Result r = Sweep("--free 1000 --distribution 2 --seeds 1..4 --cycles 10 --out " + out.toStdString() + " --series-dir " + c.folder);
    EXPECT_EQ(r.status, 2) << c.folder << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.folder << ": " << r.err;
    EXPECT_FALSE(QFile::exists(out)) << "nothing runs";
  }
  if (!readOnly.Ready()) GTEST_SKIP() << "the read-only and the full file system need root to mount them";

  testing::SmallDisk full("64k");
  ASSERT_TRUE(full.Ready());
  const QString out = dir.filePath("full.csv");
  const Result r = Sweep("--free 1000 --distribution 2 --seeds 1..40 --cycles 300 --out " + out.toStdString() +
                         " --series-dir " + full.Path("series").toStdString());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  // A run whose series is not whole is not done: it has no row, and no half series is left.
  auto eachRowHasItsWholeSeries = [&](int expectedRows) {
    const QList<QByteArray> lines = ReadAll(out).trimmed().split('\n');
    if (expectedRows >= 0) {
      EXPECT_EQ(lines.size() - 1, expectedRows);
    }
    QStringList series = QDir(full.Path("series")).entryList({"run-*.csv"}, QDir::Files);
    EXPECT_EQ(series.size(), lines.size() - 1) << "a series for each row, none for a run not done";
    for (int k = 1; k < lines.size(); ++k) {
      const QList<QByteArray> row = lines[k].split(',');
      const QList<QByteArray> last = ReadAll(full.Path("series/run-" + row[0] + ".csv")).trimmed().split('\n').last().split(',');
      EXPECT_EQ(last.value(1), row[9]) << "run " << row[0].toStdString() << ": its series ends with its collisions";
    }
    return static_cast<int>(lines.size() - 1);
  };
  const int done = eachRowHasItsWholeSeries(-1);
  EXPECT_LT(done, 40) << "the disk filled before the end";
  EXPECT_NE(r.err.find("is not done (its series is not whole)"), std::string::npos) << r.err;
  // Room again: the same command makes the runs that were not done, and only those.
  ASSERT_TRUE(full.Grow("8m"));
  const Result again = Sweep("--free 1000 --distribution 2 --seeds 1..40 --cycles 300 --out " + out.toStdString() +
                             " --series-dir " + full.Path("series").toStdString());
  EXPECT_EQ(again.status, 0) << again.err;
  eachRowHasItsWholeSeries(40);
}

// Devices and FIFOs take the table in plan order; a full file system is named as such, for the rows,
// for the final rewrite and for the batch tool's dump.
TEST(Sweep, DevicesTakeTheRowsAndAFullDiskIsNamed) {
  QTemporaryDir dir;
  const Result toNull = Sweep("--free 1000 --distribution 2 --seeds 1..6 --cycles 10 --out /dev/null");
  EXPECT_EQ(toNull.status, 0) << toNull.err;
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString copy = dir.filePath("copy.csv");
  ASSERT_EQ(std::system(("cat " + fifo.toStdString() + " > " + copy.toStdString() + " &").c_str()), 0);
  const Result toFifo = Sweep("--free 1000 --distribution 2 --seeds 1..6 --cycles 10 --jobs 3 --out " + fifo.toStdString());
  EXPECT_EQ(toFifo.status, 0) << toFifo.err;
  ASSERT_EQ(Sweep("--free 1000 --distribution 2 --seeds 1..6 --cycles 10 --out " + dir.filePath("file.csv").toStdString()).status, 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ReadAll(copy).count('\n') < 7 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(WithoutSeconds(copy), WithoutSeconds(dir.filePath("file.csv"))) << "in plan order";

  testing::SmallDisk rows("64k");
  if (!rows.Ready()) GTEST_SKIP() << "a full file system needs root to mount it";
  // Rows: about 60 bytes each, so the table fills the file system part way through a row.
  const Result r = Sweep("--free 1000 --distribution 2 --seeds 1..3000 --cycles 0 --jobs 1 --out " + rows.Path("r.csv").toStdString());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  const QByteArray kept = ReadAll(rows.Path("r.csv"));
  EXPECT_TRUE(kept.endsWith('\n')) << "no half row at the end";

  // The final rewrite: a table whose rows stand out of plan order, on a file system without room for a
  // second copy of it.
  testing::SmallDisk rewrite("64k");
  const QString table = rewrite.Path("t.csv");
  // Rows of about 90 bytes: 500 fit once, not twice.
  const Result made = Sweep("--free 1000 --distribution 2 --seeds 1..500 --cycles 0 --jobs 1 --out " + table.toStdString());
  ASSERT_EQ(made.status, 0) << made.err;
  QList<QByteArray> lines = ReadAll(table).trimmed().split('\n');
  std::reverse(lines.begin() + 1, lines.end());
  testing::Write(table, lines.join('\n') + '\n');
  const QByteArray before = ReadAll(table);
  const Result again = Sweep("--free 1000 --distribution 2 --seeds 1..500 --cycles 0 --out " + table.toStdString());
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("No space left on device"), std::string::npos) << again.err;
  EXPECT_EQ(ReadAll(table), before) << "the table is left as it was";

  // The batch tool's dump of 50,000 granules (about 4 MB) onto it.
  testing::SmallDisk dump("64k");
  const Result batch = Shell(std::string(VELTRANE_BATCH_PATH) + " --free 49500 --cycles 0 --dump " + dump.Path("d.csv").toStdString());
  EXPECT_EQ(batch.status, 1);
  EXPECT_NE(batch.err.find("No space left on device"), std::string::npos) << batch.err;
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// Two outputs of one command never land on one file, however the paths are spelt: the table, the
// summary, their records and the runs' series are compared as files, and a clash is refused before
// anything runs, the files as they were.
TEST(Sweep, OutputsThatLandOnOneFileAreRefusedBeforeAnyRun) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  QDir(dir.path()).mkpath("ser");
  QDir(dir.path()).mkpath("sub");
  testing::Write(dir.filePath("kept.csv"), "a file of the user's\n");
  ASSERT_EQ(::link(QFile::encodeName(dir.filePath("kept.csv")).constData(), QFile::encodeName(dir.filePath("hard.csv")).constData()), 0);
  ASSERT_EQ(::symlink("kept.csv", QFile::encodeName(dir.filePath("soft.csv")).constData()), 0);
  ASSERT_EQ(::symlink("nowhere-yet.csv", QFile::encodeName(dir.filePath("dangling.csv")).constData()), 0);
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"--out a.csv --summary a.csv", "--out and --summary name the same file"},
      {"--out a.csv --summary ./a.csv", "--out and --summary name the same file"},
      {"--out a.csv --summary sub/../a.csv", "--out and --summary name the same file"},
      {"--out a.csv --summary a.csv.json", "the record of --out and --summary name the same file"},
      {"--out s.csv.json --summary s.csv", "--out and the record of --summary name the same file"},
      {"--out kept.csv --summary hard.csv", "--out and --summary name the same file"},
      {"--out kept.csv --summary soft.csv", "--out and --summary name the same file"},
      {"--out dangling.csv --summary nowhere-yet.csv", "--out and --summary name the same file"},
      {"--out ser/run-1.csv --series-dir ser", "the series of run 1 would replace it"},
      {"--out ser/run-2.csv.json --series-dir ./ser", "the record of run 2 would replace it"},
      {"--summary sub/../ser/run-2.csv --series-dir ser", "--summary and --series-dir name the same file"},
      {"--merge kept.csv a.csv --summary hard.csv", "--out and --summary name the same file"},
  };
  for (const auto& c : cases) {
    const Result r = Shell("cd " + d + " && " + VELTRANE_SWEEP_PATH + " --free 1000 --distribution 2 --seeds 1..4 --cycles 5 " + c.args);
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(ReadAll(dir.filePath("kept.csv")), "a file of the user's\n") << c.args;
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList({"dangling.csv", "hard.csv", "kept.csv", "soft.csv"})) << c.args << ": nothing written";
    EXPECT_TRUE(QDir(dir.filePath("ser")).isEmpty()) << c.args;
  }
  // A series folder beside the table, and a run beyond the plan's: no clash.
  EXPECT_EQ(Shell("cd " + d + " && " + VELTRANE_SWEEP_PATH + " --free 1000 --distribution 2 --seeds 1..4 --cycles 5 "
                  "--out ser/run-5.csv --series-dir ser").status, 0);
}

// Combinations that are equal once corrected (flux 700 is 500), and seeds or distributions typed twice,
// run once, said once; the summary counts the distinct runs, and shards of such a plan still merge.
TEST(Sweep, CombinationsEqualAfterCorrectionRunOnce) {
  QTemporaryDir dir;
  const struct {
    std::string plan;
    int runs;
    const char* said;
  } cases[] = {
      {"--free 2000 --flux 500,700 --distribution 2 --seeds 1..3", 3,
       "--free 2000 --flux 700 gives the runs of --free 2000 --flux 500 once corrected"},
      {"--free 2000 --distribution 2 --seeds 1,1", 1, "--seeds: 1 seed is listed more than once"},
      {"--free 2000 --distribution 2 --seeds 1..5,3..7", 7, "--seeds: 3 seeds are listed more than once"},
      {"--free 2000 --distribution 2,2,3 --seeds 1..2", 3, "--distribution 2 is listed more than once"},
      {"--free 2000 --diameter 0.01,abc --step 0.005 --distribution 2 --seeds 1..2", 2,
       "--diameter abc --step 0.005 gives the runs of --diameter 0.01 --step 0.005 once corrected"},
  };
  for (const auto& c : cases) {
    const std::string out = dir.filePath("t.csv").toStdString(), summary = dir.filePath("s.csv").toStdString();
    QFile::remove(QString::fromStdString(out));
    const Result r = Sweep(c.plan + " --cycles 20 --out " + out + " --summary " + summary);
    ASSERT_EQ(r.status, 0) << c.plan << ": " << r.err;
    EXPECT_EQ(ReadAll(QString::fromStdString(out)).count('\n'), c.runs + 1) << c.plan;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.plan << ": " << r.err;
    std::set<std::string> distinct;
    for (const std::string& line : WithoutSeconds(QString::fromStdString(out))) {
      distinct.insert(line.substr(line.find(',')));  // without the run's number
    }
    EXPECT_EQ(static_cast<int>(distinct.size()), c.runs + 1) << c.plan << ": no two rows of one run";
  }
  // The first case's summary: n = 3, from three distinct runs.
  const std::string summary = dir.filePath("s1.csv").toStdString();
  ASSERT_EQ(Sweep(cases[0].plan + " --cycles 20 --out " + dir.filePath("t1.csv").toStdString() + " --summary " + summary).status, 0);
  const QList<QByteArray> rows = ReadAll(QString::fromStdString(summary)).trimmed().split('\n');
  ASSERT_EQ(rows.size(), 2) << "one combination";
  EXPECT_EQ(rows[1].split(',').value(8), "3") << "measured_strikes_n";
}

// Options may follow the parts of a merge.
TEST(Sweep, OptionsMayFollowTheMergesParts) {
  QTemporaryDir dir;
  const std::string a = dir.filePath("a.csv").toStdString(), b = dir.filePath("b.csv").toStdString();
  ASSERT_EQ(Sweep("--free 1000 --distribution 2 --seeds 1..4 --cycles 5 --shard 1/2 --out " + a).status, 0);
  ASSERT_EQ(Sweep("--free 1000 --distribution 2 --seeds 1..4 --cycles 5 --shard 2/2 --out " + b).status, 0);
  const std::string all = dir.filePath("all.csv").toStdString(), summary = dir.filePath("s.csv").toStdString();
  const Result r = Sweep("--merge " + all + " " + a + " " + b + " --summary " + summary);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(QString::fromStdString(all)).count('\n'), 5);
  EXPECT_EQ(ReadAll(QString::fromStdString(summary)).count('\n'), 2);
}

// A record that is not one says what it is: a folder, a file over 1 MiB, JSON without a provenance.
TEST(Sweep, ARecordThatIsNotOneIsNamedForWhatItIs) {
  QTemporaryDir dir;
  const std::string a = dir.filePath("a.csv").toStdString();
  ASSERT_EQ(Sweep("--free 1000 --distribution 2 --seeds 1..2 --cycles 5 --out " + a).status, 0);
  const QString record = QString::fromStdString(a + ".json");
  const struct {
    const char* name;
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {"a folder", [&] { QFile::remove(record); QDir().mkpath(record); }, "is a folder, not the record"},
      {"over 1 MiB", [&] { QDir(record).removeRecursively(); testing::Write(record, "{\"provenance\": {\"x\": \"" + QByteArray(2 << 20, 'x') + "\"}}"); },
       "is larger than 1 MiB"},
      {"no provenance", [&] { testing::Write(record, "{\"other\": 1}"); }, "no \"provenance\" object"},
      {"not JSON", [&] { testing::Write(record, "{oops"); }, "is not JSON"},
  };
  for (const auto& c : cases) {
    c.make();
    const Result r = Sweep("--merge " + dir.filePath("m.csv").toStdString() + " " + a);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find("Unknown error"), std::string::npos) << c.name << ": " << r.err;
  }
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// A table whose record is of the first schema (the warm-up only in its plan, no "schema") is still the
// table of its plan: the same command resumes it, and its parts merge.
TEST(Sweep, RecordsOfTheFirstSchemaAreReadStill) {
  QTemporaryDir dir;
  const std::string plan = "--free 1000 --distribution 2 --seeds 1..4 --cycles 60 --warmup 20";
  const QString table = dir.filePath("t.csv");
  ASSERT_EQ(Sweep(plan + " --out " + table.toStdString()).status, 0);
  // The record as the first schema wrote it, and the table without its last two rows.
  QJsonObject whole = QJsonDocument::fromJson(ReadAll(table + ".json")).object();
  QJsonObject record = whole.value("provenance").toObject();
  ASSERT_EQ(record.value("schema").toInt(), 2);
  QJsonObject planJson = record.value("plan").toObject();
  planJson.insert("warmup", record.value("warmup"));
  record.insert("plan", planJson);
  record.remove("warmup");
  record.remove("schema");
  whole.insert("provenance", record);
  testing::Write(table + ".json", QJsonDocument(whole).toJson());
  const QList<QByteArray> lines = ReadAll(table).split('\n');
  testing::Write(table, lines.mid(0, 3).join('\n') + '\n');
  const Result resumed = Sweep(plan + " --out " + table.toStdString());
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(ReadAll(table).count('\n'), 5) << "the two missing runs made";
  const Result merged = Sweep("--merge " + dir.filePath("m.csv").toStdString() + " " + table.toStdString());
  EXPECT_EQ(merged.status, 0) << merged.err;
}

// --blocks: a blocks table beside the runs, each run's window cut into blocks that add up to its
// measured strikes and are those the batch tool gives for the same run; after an interruption the runs
// done keep their blocks (a line cut short, and the blocks of a run without a row, are made again).
TEST(Sweep, TheBlocksTableHoldsEachRunsWindowAndSurvivesAnInterruption) {
  QTemporaryDir dir;
  const QString table = dir.filePath("t.csv"), blocks = dir.filePath("t.blocks.csv");
  const std::string plan = "--free 1000,3000 --distribution 2 --seeds 1..2 --cycles 600 --warmup 100 --blocks 200 --out " +
                           table.toStdString();
  ASSERT_EQ(Sweep(plan).status, 0);
  const QList<QByteArray> rows = ReadAll(table).trimmed().split('\n');
  const QList<QByteArray> lines = ReadAll(blocks).trimmed().split('\n');
  ASSERT_EQ(rows.size(), 5);
  ASSERT_EQ(lines.size(), 1 + 4 * 3) << "three blocks a run: 101-300, 301-500, 501-600";
  EXPECT_EQ(lines.front(), "run,free,flux,diameter,step,total,distribution,seed,cycles,warmup,block,first_cycle,last_cycle,"
                           "strikes,strikes_per_1000_cycles,strikes_per_flux_per_cycle,flux_heading,repeat_strikes");
  const QList<QByteArray> header = rows.front().split(',');
  for (qsizetype r = 1; r < rows.size(); ++r) {
    const QList<QByteArray> row = rows[r].split(',');
    ASSERT_EQ(row.size(), 31);
    EXPECT_EQ(row[16], "200") << "block_cycles";
    int64_t sum = 0, repeats = 0;
    std::vector<QByteArray> mine;
    for (qsizetype l = 1; l < lines.size(); ++l) {
      const QList<QByteArray> f = lines[l].split(',');
      if (f[0] != row[0]) continue;
      EXPECT_EQ(f.mid(1, 9), row.mid(1, 8) + QList<QByteArray>{row[12]}) << "the run's parameters, cycles and warm-up";
      sum += f[13].toLongLong();
      repeats += f[17].toLongLong();
      mine.push_back(f[11] + "-" + f[12] + ":" + f[13]);
    }
    EXPECT_EQ(mine.size(), 3u);
    EXPECT_EQ(sum, row[14].toLongLong()) << "the blocks add up to measured_strikes";
    EXPECT_EQ(repeats, row[header.indexOf("repeat_strikes")].toLongLong()) << "and their repeat strikes to the run's";
    // The batch tool's blocks of the same run.
    const Result batch = Shell(std::string(VELTRANE_BATCH_PATH) + " --json --free " + row[1].toStdString() +
                               " --distribution 2 --seed " + row[7].toStdString() + " --cycles 600 --warmup 100 --blocks 200");
    ASSERT_EQ(batch.status, 0) << batch.err;
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(batch.out)).object().value("blocks").toArray();
    ASSERT_EQ(list.size(), 3);
    for (qsizetype b = 0; b < 3; ++b) {
      const QJsonObject o = list[b].toObject();
      EXPECT_EQ(mine[static_cast<std::size_t>(b)], QByteArray::number(o.value("first_cycle").toInteger()) + "-" +
                                                      QByteArray::number(o.value("last_cycle").toInteger()) + ":" +
                                                      QByteArray::number(o.value("strikes").toInteger()));
    }
  }
  EXPECT_TRUE(QJsonDocument::fromJson(ReadAll(blocks + ".json")).object().value("provenance").toObject().value("blocks_of").toString().endsWith("t.csv"));

  // Interrupted after two runs: the third run's blocks went in, its row did not, and a line was cut.
  const QByteArray whole = ReadAll(blocks);
  testing::Write(table, rows.mid(0, 3).join('\n') + '\n');
  testing::Write(blocks, lines.mid(0, 1 + 3 * 3).join('\n') + '\n' + lines[10].left(12));
  const Result resumed = Sweep(plan);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(ReadAll(blocks), whole);
  // A run done whose blocks are gone: refused, both tables left as they are.
  testing::Write(table, rows.mid(0, 3).join('\n') + '\n');
  testing::Write(blocks, lines.mid(0, 1 + 3).join('\n') + '\n');
  const Result missing = Sweep(plan);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("holds no blocks of run 2"), std::string::npos) << missing.err;
  EXPECT_EQ(ReadAll(table).count('\n'), 3);
}

// Every row says how its rate moved in its window and its verdict; the summary gives each combination's
// verdict over its seeds and counts its runs'. Tables written before the drift's columns, or with those
// of the rule before the verdict, are not appended to, but their rows can be merged into a new one.
TEST(Sweep, RowsSayWhetherTheirRateDriftedAndOlderTablesAreNotMixedIn) {
  QTemporaryDir dir;
  const QString falling = dir.filePath("f.csv"), summary = dir.filePath("s.csv");
  const std::string plan = "--free 20000 --step 0.0025 --distribution 2 --seeds 1..3 --cycles 40000 --warmup 6000";
  ASSERT_EQ(Sweep(plan + " --out " + falling.toStdString() + " --summary " + summary.toStdString()).status, 0);
  const QList<QByteArray> rows = ReadAll(falling).trimmed().split('\n');
  const QList<QByteArray> header = rows.front().split(',');
  ASSERT_EQ(header.size(), 31);
  const qsizetype verdict = header.indexOf("verdict"), change = header.indexOf("relative_change");
  for (qsizetype r = 1; r < rows.size(); ++r) {
    const QList<QByteArray> f = rows[r].split(',');
    // 34,000 cycles are 8 wrap periods of 3,993: too short for one run to tell, though it fell.
    EXPECT_EQ(f[verdict], "too short to tell") << rows[r].toStdString();
    EXPECT_EQ(f[header.indexOf("batches")], "8") << rows[r].toStdString();
    EXPECT_EQ(f[header.indexOf("batch_cycles")], "3993") << rows[r].toStdString();
    EXPECT_EQ(f[header.indexOf("strikes_per_1000_cycles_se")], "") << "no error where it cannot tell";
    EXPECT_LT(f[change].toDouble(), -0.2) << rows[r].toStdString();
    EXPECT_EQ(f[header.indexOf("block_cycles")], "3400") << "a tenth of the window";
  }
  // Over the three seeds the fall is plain: every one fell, and the paired t test says drift.
  const QList<QByteArray> s = ReadAll(summary).trimmed().split('\n');
  ASSERT_EQ(s.size(), 2);
  const QList<QByteArray> names = s[0].split(','), values = s[1].split(',');
  ASSERT_EQ(names.size(), values.size());
  EXPECT_EQ(values[names.indexOf("verdict")], "drift");
  EXPECT_LT(values[names.indexOf("drift_p_value")].toDouble(), 0.05);
  EXPECT_EQ(values[names.indexOf("sign_p_value")], "0.25") << "three signs alike: 2 / 8";
  EXPECT_EQ(values[names.indexOf("runs_fell")], "3");
  EXPECT_EQ(values[names.indexOf("runs_too_short")], "3");
  EXPECT_EQ(values[names.indexOf("runs_drift")], "0");
  EXPECT_LT(values[names.indexOf("relative_rate_change_ci95_high")].toDouble(), 0.0);
  EXPECT_LT(values[names.indexOf("rate_change")].toDouble(), 0.0);
  EXPECT_EQ(values[names.indexOf("relative_change_n")], "3");
  EXPECT_EQ(names.indexOf("runs_settled"), -1);

  // One run long enough to tell on its own (50 wrap periods of 396 cycles), and the old tolerance, which
  // changes nothing and says so.
  const QString coarse = dir.filePath("c.csv");
  const Result judged = Sweep("--free 1000 --diameter 0.05 --step 0.025 --distribution 2 --seeds 3 --cycles 22000 "
                              "--warmup 2000 --settle-tolerance 90% --out " + coarse.toStdString());
  ASSERT_EQ(judged.status, 0) << judged.err;
  EXPECT_NE(judged.err.find("--settle-tolerance is no longer used"), std::string::npos) << judged.err;
  const QList<QByteArray> one = ReadAll(coarse).trimmed().split('\n')[1].split(',');
  EXPECT_EQ(one[verdict], "drift");
  EXPECT_LT(one[header.indexOf("drift_p_value")].toDouble(), 0.01);
  EXPECT_LT(one[header.indexOf("trend_change_ci95_high")].toDouble(), -0.5);

  // The same table as written before the drift's columns, and as written with those of the rule before
  // the verdict (their headers as those versions wrote them): not resumed, merged with what they knew.
  const QString old = dir.filePath("old.csv"), settled = dir.filePath("settled.csv");
  QByteArray before = rows.front().split(',').mid(0, 16).join(',') + '\n',
             rule = "run,free,flux,diameter,step,total,distribution,seed,cycles,collisions,strikes_per_1000_cycles,"
                    "seconds,warmup,measured_cycles,measured_strikes,strikes_per_flux_per_cycle,block_cycles,"
                    "strikes_per_1000_cycles_se,strikes_per_flux_per_cycle_se,rate_slope,rate_slope_ci95_low,"
                    "rate_slope_ci95_high,first_half_rate,second_half_rate,relative_change,settle_tolerance,settled\n";
  for (const QByteArray& row : rows.mid(1)) {
    const QList<QByteArray> f = row.split(',');
    before += f.mid(0, 16).join(',') + '\n';
    // block_cycles, the two errors, the slope and its interval, the halves, the change, the tolerance,
    // settled.
    rule += f.mid(0, 17).join(',') + ",1.5,0.003,-2,-3,-1," + f[header.indexOf("first_half_rate")] + ',' +
            f[header.indexOf("second_half_rate")] + ',' + f[change] + ",0.05,false\n";
  }
  testing::Write(old, before);
  testing::Write(settled, rule);
  for (const QString& table : {old, settled}) {
    QFile::copy(falling + ".json", table + ".json");
    const QByteArray kept = ReadAll(table);
    const Result resumed = Sweep(plan + " --out " + table.toStdString());
    EXPECT_EQ(resumed.status, 2);
    EXPECT_NE(resumed.err.find("written by an earlier version"), std::string::npos) << resumed.err;
    EXPECT_EQ(ReadAll(table), kept);
  }
  const QString merged = dir.filePath("m.csv"), mergedSettled = dir.filePath("ms.csv"), mergedSummary = dir.filePath("mss.csv");
  ASSERT_EQ(Sweep("--merge " + merged.toStdString() + " " + old.toStdString()).status, 0);
  for (const QByteArray& row : ReadAll(merged).trimmed().split('\n').mid(1)) {
    EXPECT_TRUE(row.endsWith(",,,,,,,,,,,,,,,")) << "the drift unknown: " << row.toStdString();
  }
  const Result merge = Sweep("--merge " + mergedSettled.toStdString() + " " + settled.toStdString() + " --summary " +
                             mergedSummary.toStdString());
  ASSERT_EQ(merge.status, 0) << merge.err;
  const QList<QByteArray> carried = ReadAll(mergedSettled).trimmed().split('\n');
  EXPECT_EQ(carried.front(), rows.front());
  for (qsizetype r = 1; r < carried.size(); ++r) {
    const QList<QByteArray> f = carried[r].split(','), was = rows[r].split(',');
    EXPECT_EQ(f[change], was[change]) << "the halves as they were";
    EXPECT_EQ(f[header.indexOf("block_cycles")], "3400");
    EXPECT_EQ(f[verdict], "") << "no verdict: the old rule's settled is not one";
    EXPECT_EQ(f[header.indexOf("strikes_per_1000_cycles_se")], "") << "the blocks' error is not the verdict's";
  }
  const QList<QByteArray> ms = ReadAll(mergedSummary).trimmed().split('\n');
  const QList<QByteArray> msNames = ms[0].split(','), msValues = ms[1].split(',');
  EXPECT_EQ(msValues[msNames.indexOf("runs_unjudged")], "3");
  EXPECT_EQ(msValues[msNames.indexOf("verdict")], "drift") << "the seeds' halves still tell";
}

// A plan whose runs measure no cycle (the warm-up is the whole run) has no blocks to write: the sweep
// ends, and ends again when run once more.
TEST(Sweep, ARunWithAnEmptyWindowHasNoBlocksAndTheSweepEnds) {
  QTemporaryDir dir;
  const QString table = dir.filePath("w.csv");
  const std::string plan = "--free 1000,2000 --cycles 100 --warmup 100 --blocks 10 --out " + table.toStdString();
  const Result first = Sweep(plan);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(ReadAll(table).count('\n'), 3);
  EXPECT_EQ(ReadAll(dir.filePath("w.blocks.csv")), QByteArray(kBlocksHeader) + '\n');
  const Result again = Sweep(plan);
  EXPECT_EQ(again.status, 0) << again.err;
}

// The files a resumed sweep would touch, byte for byte.
std::vector<QByteArray> Bytes(const std::vector<QString>& files) {
  std::vector<QByteArray> bytes;
  for (const QString& f : files) bytes.push_back(QFile::exists(f) ? ReadAll(f) : QByteArray("<none>"));
  return bytes;
}

// The text of a block line with other strikes, its rates those of the strikes (100-cycle blocks, 500
// flux granules), so that the line itself reads.
QByteArray WithStrikes(const QByteArray& line, int64_t strikes) {
  QList<QByteArray> f = line.split(',');
  auto shortest = [](double v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return QByteArray(buf, static_cast<qsizetype>(end - buf));
  };
  const double s = static_cast<double>(strikes);
  f[13] = QByteArray::number(static_cast<qlonglong>(strikes));
  f[14] = shortest(s * 1000.0 / 100.0);
  f[15] = shortest(s / (500.0 * 100.0));
  if (f.size() > 17) f[17] = "0";  // no more repeat strikes than strikes
  return f.join(',');
}

// On resume each run done keeps its blocks only when they are its whole window: the plan's blocks in
// order, adding up to its row's measured strikes, of this plan. Anything else is refused, and the table,
// the blocks and their records are left byte for byte as they were.
TEST(Sweep, OnResumeEachRunsBlocksAreCheckedAgainstItsRow) {
  QTemporaryDir dir;
  const QString table = dir.filePath("t.csv"), blocks = dir.filePath("t.blocks.csv"), other = dir.filePath("o.csv");
  const std::string plan = "--free 1000,2000 --distribution 2 --seeds 1..2 --cycles 300 --blocks 100 --out " + table.toStdString();
  ASSERT_EQ(Sweep(plan).status, 0);
  ASSERT_EQ(Sweep("--free 3000,4000 --distribution 2 --seeds 1..2 --cycles 300 --blocks 100 --out " + other.toStdString()).status, 0);
  const QList<QByteArray> rows = ReadAll(table).trimmed().split('\n'), lines = ReadAll(blocks).trimmed().split('\n');
  const QList<QByteArray> otherLines = ReadAll(dir.filePath("o.blocks.csv")).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 1 + 4 * 3);
  const QByteArray record = ReadAll(blocks + ".json");
  auto joined = [](const QList<QByteArray>& l) { return l.join('\n') + '\n'; };
  QList<QByteArray> dropped = lines.mid(0, 7);  // run 1 and 2 done, block 2 of run 1 gone
  dropped.removeAt(2);
  QList<QByteArray> moved = lines.mid(0, 7);   // a strike moved from run 1 to run 2: each line reads
  moved[1] = WithStrikes(moved[1], moved[1].split(',')[13].toLongLong() + 1);
  moved[4] = WithStrikes(moved[4], moved[4].split(',')[13].toLongLong() - 1);
  QList<QByteArray> twice = lines.mid(0, 7);
  twice.insert(3, lines[2]);
  QList<QByteArray> crlf = lines.mid(0, 7);
  for (QByteArray& l : crlf) l += '\r';
  const struct {
    const char* what;
    QByteArray blocks;
    QByteArray record;
    const char* error;
  } cases[] = {
      {"another plan's blocks", joined(otherLines.mid(0, 7)), record, "line 2 is a block of another plan's run 1 (3000,"},
      {"a block gone", joined(dropped), record, "holds 2 blocks of run 1, whose window has 3"},
      {"strikes that do not add up", joined(moved), record,
       "holds blocks of run 1 with " /* its measured strikes and one more */},
      {"a block given twice", joined(twice), record, "holds block 2 of run 1 again"},
      {"another plan's record", joined(lines.mid(0, 7)), ReadAll(dir.filePath("o.blocks.csv.json")), "is the blocks table of another plan"},
      {"written back by another program", joined(crlf), record, "was written back by another program"},
  };
  const std::vector<QString> files = {table, table + ".json", blocks, blocks + ".json"};
  for (const auto& c : cases) {
    testing::Write(table, joined(rows.mid(0, 3)));
    testing::Write(blocks, c.blocks);
    testing::Write(blocks + ".json", c.record);
    const std::vector<QByteArray> before = Bytes(files);
    const Result r = Sweep(plan);
    EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("the tables are left as they are"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(Bytes(files), before) << c.what << ": every file untouched";
  }
  // The same resume with the blocks as they were: run 3 and 4 are made, the blocks whole again.
  testing::Write(table, joined(rows.mid(0, 3)));
  testing::Write(blocks, joined(lines.mid(0, 7)));
  testing::Write(blocks + ".json", record);
  const Result resumed = Sweep(plan);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(ReadAll(blocks), joined(lines));
}

// A new sweep never replaces another sweep's blocks table (nor its record): with a record of another plan,
// or without a record and with another plan's lines, it is refused before any run.
TEST(Sweep, ANewSweepLeavesAnotherSweepsBlocksTableAlone) {
  QTemporaryDir dir;
  const QString other = dir.filePath("other.csv"), table = dir.filePath("t.csv"), blocks = dir.filePath("t.blocks.csv");
  ASSERT_EQ(Sweep("--free 3000 --distribution 2 --seeds 1..2 --cycles 200 --blocks 50 --out " + other.toStdString()).status, 0);
  const std::string plan = "--free 1000 --distribution 2 --seeds 1..2 --cycles 200 --blocks 50 --out " + table.toStdString();
  for (const bool withRecord : {true, false}) {
    QFile::remove(blocks);
    QFile::remove(blocks + ".json");
    QFile::copy(dir.filePath("other.blocks.csv"), blocks);
    if (withRecord) QFile::copy(dir.filePath("other.blocks.csv.json"), blocks + ".json");
    const std::vector<QByteArray> before = Bytes({blocks, blocks + ".json"});
    const Result r = Sweep(plan);
    EXPECT_EQ(r.status, 2) << withRecord << ": " << r.err;
    EXPECT_NE(r.err.find(withRecord ? "is the blocks table of another plan" : "is a block of another plan's run 1"), std::string::npos)
        << r.err;
    EXPECT_EQ(Bytes({blocks, blocks + ".json"}), before) << "left byte for byte";
    EXPECT_FALSE(QFile::exists(table)) << "no table begun";
  }
}

// Shards run with --blocks merge into NAME.blocks.csv with its record, the blocks of the sweep run in one
// piece; a part without its blocks among parts with them is refused; parts none of which has them are
// merged without, and that is said; a blocks table given as a part is named for what it is.
TEST(Sweep, MergedShardsKeepTheirBlocks) {
  QTemporaryDir dir;
  const std::string plan = "--free 1000,2000 --distribution 2 --seeds 1..3 --cycles 300 --blocks 100";
  std::string parts;
  for (int i = 1; i <= 2; ++i) {
    const std::string part = dir.filePath(QString("part%1.csv").arg(i)).toStdString();
    ASSERT_EQ(Sweep(plan + " --shard " + std::to_string(i) + "/2 --out " + part).status, 0);
    parts += " " + part;
  }
  ASSERT_EQ(Sweep(plan + " --out " + dir.filePath("whole.csv").toStdString()).status, 0);
  const QString merged = dir.filePath("m.csv");
  const Result r = Sweep("--merge " + merged.toStdString() + parts);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("their blocks into"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(dir.filePath("m.blocks.csv")), ReadAll(dir.filePath("whole.blocks.csv")));
  const QJsonObject made = QJsonDocument::fromJson(ReadAll(dir.filePath("m.blocks.csv.json"))).object().value("provenance").toObject();
  EXPECT_TRUE(made.value("blocks_of").toString().endsWith("m.csv"));
  EXPECT_EQ(made.value("parts").toArray().size(), 2);

  QFile::rename(dir.filePath("part2.blocks.csv"), dir.filePath("kept.csv"));
  const Result missing = Sweep("--merge " + dir.filePath("m2.csv").toStdString() + parts);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("has none (\"" + dir.filePath("part2.blocks.csv").toStdString() + "\")"), std::string::npos) << missing.err;
  EXPECT_FALSE(QFile::exists(dir.filePath("m2.csv")));

  QFile::remove(dir.filePath("part1.blocks.csv"));
  const Result none = Sweep("--merge " + dir.filePath("m3.csv").toStdString() + parts);
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.err.find("no part has its blocks table beside it"), std::string::npos) << none.err;
  EXPECT_FALSE(QFile::exists(dir.filePath("m3.blocks.csv")));

  const Result given = Sweep("--merge " + dir.filePath("m4.csv").toStdString() + " " + dir.filePath("whole.blocks.csv").toStdString());
  EXPECT_EQ(given.status, 2);
  EXPECT_NE(given.err.find("is a blocks table (veltrane-sweep --blocks), not a sweep table"), std::string::npos) << given.err;
}

// A tolerance of 500 % is taken when it is written so; the table says it.
// The tolerance of the rule before the verdict is still read as it was meant, and said to be no longer
// used; the table has no column of it.
TEST(Sweep, TheRetiredToleranceIsReadAsMeantAndChangesNothing) {
  QTemporaryDir dir;
  const QString table = dir.filePath("t.csv");
  const Result r = Sweep("--free 1000 --distribution 2 --cycles 100 --settle-tolerance 500% --out " + table.toStdString());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("--settle-tolerance is no longer used"), std::string::npos) << r.err;
  const QList<QByteArray> lines = ReadAll(table).trimmed().split('\n');
  EXPECT_EQ(lines[0].split(',').indexOf("settle_tolerance"), -1);
  const Result five = Sweep("--free 1000 --cycles 100 --settle-tolerance 5 --out " + dir.filePath("u.csv").toStdString());
  EXPECT_EQ(five.status, 2);
  EXPECT_NE(five.err.find("did you mean 5%?"), std::string::npos) << five.err;
}

// A table another program wrote back is not appended to: it is left as it is.
TEST(Sweep, ATableWrittenBackByAnotherProgramIsNotResumed) {
  QTemporaryDir dir;
  const QString table = dir.filePath("t.csv");
  const std::string plan = "--free 1000 --distribution 2 --seeds 1..3 --cycles 100 --out " + table.toStdString();
  ASSERT_EQ(Sweep(plan).status, 0);
  QList<QByteArray> lines = ReadAll(table).trimmed().split('\n');
  testing::Write(table, lines.mid(0, 3).join("\r\n") + "\r\n");
  const QByteArray before = ReadAll(table);
  const Result r = Sweep(plan);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("was written back by another program"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(table), before);
}

// The processors a sweep shares are those the system gives it: under taskset, more runs at once than
// the processors it names are refused down to them, and said so.
TEST(Sweep, SharesOnlyTheProcessorsGiven) {
  if (std::system("command -v taskset >/dev/null 2>&1") != 0) GTEST_SKIP() << "no taskset";
  QTemporaryDir dir;
  const std::string out = dir.filePath("r.csv").toStdString();
  const Result r = Shell("taskset -c 0 " + std::string(VELTRANE_SWEEP_PATH) +
                         " --free 1000 --distribution 2 --seeds 1..3 --cycles 20 --jobs 3 --threads 2 --out " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("--jobs 3 is more than the 1 processor given: at most 1 run at once"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(QString::fromStdString(out)).trimmed().split('\n').size(), 4) << "the header and three rows";
}

}  // namespace
}  // namespace veltrane
