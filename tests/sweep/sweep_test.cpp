// veltrane-sweep from outside: its rows against single batch runs, the same table whatever --jobs, a
// sweep killed in the middle and run again, shards merged into the whole, and the refusals.

#include <gtest/gtest.h>

#include <signal.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.h"

namespace veltrane {
namespace {

using testing::ReadAll;

struct Result {
  int status;
  std::string out, err;
};

Result Shell(const std::string& command) {
  const std::string errFile = QDir::temp().filePath("sweep-err-" + QString::number(::getpid())).toStdString();
  FILE* pipe = ::popen((command + " 2>" + errFile).c_str(), "r");
  Result r{-1, "", ""};
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) r.out.append(buf.data(), n);
  const int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = ReadAll(QString::fromStdString(errFile)).toStdString();
  QFile::remove(QString::fromStdString(errFile));
  return r;
}

Result Sweep(const std::string& args) { return Shell(std::string(VELTRANE_SWEEP_PATH) + " " + args); }

// A table without its last column (the run's own time), line by line.
std::vector<std::string> WithoutSeconds(const QString& file) {
  std::vector<std::string> lines;
  for (const QByteArray& line : ReadAll(file).split('\n')) {
    if (line.isEmpty()) continue;
    lines.push_back(line.left(line.lastIndexOf(',')).toStdString());
  }
  return lines;
}

constexpr char kPlan[] = "--free 1000,2000 --flux 100,250 --diameter 0.01,0.02 --distribution 2,4 --seeds 1..2 --cycles 150";

TEST(Sweep, RowsAreThoseOfSingleBatchRunsInPlanOrder) {
  QTemporaryDir dir;
  const QString out = dir.filePath("r.csv");
  const Result r = Sweep(std::string(kPlan) + " --jobs 2 --out " + out.toStdString());
  ASSERT_EQ(r.status, 0) << r.err;
  const QList<QByteArray> lines = ReadAll(out).split('\n');
  ASSERT_EQ(lines[0], "run,free,flux,diameter,step,total,distribution,seed,cycles,collisions,strikes_per_1000_cycles,seconds");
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
  const std::string plan = "--free 20000 --flux 500 --seeds 1..12 --cycles 3000 --jobs 2 --out " + out.toStdString();
  FILE* shell = ::popen((std::string(VELTRANE_SWEEP_PATH) + " " + plan + " >/dev/null 2>&1 & echo $!").c_str(), "r");
  ASSERT_NE(shell, nullptr);
  long long pid = 0;
  ASSERT_EQ(std::fscanf(shell, "%lld", &pid), 1);
  ::pclose(shell);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (ReadAll(out).count('\n') < 3 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const QList<QByteArray> before = ReadAll(out).split('\n');
  ASSERT_GE(before.size(), 3) << "no row within two minutes";
  ASSERT_LT(before.size(), 14) << "the sweep ended before it could be killed; the test needs longer runs";

  const Result again = Sweep(plan);
  ASSERT_EQ(again.status, 0) << again.err;
  const QByteArray after = ReadAll(out);
  for (qsizetype k = 1; k < before.size(); ++k) {
    if (before[k].count(',') == 11) {  // a whole row (the last line may have been cut short)
      EXPECT_TRUE(after.contains(before[k] + '\n')) << "kept: " << before[k].toStdString();
    }
  }
  const Result whole = Sweep("--free 20000 --flux 500 --seeds 1..12 --cycles 3000 --out " + dir.filePath("whole.csv").toStdString());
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
  ASSERT_EQ(Sweep("--free 1000,3000 --seeds 1..2 --cycles 250 --out " + out.toStdString() + " --series-dir " +
                  series.toStdString()).status, 0);
  const QList<QByteArray> rows = ReadAll(out).trimmed().split('\n');
  ASSERT_EQ(rows.size(), 5);
  for (qsizetype k = 1; k < rows.size(); ++k) {
    const QList<QByteArray> f = rows[k].split(',');
    const QList<QByteArray> lines = ReadAll(series + "/run-" + f[0] + ".csv").trimmed().split('\n');
    ASSERT_EQ(lines.first(), "cycle,collisions,strikes,seconds");
    EXPECT_TRUE(lines.last().startsWith("250," + f[9] + ",")) << lines.last().toStdString() << " vs " << rows[k].toStdString();
  }
}

// On a terminal the sweep shows runs done, the total and the time left; in a pipe nothing.
TEST(Sweep, ProgressOnlyOnATerminal) {
  QTemporaryDir dir;
  const Result piped = Sweep("--seeds 1..4 --cycles 100 --out " + dir.filePath("a.csv").toStdString());
  EXPECT_EQ(piped.err, "");
  int master = -1;
  const std::string out = dir.filePath("b.csv").toStdString();
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    ::execl(VELTRANE_SWEEP_PATH, VELTRANE_SWEEP_PATH, "--seeds", "1..4", "--cycles", "100", "--out", out.c_str(), nullptr);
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
  EXPECT_NE(shown.find("4/4 runs, about"), std::string::npos) << shown;
}

TEST(Sweep, RefusesWhatIsNotItsOwn) {
  QTemporaryDir dir;
  const QString other = dir.filePath("other.csv");
  ASSERT_EQ(Sweep("--free 1000 --seeds 1..2 --cycles 10 --out " + other.toStdString()).status, 0);
  const QByteArray bytes = ReadAll(other);
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"--free 1000 --seeds 1..3 --cycles 20 --out " + other.toStdString(), "is not a table of this sweep"},
      {"--free 1000,,2000", "an empty entry"},
      {"--distribution 5", "is not 1, 2, 3 or 4"},
      {"--seeds 9..2", "the wrong way round"},
      {"--seeds x", "is not a whole number"},
      {"--jobs 0", "--jobs takes"},
      {"--shard 4/3", "--shard takes"},
      {"--frobnicate 1", "unknown option"},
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
  ASSERT_EQ(Sweep("--free 1000 --seeds 1..4 --cycles 10 --shard 1/2 --out " + a).status, 0);
  ASSERT_EQ(Sweep("--free 2000 --seeds 1..4 --cycles 10 --shard 2/2 --out " + b).status, 0);
  const std::string merged = dir.filePath("m.csv").toStdString();
  EXPECT_NE(Sweep("--merge " + merged + " " + a + " " + a).err.find("more than one part"), std::string::npos);
  EXPECT_NE(Sweep("--merge " + merged + " " + a + " " + b).err.find("not the shards of one plan"), std::string::npos);
  EXPECT_NE(Sweep("--merge " + merged + " " + a).err.find("missing"), std::string::npos);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(merged)));
}

}  // namespace
}  // namespace veltrane
