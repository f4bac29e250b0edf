// veltrane-batch --movie: frames decoded back against --shot, lossy movies' frame counts and sizes, and
// what a failed or interrupted encode leaves (nothing under the asked name, no file beside it).

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.h"
#include "run_tool.h"
#include "small_disk.h"

namespace veltrane {
namespace {

using testing::ReadAll;
using testing::RunCommand;
using testing::ToolRun;

const std::string kBatch = VELTRANE_BATCH_PATH;
constexpr qint64 kFrameBytes = 1000 * 1000 * 3;

bool HaveFfmpeg() {
  return !QStandardPaths::findExecutable("ffmpeg").isEmpty() && !QStandardPaths::findExecutable("ffprobe").isEmpty();
}

// The frames of a movie as 24-bit RGB, top row first.
QByteArray DecodedFrames(const QString& movie) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-i", movie, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  if (!ffmpeg.waitForFinished(120'000)) return {};
  return ffmpeg.readAllStandardOutput();
}

// A BMP from --shot as the same RGB rows, top first.
QByteArray ShotAsRgb(const QString& bmp) {
  const QByteArray b = ReadAll(bmp);
  QByteArray rgb(kFrameBytes, '\0');
  if (b.size() != 54 + kFrameBytes) return {};
  for (int row = 0; row < 1000; ++row) {
    const char* from = b.constData() + 54 + (999 - row) * 3000;
    char* to = rgb.data() + row * 3000;
    for (int c = 0; c < 1000; ++c) {
      to[c * 3] = from[c * 3 + 2];
      to[c * 3 + 1] = from[c * 3 + 1];
      to[c * 3 + 2] = from[c * 3];
    }
  }
  return rgb;
}

// Files in the folder besides the sidecars: a movie under its name, or whatever an encode left.
QStringList Left(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(Movie, LosslessFramesAreTheShotsAfterTheirCycles) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/deps.sh installs it)";
  const struct {
    int cycles, every;
    std::vector<int> frames;  // the counts of the frames: the layout, every `every`, and the last
    const char* more;
  } cases[] = {
      {30, 10, {0, 10, 20, 30}, ""},
      {25, 10, {0, 10, 20, 25}, " --distribution 2"},
      {12, 4, {0, 4, 8, 12}, " --distribution 4 --draw-after 7"},  // the drawing after 7 shows in 8 and 12
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cycles) + " cycles, every " + std::to_string(c.every) + c.more);
    QTemporaryDir dir;
    const std::string common = " --seed 11 --free 2000" + std::string(c.more);
    const QString movie = dir.filePath("run.mkv");
    const ToolRun made = RunCommand(kBatch + common + " --cycles " + std::to_string(c.cycles) + " --every " +
                                    std::to_string(c.every) + " --movie " + movie.toStdString() + " --lossless");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(QFile::exists(movie + ".json")) << "the movie says how it was made";
    const QByteArray frames = DecodedFrames(movie);
    ASSERT_EQ(frames.size(), kFrameBytes * static_cast<qint64>(c.frames.size()));
    for (std::size_t k = 0; k < c.frames.size(); ++k) {
      const int n = c.frames[k];
      const QString shot = dir.filePath(QStringLiteral("shot-%1.bmp").arg(n));
      std::string drawAfter = c.more;
      if (drawAfter.find("--draw-after 7") != std::string::npos && n < 7) drawAfter.erase(drawAfter.find(" --draw-after"));
      const ToolRun s = RunCommand(kBatch + " --seed 11 --free 2000" + drawAfter + " --cycles " + std::to_string(n) +
                                   " --shot " + shot.toStdString());
      ASSERT_EQ(s.status, 0) << s.err;
      EXPECT_TRUE(frames.mid(static_cast<qsizetype>(k) * kFrameBytes, kFrameBytes) == ShotAsRgb(shot))
          << "frame " << k << " is not the picture after " << n << " cycles";
    }
    EXPECT_NE(frames.left(kFrameBytes), frames.right(kFrameBytes)) << "the field moved";
  }
}

TEST(Movie, LossyMoviesHoldEveryFrameAtTheFieldsSize) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/deps.sh installs it)";
  for (const char* suffix : {"mp4", "webm", "mkv"}) {
    SCOPED_TRACE(suffix);
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("run.%1").arg(QLatin1String(suffix)));
    const ToolRun made = RunCommand(kBatch + " --seed 3 --free 2000 --cycles 95 --every 10 --fps 12 --movie " +
                                    movie.toStdString());
    ASSERT_EQ(made.status, 0) << made.err;
    const ToolRun probe = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=nb_read_frames,width,height,r_frame_rate -of csv=p=0 " + movie.toStdString());
    EXPECT_EQ(probe.out, "1000,1000,12/1,11\n");  // 0, 10, …, 90 and 95
    EXPECT_EQ(Left(dir), QStringList({QStringLiteral("run.%1").arg(suffix), QStringLiteral("run.%1.json").arg(suffix)}));
  }
}

// A stand-in for ffmpeg that takes a little input and fails, as a full disk or a broken codec would.
QString FailingFfmpeg(const QTemporaryDir& bin) {
  const QString path = bin.filePath("ffmpeg");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write("#!/bin/sh\nhead -c 100000 >/dev/null\necho 'No space left on device' >&2\nexit 1\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

TEST(Movie, AFailedEncodeLeavesTheOldFileAndNothingBesideIt) {
  QTemporaryDir dir, bin;
  ASSERT_FALSE(FailingFfmpeg(bin).isEmpty());
  const QString movie = dir.filePath("run.mp4");
  testing::Write(movie, "an older movie");
  const ToolRun run = RunCommand("PATH=" + bin.path().toStdString() + ":/usr/bin:/bin " + kBatch +
                                 " --seed 3 --free 2000 --cycles 50 --every 10 --movie " + movie.toStdString());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Cannot write file \"" + movie.toStdString() + "\": ffmpeg"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("collisions"), std::string::npos) << "the run goes on and says what it did";
  EXPECT_EQ(ReadAll(movie), QByteArray("an older movie"));
  EXPECT_EQ(Left(dir), QStringList{"run.mp4"});
}

// Without ffmpeg, or with an ffmpeg but no ffprobe to count what it wrote, nothing runs: the message
// names the package that brings them.
TEST(Movie, WithoutFfmpegOrFfprobeNothingRuns) {
  QTemporaryDir bin;
  ASSERT_FALSE(FailingFfmpeg(bin).isEmpty());
  const struct {
    const char* what;
    std::string path;  // the PATH the tool runs with
    const char* said;
  } cases[] = {
      {"no ffmpeg", QTemporaryDir().path().toStdString(),
       "making a movie needs ffmpeg, and there is none on the PATH: install the package ffmpeg (on Debian: apt-get install ffmpeg)"},
      {"ffmpeg without ffprobe", bin.path().toStdString(),
       "checking a movie needs ffprobe, and there is none beside ffmpeg or on the PATH: it comes with the package ffmpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const ToolRun run = RunCommand("PATH=" + c.path + " " + kBatch + " --cycles 10 --movie " + dir.filePath("run.mp4").toStdString());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << "nothing is run";
    EXPECT_TRUE(Left(dir).isEmpty());
  }
}

// Whether a process whose command line holds `text` is still running (an ffmpeg writing a file).
bool Running(const QString& text) {
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile cmdline("/proc/" + pid + "/cmdline");
    if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8())) return true;
  }
  return false;
}

// Ctrl+C, SIGTERM and a hang-up alike: the encode is abandoned, ffmpeg ended, nothing left.
TEST(Movie, InterruptedTheEncodeIsAbandoned) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/deps.sh installs it)";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    QTemporaryDir dir;
    const QString movie = dir.filePath("long.mp4");
    QProcess batch;
    batch.start(QString::fromStdString(kBatch), {"--seed", "3", "--cycles", "100000000", "--every", "10", "--movie", movie});
    ASSERT_TRUE(batch.waitForStarted());
    // Frames are on their way once the file beside the movie has grown.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QString part;
    auto besideHasGrown = [&] {
      for (const QString& name : Left(dir)) {
        if (name.endsWith(".part") && QFileInfo(dir.filePath(name)).size() > 0) part = name;
      }
      return !part.isEmpty();
    };
    while (!besideHasGrown() && std::chrono::steady_clock::now() < limit) batch.waitForFinished(50);
    ASSERT_TRUE(besideHasGrown()) << "no frames were written: " << batch.readAllStandardError().toStdString();
    ASSERT_TRUE(Running(part)) << "ffmpeg writes " << part.toStdString();
    ::kill(static_cast<pid_t>(batch.processId()), signal);
    ASSERT_TRUE(batch.waitForFinished(60'000)) << signal;
    EXPECT_EQ(batch.exitStatus(), QProcess::CrashExit) << signal << ": it ends as the signal ends a program";
    EXPECT_TRUE(Left(dir).isEmpty()) << signal << ": " << Left(dir).join(", ").toStdString();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Running(part) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(Running(part)) << signal << ": ffmpeg is ended too";
  }
}

// A disk that fills while ffmpeg writes: ffmpeg may still end well, with the movie cut short. The movie
// is checked (its frames counted) and neither it nor its record appears; the message names the movie
// and the reason. The same movie on a disk with room appears with its record.
TEST(Movie, AMovieCutShortByAFullDiskIsNotKept) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/deps.sh installs it)";
  for (const char* kind : {"mkv", "webm", "mp4"}) {
    testing::SmallDisk disk("200k");
    if (!disk.Ready()) GTEST_SKIP() << "a full file system needs root to mount it";
    const QString movie = disk.Path(QStringLiteral("a.%1").arg(kind));
    const ToolRun run = RunCommand(kBatch + " --seed 1 --cycles 300 --every 10 --movie " + movie.toStdString());
    EXPECT_EQ(run.status, 1) << kind << ": " << run.err;
    EXPECT_NE(run.err.find("Cannot write file \"" + movie.toStdString() + "\""), std::string::npos) << kind << ": " << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << kind << ": " << run.err;
    EXPECT_TRUE(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << kind << ": " << QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    ASSERT_TRUE(disk.Grow("8m"));
    const ToolRun roomy = RunCommand(kBatch + " --seed 1 --cycles 300 --every 10 --movie " + movie.toStdString());
    EXPECT_EQ(roomy.status, 0) << kind << ": " << roomy.err;
    EXPECT_TRUE(QFile::exists(movie) && QFile::exists(movie + ".json")) << kind;
  }
}

}  // namespace
}  // namespace veltrane
