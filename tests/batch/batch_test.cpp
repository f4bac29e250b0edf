// veltrane-batch: its command line, and what the real program prints and writes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "batch_options.h"
#include "bmp_reader.h"
#include "laid_out.h"
#include "render/caption.h"
#include "render/field_render.h"
#include "render/follow.h"
#include "render/teaching_view.h"
#include "run_tool.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

struct OptionCase {
  std::vector<std::string> args;
  bool ok;
  const char* errorPart;  // when not ok: part of the message
};

TEST(BatchOptions, AcceptWhatTheHelpDescribesAndRejectTheRestClearly) {
  const OptionCase cases[] = {
      {{}, true, ""},
      {{"--free", "abc", "--flux=250", "--diameter", "0,02", "--step=x"}, true, ""},
      {{"--distribution", "4", "--seed", "18446744073709551615", "--cycles", "0", "--json"}, true, ""},
      {{"--locale", "de_DE", "--dump", "out.csv"}, true, ""},
      {{"--bogus"}, false, "unknown option \"--bogus\""},
      {{"-x"}, false, "unknown option"},
      {{"run"}, false, "unknown option \"run\""},
      {{"--cycles"}, false, "--cycles needs a value"},
      {{"--cycles", "-5"}, false, "--cycles takes a whole number"},
      {{"--cycles", "1e3"}, false, "--cycles takes a whole number"},
      {{"--cycles", "99999999999999999999"}, false, "--cycles takes"},
      {{"--seed", "-1"}, false, "--seed takes a whole number"},
      {{"--seed", "18446744073709551616"}, false, "--seed takes"},
      {{"--seed", ""}, false, "--seed takes"},
      {{"--distribution", "0"}, false, "--distribution takes 1, 2, 3 or 4"},
      {{"--distribution", "5"}, false, "--distribution takes"},
      {{"--distribution", "2.0"}, false, "--distribution takes"},
      {{"--json=yes"}, false, "--json takes no value"},
      {{"--count-from", "2147483648"}, false, "--count-from takes"},
      {{"--count-from", "2147483647"}, true, ""},
      {{"--dump="}, false, "--dump needs a file name"},
      {{"--shot"}, false, "--shot needs a value"},
      {{"--settings=1"}, false, "--settings takes no value"},
  };
  for (const auto& c : cases) {
    const batch::ParseResult r = batch::ParseOptions(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.error.empty(), c.ok) << joined << "-> " << r.error;
    if (!c.ok) {
      EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << joined << "-> " << r.error;
    }
  }
  const batch::ParseResult r = batch::ParseOptions({"--free", "abc", "--flux=250", "--seed", "9"});
  EXPECT_EQ(r.options.free, "abc");
  EXPECT_EQ(r.options.flux, "250");
  EXPECT_EQ(r.options.seed, 9U);
  EXPECT_FALSE(r.options.diameter.has_value());
}

struct BatchRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool with the given arguments; environment assignments ("NAME=value ...") may go before it.
BatchRun RunBatch(const std::string& args, const std::string& environment = "") {
  const auto errFile = std::filesystem::temp_directory_path() / ("batch-err-" + std::to_string(::getpid()));
  const std::string command = environment + " " + VELTRANE_BATCH_PATH + " " + args + " 2>" + errFile.string();
  BatchRun run{};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, "", "popen failed"};
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream err(errFile);
  run.err.assign(std::istreambuf_iterator<char>(err), {});
  std::filesystem::remove(errFile);
  return run;
}

// A home folder of the test's own, with a settings file holding `bytes` where one is given (a FIFO for
// "fifo"), and the environment that points the batch tool at it.
struct SettingsHome {
  QTemporaryDir home;
  explicit SettingsHome(const QByteArray& bytes = {}) {
    QDir(home.path()).mkpath("Documents/Oxvelda/Veltrane");
    if (bytes.isEmpty()) return;
    if (bytes == "fifo") {
      ::mkfifo(QFile::encodeName(Path()).constData(), 0600);
      return;
    }
    QFile settings(Path());
    if (settings.open(QIODevice::WriteOnly)) settings.write(bytes);
  }
  QString Path() const { return home.filePath("Documents/Oxvelda/Veltrane/veltrane2.txt"); }
  // Documents is $HOME/Documents when no user-dirs file says otherwise.
  std::string Environment(const std::string& locale = "C") const {
    return "HOME=" + home.path().toStdString() + " XDG_CONFIG_HOME=" + home.path().toStdString() + "/none LANG=" +
           locale + " LC_ALL=" + locale + " LC_NUMERIC=" + locale;
  }
};

// The value text of one key of the batch tool's one-line JSON object: a string with its quotes, or a number.
std::string JsonField(const std::string& json, const std::string& key) {
  const std::string tag = "\"" + key + "\": ";
  const auto at = json.find(tag);
  if (at == std::string::npos) return "<missing>";
  const auto begin = at + tag.size();
  const auto end = json[begin] == '"' ? json.find('"', begin + 1) + 1 : json.find_first_of(",}", begin);
  return json.substr(begin, end - begin);
}

// The same run in this process.
std::unique_ptr<Simulation> RunHere(uint64_t seed, int32_t dist, Parameters p, int cycles) {
  auto sim = testing::LaidOut(seed, dist, p);
  for (int k = 0; k < cycles; ++k) sim->RunCycle();
  return sim;
}

TEST(BatchProgram, JsonReportsTheBoxTextsAndTheSameRunAsTheEngine) {
  const BatchRun run = RunBatch("--json --seed 7 --cycles 300 --free 2000 --flux 250 --diameter 0.05 --step 0.03 "
                           "--distribution 2");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(JsonField(run.out, "free"), "\"2000\"");
  EXPECT_EQ(JsonField(run.out, "flux"), "\"200\"");
  EXPECT_EQ(JsonField(run.out, "diameter"), "\"0.05\"");
  EXPECT_EQ(JsonField(run.out, "step"), "\"0.005\"");  // 0.03 is above half the diameter
  EXPECT_EQ(JsonField(run.out, "total"), "\"2200\"");
  EXPECT_EQ(JsonField(run.out, "distribution"), "2");
  EXPECT_EQ(JsonField(run.out, "seed"), "7");
  EXPECT_EQ(JsonField(run.out, "cycles"), "300");
  EXPECT_NE(JsonField(run.out, "seconds"), "<missing>");
  EXPECT_NE(JsonField(run.out, "cycles_per_second"), "<missing>");
  const auto here = RunHere(7, 2, ValidateParameters({0.05, 0.005, 200, 2000}), 300);
  ASSERT_GT(here->Collisions, 0);
  EXPECT_EQ(JsonField(run.out, "collisions"), std::to_string(here->Collisions));
}

// The processors a run may use are those the system gives it: under taskset, the threads of auto are
// no more than the processors it names, whatever the machine has.
TEST(BatchProgram, AutoTakesOnlyTheProcessorsGiven) {
  if (std::system("command -v taskset >/dev/null 2>&1") != 0) GTEST_SKIP() << "no taskset";
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  }
  if (cpus.size() < 3) GTEST_SKIP() << "fewer than three processors here";
  for (const std::size_t n : {std::size_t{1}, std::size_t{2}}) {
    std::string list;
    for (std::size_t k = 0; k < n; ++k) list += (k ? "," : "") + std::to_string(cpus[k]);
    const BatchRun run = RunBatch("--json --seed 3 --cycles 50 --free 10000", "taskset -c " + list);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(JsonField(run.out, "threads"), std::to_string(n)) << "under taskset -c " << list;
  }
}

// The count runs on from 2147483647 to 0; the run itself does not depend on the count.
TEST(BatchProgram, CountWrapsWithoutChangingTheRun) {
  const BatchRun plain = RunBatch("--json --seed 4 --cycles 300 --free 2000");
  const BatchRun wrapped = RunBatch("--json --seed 4 --cycles 300 --free 2000 --count-from 2147483500");
  ASSERT_EQ(wrapped.status, 0) << wrapped.err;
  EXPECT_EQ(JsonField(plain.out, "count"), "300");
  EXPECT_EQ(JsonField(wrapped.out, "count"), "152");  // 2147483500 + 300 - 2^31
  EXPECT_EQ(JsonField(wrapped.out, "collisions"), JsonField(plain.out, "collisions"));
}

// What the tool writes to a terminal of its own (a pseudo-terminal), read until `until` appears or the
// limit passes; then `signal` (0: none) is sent and the rest is read to the end.
struct TerminalRun {
  std::string shown;
  bool appeared = false;
  int status = -1;
};
TerminalRun RunOnATerminal(const std::vector<std::string>& args, const std::string& until, int signal) {
  TerminalRun r;
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::vector<char*> argv{const_cast<char*>(VELTRANE_BATCH_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VELTRANE_BATCH_PATH, argv.data());
    ::_exit(127);
  }
  if (child < 0) return r;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool signalled = false;
  for (;;) {
    if (!signalled && (r.appeared = r.shown.find(until) != std::string::npos)) {
      if (signal != 0) ::kill(child, signal);
      signalled = true;
    }
    if (std::chrono::steady_clock::now() > limit) {
      ::kill(child, SIGKILL);
      break;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the terminal closed: the tool has ended
    r.shown.append(buf, static_cast<std::size_t>(n));
  }
  ::close(master);
  ::waitpid(child, &r.status, 0);
  return r;
}

// On a terminal a run shows its progress on stderr with the time left, and clears it when it ends, also
// when it is interrupted; in a pipe it shows none. No assumption on the machine's speed: the long run is
// watched until its bar appears.
TEST(BatchProgram, ProgressBarOnlyOnATerminalAndClearedWhenInterrupted) {
  const BatchRun piped = RunBatch("--free 1000 --seed 1 --cycles 3000 --json");
  EXPECT_EQ(piped.err.find('['), std::string::npos) << "no progress bar in a pipe";

  const TerminalRun interrupted =
      RunOnATerminal({"--free", "1000", "--seed", "1", "--cycles", "2000000000"}, "/2000000000 cycles, about ", SIGINT);
  ASSERT_TRUE(interrupted.appeared) << "no bar within two minutes: " << interrupted.shown.substr(0, 200);
  EXPECT_TRUE(WIFSIGNALED(interrupted.status) && WTERMSIG(interrupted.status) == SIGINT);
  const std::string clear = "\r" + std::string(80, ' ') + "\r";
  ASSERT_GE(interrupted.shown.size(), clear.size());
  EXPECT_EQ(interrupted.shown.substr(interrupted.shown.size() - clear.size()), clear)
      << "the bar line is cleared: ..." << interrupted.shown.substr(interrupted.shown.size() - 100);
}

// The clock's seed is reported, and running again with it repeats the run: a distribution that draws,
// and a check that another seed gives another layout, so that the test could fail.
TEST(BatchProgram, ClockSeedIsReportedSoTheRunCanBeRepeated) {
  QTemporaryDir dir;
  auto dump = [&](const std::string& name, const std::string& seed) {
    const std::string file = dir.filePath(QString::fromStdString(name)).toStdString();
    const BatchRun run = RunBatch("--json --cycles 50 --free 1000 --distribution 2 --dump " + file + seed);
    std::ifstream in(file);
    return std::make_pair(run, std::string(std::istreambuf_iterator<char>(in), {}));
  };
  const auto [first, firstTable] = dump("first.csv", "");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string seed = JsonField(first.out, "seed");
  ASSERT_NE(seed, "<missing>");
  const auto [again, againTable] = dump("again.csv", " --seed " + seed);
  EXPECT_EQ(againTable, firstTable);
  const auto [other, otherTable] = dump("other.csv", " --seed " + std::to_string(std::stoull(seed) + 1));
  EXPECT_NE(otherTable, firstTable) << "another seed lays out otherwise";
}

TEST(BatchProgram, DumpHoldsEveryFieldExactly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.filePath(QStringLiteral("dump.csv")).toStdString();
  const BatchRun run = RunBatch("--seed 11 --cycles 120 --free 1500 --flux 300 --distribution 4 --dump " + file);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto here = RunHere(11, 4, ValidateParameters({0.01, 0.005, 300, 1500}), 120);

  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "index,X,Y,Angle,Hit,IsFlux,DrawnX,DrawnY");
  int32_t rows = 0;
  int32_t turned = 0;
  while (std::getline(in, line)) {
    ++rows;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, ',');) f.push_back(cell);
    ASSERT_EQ(f.size(), 8U) << line;
    const TParticle p = here->Particles().Record(rows);
    auto exact = [](const std::string& text) {
      double v = 0;
      std::from_chars(text.data(), text.data() + text.size(), v);
      return std::bit_cast<uint64_t>(v);
    };
    ASSERT_EQ(f[0], std::to_string(rows));
    ASSERT_EQ(exact(f[1]), std::bit_cast<uint64_t>(p.X)) << line;
    ASSERT_EQ(exact(f[2]), std::bit_cast<uint64_t>(p.Y)) << line;
    ASSERT_EQ(exact(f[3]), std::bit_cast<uint64_t>(p.Angle)) << line;
    ASSERT_EQ(f[4], std::to_string(p.Hit));
    ASSERT_EQ(f[5], std::to_string(p.IsFlux));
    ASSERT_EQ(f[6], "0");
    ASSERT_EQ(f[7], "0");
    turned += p.IsFlux == 1 && p.Angle != std::numbers::pi / 2;
  }
  EXPECT_EQ(rows, 1800);
  EXPECT_GT(turned, 0) << "the run should have deflected some flux granules";
}

TEST(BatchProgram, LocaleDecidesTheDecimalSeparator) {
  const BatchRun comma = RunBatch("--json --cycles 1 --locale de_DE --diameter 0,02 --step 0,004");
  ASSERT_EQ(comma.status, 0) << comma.err;
  EXPECT_EQ(JsonField(comma.out, "diameter"), "\"0,02\"");
  EXPECT_EQ(JsonField(comma.out, "step"), "\"0,004\"");
  const BatchRun dotUnderComma = RunBatch("--json --cycles 1 --locale de_DE --diameter 0.02");
  EXPECT_EQ(JsonField(dotUnderComma.out, "diameter"), "\"0,01\"");
  const BatchRun c = RunBatch("--json --cycles 1 --diameter 0,02");
  EXPECT_EQ(JsonField(c.out, "diameter"), "\"0.01\"") << "the C locale reads only '.'";
}

TEST(BatchProgram, BadCommandLinesAndUnwritableFilesFailWithAMessage) {
  const struct {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"--cycles x", 2, "--cycles takes a whole number"},
      {"--what", 2, "unknown option"},
      {"--locale xx_NOWHERE", 2, "unknown locale"},
      {"--cycles 1 --dump /nonexistent-folder/out.csv", 1,
       "Cannot write file \"/nonexistent-folder/out.csv\": No such file or directory"},
  };
  for (const auto& c : cases) {
    const BatchRun run = RunBatch(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
  const BatchRun help = RunBatch("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: veltrane-batch"), std::string::npos);
  const BatchRun summary = RunBatch("--cycles 20 --seed 1");
  EXPECT_EQ(summary.status, 0);
  EXPECT_NE(summary.out.find("collisions"), std::string::npos);
  EXPECT_NE(summary.out.find("seed           1"), std::string::npos);
}

// Options that would do nothing, or whose files would replace each other, are refused before the run;
// their neighbours that do something still run.
TEST(BatchProgram, OptionsThatWouldBeIgnoredOrLostAreRefused) {
  QTemporaryDir dir;
  const std::string f = dir.filePath("f").toStdString(), g = dir.filePath("g.bmp").toStdString();
  const std::string sameByAnotherName = dir.path().toStdString() + "/./f";
  const struct {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"--cycles 10 --draw-after 5", 2, "--draw-after draws the field for --shot or --movie, and there is neither"},
      {"--cycles 10 --fps 20", 2, "--fps is for --movie, and there is no --movie"},
      {"--cycles 10 --lossless", 2, "--lossless is for --movie, and there is no --movie"},
      {"--cycles 10 --movie " + f + ".avi", 2, "a movie is written as .mp4, .webm or .mkv, not \"f.avi\""},
      {"--cycles 10 --movie " + f + ".mp4 --lossless", 2, "a lossless movie is FFV1 in Matroska"},
      {"--cycles 10 --shot " + f + ".mkv --movie " + f + ".mkv", 2, "--shot and --movie name the same file"},
      {"--cycles 1000 --shot " + g + " --draw-after 2000", 2, "--draw-after 2000: the count never reaches it"},
      {"--cycles 10 --shot " + g + " --draw-after 0", 2, "the count never reaches it"},
      {"--cycles 10 --series " + f + " --dump " + f, 2, "--dump and --series name the same file"},
      {"--cycles 10 --dump " + f + " --shot " + sameByAnotherName, 2, "--dump and --shot name the same file"},
      {"--cycles 10 --shot " + g + " --draw-after 10", 0, ""},
      {"--cycles 20 --count-from 2147483640 --shot " + g + " --draw-after 3", 0, ""},  // past the wrap
      {"--cycles 10 --dump /dev/null --series /dev/null", 0, ""},                      // a device takes both
  };
  for (const auto& c : cases) {
    QFile::remove(QString::fromStdString(f));
    QFile::remove(QString::fromStdString(g));
    const BatchRun run = RunBatch(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    if (c.status == 2) {
      EXPECT_FALSE(QFile::exists(QString::fromStdString(f)) || QFile::exists(QString::fromStdString(g))) << c.args;
    }
  }
}

// Every file of a run, the records beside the outputs included, is compared as a file: two of them on
// one file are refused before anything runs, however the paths are spelt.
TEST(BatchProgram, NoTwoOfItsFilesLandOnOneFile) {
  QTemporaryDir dir;
  const struct {
    std::string args;
    const char* message;  // empty: the run goes ahead
  } cases[] = {
      {"--movie s.mkv --shot ./s.mkv", "--shot and --movie name the same file"},
      {"--dump d.csv --series ./d.csv", "--dump and --series name the same file"},
      {"--dump d.csv --series ../" + QFileInfo(dir.path()).fileName().toStdString() + "/d.csv", "--dump and --series name the same file"},
      {"--shot x.bmp --dump x.bmp.json", "--dump and the record of --shot name the same file"},
      {"--movie m.mkv --dump m.mkv.json", "--dump and the record of --movie name the same file"},
      {"--series s.csv --dump ./s.csv.json", "--dump and the record of --series name the same file"},
      {"--shot x.png --dump x.png.json", ""},  // a PNG keeps its record inside
  };
  for (const auto& c : cases) {
    const ::veltrane::testing::ToolRun run = ::veltrane::testing::RunCommand("cd '" + dir.path().toStdString() + "' && " + VELTRANE_BATCH_PATH +
                                                     " --cycles 10 " + c.args);
    EXPECT_EQ(run.status, *c.message ? 2 : 0) << c.args << ": " << run.err;
    if (*c.message) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
      EXPECT_TRUE(QDir(dir.path()).isEmpty()) << c.args << ": nothing is written";
    }
  }
}

// The picture the tool saves is the picture the window would show: drawn after the layout, then at the
// end of the cycles that raise the count to 2, 12, 22, ... and not after the last cycle.
TEST(BatchProgram, ShotIsThePictureAsTheWindowWouldShowIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("run.bmp");
  const BatchRun run = RunBatch("--seed 21 --cycles 107 --free 3000 --flux 300 --distribution 3 --shot " +
                                path.toStdString());
  ASSERT_EQ(run.status, 0) << run.err;

  auto sim = testing::LaidOut(21, 3, ValidateParameters({0.01, 0.005, 300, 3000}));
  QImage field = NewField();
  FieldRenderer renderer;
  renderer.DrawParticles(field, *sim);
  int32_t lastDrawnAt = -1;
  for (int k = 0; k < 107; ++k) {
    if (sim->RunCycle().drawDue) {
      renderer.DrawParticles(field, *sim);
      lastDrawnAt = sim->Cycles;
    }
  }
  ASSERT_EQ(lastDrawnAt, 102);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bmp = file.readAll();
  ASSERT_EQ(bmp.size(), 3000054);
  int differing = 0;
  for (int row = 0; row < 1000; ++row) {
    for (int column = 0; column < 1000; ++column) differing += testing::BmpPixel(bmp, column, row) != field.pixel(column, row);
  }
  EXPECT_EQ(differing, 0);
}

TEST(BatchProgram, SettingsFileGivesTheStartingTextsAndOptionsWin) {
  const SettingsHome home("2000\r\n0.02\r\n0.004\r\n100\r\n3\r\n");
  const std::string env = home.Environment();

  const BatchRun run = RunBatch("--settings --json --cycles 1", env);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(JsonField(run.out, "free"), "\"2000\"");
  EXPECT_EQ(JsonField(run.out, "diameter"), "\"0.02\"");
  EXPECT_EQ(JsonField(run.out, "step"), "\"0.004\"");
  EXPECT_EQ(JsonField(run.out, "flux"), "\"100\"");
  EXPECT_EQ(JsonField(run.out, "distribution"), "3");

  const BatchRun beside = RunBatch("--settings --json --cycles 1 --flux 300 --distribution 2", env);
  ASSERT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(JsonField(beside.out, "flux"), "\"300\"");
  EXPECT_EQ(JsonField(beside.out, "free"), "\"2000\"");
  EXPECT_EQ(JsonField(beside.out, "distribution"), "2");
}

// A file the window wrote under a comma locale is read in the user's locale, as the window reads it.
TEST(BatchProgram, SettingsFileIsReadInTheUsersLocale) {
  const SettingsHome home("2000\r\n0,02\r\n0,004\r\n100\r\n3\r\n");
  const std::string env = home.Environment("de_DE.UTF-8");
  const BatchRun run = RunBatch("--settings --json --cycles 1", env);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(JsonField(run.out, "diameter"), "\"0,02\"");
  EXPECT_EQ(JsonField(run.out, "step"), "\"0,004\"");
  // Under a locale with the other separator the file's numbers are still read, not lost.
  const BatchRun c = RunBatch("--settings --json --cycles 1 --locale C", env);
  EXPECT_EQ(JsonField(c.out, "diameter"), "\"0.02\"");
  EXPECT_EQ(JsonField(c.out, "step"), "\"0.004\"");
}

// Output into a pipe, a device or a folder: the pipe gets the table, a device stays a device (made here
// with mknod, root only), a folder is refused with the system's reason.
TEST(BatchProgram, PipesAndDevicesAreWrittenIntoAndStayWhatTheyAre) {
  const BatchRun piped = RunBatch("--cycles 1 --free 1000 --dump /dev/stdout --json");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.rfind("index,X,Y,Angle,Hit,IsFlux,DrawnX,DrawnY\n", 0), 0u) << piped.out.substr(0, 80);

  QTemporaryDir dir;
  const BatchRun folder = RunBatch("--cycles 1 --dump " + dir.path().toStdString());
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;

  const std::string null = dir.filePath("null").toStdString(), full = dir.filePath("full").toStdString();
  if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 || ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here (needs root)";
  }
  struct stat st {};
  for (const std::string option : {"--dump ", "--shot "}) {
    const BatchRun swallowed = RunBatch("--cycles 1 --free 1000 " + option + null);
    EXPECT_EQ(swallowed.status, 0) << option << swallowed.err;
    const BatchRun refused = RunBatch("--cycles 1 --free 1000 " + option + full);
    EXPECT_EQ(refused.status, 1) << option;
    EXPECT_NE(refused.err.find("Cannot write file \"" + full + "\": No space left on device"), std::string::npos)
        << refused.err;
    ASSERT_EQ(::stat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << option;
    ASSERT_EQ(::stat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << option;
  }
}

// The JSON for scripts: valid JSON; the texts as the boxes show them beside the values in use as
// numbers; a clock seed that survives a reader taking numbers as doubles; a large seed given by the
// user as a string; seconds in their shortest exact form.
TEST(BatchProgram, JsonThatScriptsCanTrust) {
  const BatchRun run = RunBatch("--json --cycles 30 --free 49,500 --flux 250 --diameter 0.02 --step x");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string check = "python3 -c 'import json,sys; d=json.load(sys.stdin); v=d[\"values\"]; "
                            "assert (v[\"free\"], v[\"flux\"], v[\"total\"]) == (49500, 200, 49700), v; "
                            "assert (v[\"diameter\"], v[\"step\"]) == (0.02, 0.002), v; "
                            "assert (d[\"free\"], d[\"flux\"], d[\"step\"]) == (\"49500\", \"200\", \"0.002\"), d; "
                            "assert int(float(d[\"seed\"])) == d[\"seed\"], d[\"seed\"]'";
  FILE* python = ::popen(check.c_str(), "w");
  ASSERT_NE(python, nullptr);
  std::fputs(run.out.c_str(), python);
  EXPECT_EQ(::pclose(python), 0) << "json.load and the checks above: " << run.out;

  const std::string seed = JsonField(run.out, "seed");
  EXPECT_LT(std::stoull(seed), uint64_t{1} << 53U) << "a clock seed a double holds exactly";
  const std::string seconds = JsonField(run.out, "seconds");
  char shortest[32];
  const auto [end, ec] = std::to_chars(shortest, shortest + sizeof shortest, std::stod(seconds));
  EXPECT_EQ(seconds, std::string(shortest, end)) << "the shortest text that reads back the same";

  const BatchRun big = RunBatch("--json --cycles 1 --seed 18446744073709551615");
  EXPECT_EQ(JsonField(big.out, "seed"), "\"18446744073709551615\"");
  const BatchRun edge = RunBatch("--json --cycles 1 --seed 9007199254740991");
  EXPECT_EQ(JsonField(edge.out, "seed"), "9007199254740991");
}

// --view: plain is the --shot picture byte for byte; in the teaching view the struck granules (from the
// dump: Hit -1, their DrawnX and DrawnY) are drawn in the strike colours and the others as before.
TEST(BatchProgram, TheTeachingViewMarksTheStruckGranulesAndThePlainViewIsTheShot) {
  QTemporaryDir dir;
  const std::string run = "--seed 4 --cycles 2500 --free 20000 --distribution 2 ";
  const QString plain = dir.filePath("plain.bmp"), asked = dir.filePath("asked.bmp"), strikes = dir.filePath("strikes.bmp"),
                dump = dir.filePath("dump.csv");
  ASSERT_EQ(RunBatch(run + "--shot " + plain.toStdString()).status, 0);
  ASSERT_EQ(RunBatch(run + "--view plain --shot " + asked.toStdString()).status, 0);
  const BatchRun taught = RunBatch(run + "--view strikes --shot " + strikes.toStdString() + " --dump " + dump.toStdString());
  ASSERT_EQ(taught.status, 0) << taught.err;
  QFile a(plain), b(asked), c(strikes), d(dump);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly) && d.open(QIODevice::ReadOnly));
  const QByteArray plainBytes = a.readAll(), strikeBytes = c.readAll();
  EXPECT_EQ(b.readAll(), plainBytes) << "--view plain is the plain shot";
  int struck = 0, marked = 0, unstruck = 0, unchanged = 0;
  const QList<QByteArray> rows = d.readAll().trimmed().split('\n');
  for (qsizetype k = 1; k < rows.size(); ++k) {
    // index, X, Y, Angle, Hit, IsFlux, DrawnX, DrawnY
    const QList<QByteArray> f = rows[k].split(',');
    const int hit = f[4].toInt(), flux = f[5].toInt(), x = f[6].toInt(), y = f[7].toInt();
    const int row = 999 - y;
    if (flux != 0 || x < 0 || x > 999 || y < 0 || y > 999 || (x < 300 && row < 96)) continue;  // the legend's corner
    const QRgb shown = testing::BmpPixel(strikeBytes, x, row) | 0xff000000U;
    if (hit != 0) {
      ++struck;
      marked += shown == kStruckColour || shown == kFreshColour || shown == kFluxMarkColour;
    } else {
      ++unstruck;
      unchanged += shown == (testing::BmpPixel(plainBytes, x, row) | 0xff000000U);
    }
  }
  ASSERT_GT(struck, 500);
  EXPECT_EQ(marked, struck) << "every struck granule shows a mark";
  EXPECT_GT(unchanged, unstruck * 9 / 10) << "most others look as in the plain view (the rest lie under a mark)";
  const BatchRun refused = RunBatch("--cycles 10 --view strikes");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--view strikes is the picture of --shot or --movie"), std::string::npos) << refused.err;
  EXPECT_EQ(RunBatch("--cycles 10 --view bright --shot " + asked.toStdString()).status, 2);
}

// --follow N: the shot is the plain one but for the trail, drawn in its colour, that ends in a frame
// around where the granule was drawn last (the dump's DrawnX and DrawnY); --marks large draws the
// teaching view's marks larger. Both refused where they would do nothing.
TEST(BatchProgram, AFollowedGranulesTrailEndsWhereItWasDrawn) {
  QTemporaryDir dir;
  const std::string run = "--seed 4 --cycles 1200 --free 5000 --distribution 2 ";
  const QString plain = dir.filePath("plain.bmp"), followed = dir.filePath("followed.bmp"), dump = dir.filePath("dump.csv");
  const int slot = 5000 + 250;  // a flux granule: the free ones come first
  ASSERT_EQ(RunBatch(run + "--shot " + plain.toStdString()).status, 0);
  const BatchRun with = RunBatch(run + "--follow " + std::to_string(slot) + " --shot " + followed.toStdString() + " --dump " +
                                 dump.toStdString());
  ASSERT_EQ(with.status, 0) << with.err;
  QFile a(plain), b(followed), d(dump);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && d.open(QIODevice::ReadOnly));
  const QByteArray p = a.readAll(), f = b.readAll();
  int differ = 0, trail = 0;
  for (int row = 0; row < 1000; ++row) {
    for (int column = 0; column < 1000; ++column) {
      const QRgb x = testing::BmpPixel(f, column, row) | 0xff000000U;
      if (x == (testing::BmpPixel(p, column, row) | 0xff000000U)) continue;
      ++differ;
      trail += x == kTrailColour;
    }
  }
  EXPECT_GT(differ, 300) << "a trail over 1,200 cycles";
  EXPECT_EQ(trail, differ) << "only the trail's pixels differ from the plain shot";
  // The frame around the granule's last drawn pixel: its corners in the trail's colour.
  const QList<QByteArray> rows = d.readAll().trimmed().split('\n');
  const QList<QByteArray> fields = rows[slot].split(',');  // the header, then slot 1, 2, ...
  ASSERT_EQ(fields[0].toInt(), slot);
  const int x = fields[6].toInt(), row = 999 - fields[7].toInt(), half = kTrailHeadSide / 2;
  for (const auto& [dx, dy] : {std::pair{-half, -half}, std::pair{half, -half}, std::pair{-half, half}, std::pair{half, half}}) {
    EXPECT_EQ(testing::BmpPixel(f, x + dx, row + dy) | 0xff000000U, kTrailColour) << dx << "," << dy;
  }
  const QString normal = dir.filePath("normal.bmp"), large = dir.filePath("large.bmp");
  ASSERT_EQ(RunBatch(run + "--view strikes --shot " + normal.toStdString()).status, 0);
  ASSERT_EQ(RunBatch(run + "--view strikes --marks large --shot " + large.toStdString()).status, 0);
  QFile n(normal), l(large);
  ASSERT_TRUE(n.open(QIODevice::ReadOnly) && l.open(QIODevice::ReadOnly));
  const QByteArray nb = n.readAll(), lb = l.readAll();
  int struckNormal = 0, struckLarge = 0;
  for (int r = 100; r < 1000; ++r) {  // below the legend
    for (int c = 0; c < 1000; ++c) {
      struckNormal += (testing::BmpPixel(nb, c, r) | 0xff000000U) == kStruckColour;
      struckLarge += (testing::BmpPixel(lb, c, r) | 0xff000000U) == kStruckColour;
    }
  }
  EXPECT_GT(struckLarge, struckNormal * 3 / 2) << "large marks cover more of the field";
  const struct {
    std::string args, says;
  } refused[] = {{"--cycles 10 --follow 3", "--follow draws a trail on --shot or --movie"},
                 {"--cycles 10 --follow 0 --shot " + followed.toStdString(), "--follow takes a granule's number from 1"},
                 {"--cycles 10 --follow 10501 --shot " + followed.toStdString(), "--follow 10501: there is no such granule (the run has 10500)"},
                 {"--cycles 10 --marks large --shot " + followed.toStdString(), "--marks large is the teaching view's"},
                 {"--cycles 10 --view strikes --marks huge --shot " + followed.toStdString(), "--marks takes normal or large"}};
  for (const auto& r : refused) {
    const BatchRun no = RunBatch(r.args);
    EXPECT_EQ(no.status, 2) << r.args;
    EXPECT_NE(no.err.find(r.says), std::string::npos) << no.err;
  }
}

// --caption: the same picture above a band along the bottom, in which the caption's text stands (light
// pixels on the dark band); refused without a picture.
TEST(BatchProgram, ACaptionStandsInItsBandAndNowhereElse) {
  QTemporaryDir dir;
  const std::string run = "--seed 4 --cycles 300 --free 5000 --distribution 2 ";
  const QString plain = dir.filePath("plain.bmp"), captioned = dir.filePath("captioned.bmp");
  ASSERT_EQ(RunBatch(run + "--shot " + plain.toStdString()).status, 0);
  const BatchRun with = RunBatch(run + "--caption --shot " + captioned.toStdString());
  ASSERT_EQ(with.status, 0) << with.err;
  QFile a(plain), b(captioned);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  const QByteArray p = a.readAll(), c = b.readAll();
  int above = 0, light = 0;
  for (int row = 0; row < 1000; ++row) {
    for (int column = 0; column < 1000; ++column) {
      const QRgb x = testing::BmpPixel(c, column, row);
      if (row < 1000 - kCaptionHeight) {
        above += x != testing::BmpPixel(p, column, row);
      } else {
        light += qGray(x) > 200;
      }
    }
  }
  EXPECT_EQ(above, 0) << "the picture above the band is the plain shot";
  EXPECT_GT(light, 2000) << "the caption's text";
  EXPECT_EQ(RunBatch("--cycles 10 --caption").status, 2);
}

// A headless tool says nothing it was not asked for, also where its text needs fonts and the session
// has no runtime folder (cron, Slurm, ssh without a login).
TEST(BatchProgram, PicturesWithTextSayNothingUnasked) {
  QTemporaryDir dir;
  for (const char* picture : {"--caption", "--view strikes"}) {
    const BatchRun run = RunBatch(std::string("--seed 4 --cycles 20 --free 1000 ") + picture + " --shot " +
                                      dir.filePath("p.png").toStdString(), "env -u XDG_RUNTIME_DIR");
    EXPECT_EQ(run.status, 0) << picture;
    EXPECT_EQ(run.err, "") << picture;
  }
}

// The run in time: its blocks add up to the measured strikes, a fixed layout gets an error of its rate
// from its blocks, the drift's fields are there (null where they cannot be told), and the summary for
// people names the window and the verdict.
TEST(BatchProgram, TheWindowInBlocksTheDriftAndTheErrorsAreReported) {
  const BatchRun run = RunBatch("--json --distribution 1 --free 3000 --cycles 1000 --warmup 200 --blocks 300");
  ASSERT_EQ(run.status, 0) << run.err;
  // 800 cycles at a wrap period of 1,996: no whole period, too short to tell, and no error of the rate.
  const std::string check =
      "python3 -c 'import json,sys; d=json.load(sys.stdin); b=d[\"blocks\"]; r=d[\"drift\"]; "
      "assert [(x[\"first_cycle\"], x[\"last_cycle\"]) for x in b] == [(201, 500), (501, 800), (801, 1000)], b; "
      "assert sum(x[\"strikes\"] for x in b) == d[\"measured_strikes\"], d; "
      "assert all(0 <= x[\"flux_heading\"] <= 3.141592653589793 for x in b), b; "
      "assert sum(x[\"repeat_strikes\"] for x in b) == r[\"repeat_strikes\"] <= d[\"measured_strikes\"], d; "
      "assert list(b[0]) == [\"first_cycle\", \"last_cycle\", \"strikes\", \"strikes_per_1000_cycles\", "
      "\"strikes_per_flux_per_cycle\", \"flux_heading\", \"repeat_strikes\"], b[0]; "
      "assert d[\"verdict\"] == r[\"verdict\"] == \"too short to tell\", d; "
      "assert r[\"too_short\"] == \"fewer than 32 wrap periods\" and r[\"batch_cycles\"] == 1996, r; "
      "assert r[\"batches\"] == 0 and r[\"drift_p_value\"] is None and r[\"block_cycles\"] == 300, r; "
      "assert d[\"strikes_per_1000_cycles_se\"] is None and d[\"strikes_per_flux_per_cycle_se\"] is None, d; "
      "assert r[\"first_half_rate\"] is not None and \"settled\" not in d and \"settle_tolerance\" not in r, d'";
  FILE* python = ::popen(check.c_str(), "w");
  ASSERT_NE(python, nullptr);
  std::fputs(run.out.c_str(), python);
  EXPECT_EQ(::pclose(python), 0) << "json.load and the checks above: " << run.out;

  // 50 wrap periods of 396 cycles, the rate falling by four fifths: drift, whatever the blocks shown;
  // the old --settle-tolerance is read and said to be no longer used.
  const std::string coarse = "--free 1000 --diameter 0.05 --step 0.025 --distribution 2 --seed 3 --cycles 22000 --warmup 2000";
  std::string verdict;
  for (const char* blocks : {"", " --blocks 100", " --blocks 7 --settle-tolerance 10%"}) {
    const BatchRun falling = RunBatch(coarse + blocks);
    ASSERT_EQ(falling.status, 0) << falling.err;
    const std::size_t at = falling.out.find("  verdict        ");
    ASSERT_NE(at, std::string::npos) << falling.out;
    const std::string line = falling.out.substr(at, falling.out.find('\n', at) - at);
    EXPECT_EQ(line.rfind("  verdict        drift (p = 0.000", 0), 0u) << line;
    EXPECT_NE(line.find("over 50 batches of one wrap period, 396 cycles"), std::string::npos) << line;
    if (verdict.empty()) verdict = line;
    EXPECT_EQ(line, verdict) << blocks;
    EXPECT_NE(falling.out.find("  trend          -8"), std::string::npos) << falling.out;
    EXPECT_EQ(falling.out.find("settled"), std::string::npos) << falling.out;
    EXPECT_EQ(falling.err.find("--settle-tolerance is no longer used") != std::string::npos,
              std::string(blocks).find("settle") != std::string::npos)
        << falling.err;
  }
  const struct {
    const char* args;
    const char* message;
  } refused[] = {{"--cycles 100 --blocks 0", "--blocks"},
                 {"--cycles 100 --blocks x", "--blocks"},
                 {"--cycles 100 --settle-tolerance -5%", "--settle-tolerance takes a share"},
                 {"--cycles 200001 --blocks 1", "into more than 100,000 blocks"}};
  for (const auto& c : refused) {
    const BatchRun bad = RunBatch(c.args);
    EXPECT_EQ(bad.status, 2) << c.args << ": " << bad.err;
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << c.args << ": " << bad.err;
  }
}

// A file that cannot be written is reported, and the run's summary still comes, with exit status 1;
// the readable summary keeps to the chosen locale's decimal separator.
TEST(BatchProgram, SummaryComesAlsoWhenAFileCannotBeWritten) {
  const BatchRun run = RunBatch("--cycles 20 --seed 3 --locale de_DE --dump /nonexistent-folder/t.csv "
                                "--shot /nonexistent-folder/f.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("t.csv"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("f.bmp"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("collisions"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("diameter       0,01"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('.'), std::string::npos) << "one decimal separator throughout: " << run.out;
  EXPECT_EQ(run.out.find("count shown"), std::string::npos);
  const BatchRun json = RunBatch("--json --cycles 5 --dump /nonexistent-folder/t.csv");
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(JsonField(json.out, "cycles"), "5");
}

// --settings without a settings file says so and goes on with the defaults.
TEST(BatchProgram, SettingsWithoutAFileSaysSo) {
  const SettingsHome home;
  const std::string env = home.Environment();
  const BatchRun run = RunBatch("--settings --json --cycles 1", env);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("there is no settings file"), std::string::npos) << run.err;
  EXPECT_EQ(JsonField(run.out, "free"), "\"10000\"");
  const BatchRun version = RunBatch("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("veltrane-batch ", 0), 0u) << version.out;
}

// The time series: a row every K cycles and one after the last, C-locale numbers whatever the locale,
// strikes adding up to the collisions, and the last row's collisions those of the summary.
TEST(BatchProgram, SeriesRowsAddUpToTheSummary) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("series.csv").toStdString();
  const BatchRun run = RunBatch("--json --seed 5 --cycles 350 --every 100 --locale de_DE --count-from 7 --series " + file);
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(file);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "cycle,collisions,strikes,seconds,flux_heading,repeat_strikes");
  std::vector<long long> counts;
  long long collisions = 0, strikes = 0;
  double lastSeconds = 0;
  while (std::getline(in, line)) {
    long long count = 0, strike = 0, repeats = -1;
    double seconds = 0, heading = -1;
    char tail = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lld,%lld,%lld,%lf,%lf,%lld%c", &count, &collisions, &strike, &seconds, &heading,
                          &repeats, &tail),
              6)
        << line;
    EXPECT_GE(heading, 0.0) << line;
    EXPECT_LE(heading, 3.141592653589793) << line;
    EXPECT_GE(repeats, 0) << line;
    EXPECT_LE(repeats, strike) << line;
    counts.push_back(count);
    strikes += strike;
    EXPECT_GE(seconds, lastSeconds);
    lastSeconds = seconds;
  }
  EXPECT_EQ(counts, (std::vector<long long>{107, 207, 307, 357})) << "the count after the cycle";
  EXPECT_EQ(std::to_string(collisions), JsonField(run.out, "collisions"));
  EXPECT_EQ(strikes, collisions);
  EXPECT_GT(collisions, 0);
}

// Rows are in the file while the run goes on, each whole.
TEST(BatchProgram, SeriesCanBeWatchedWhileTheRunGoesOn) {
  QTemporaryDir dir;
  const QString file = dir.filePath("watched.csv");
  const std::string command = std::string(VELTRANE_BATCH_PATH) + " --free 1000 --flux 100 --cycles 2000000000 --every 500 --series " +
                              file.toStdString() + " >/dev/null 2>&1 & echo $!";
  FILE* shell = ::popen(command.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  long long pid = 0;
  ASSERT_EQ(std::fscanf(shell, "%lld", &pid), 1);
  ::pclose(shell);
  QByteArray seen;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (seen.count('\n') < 4 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) seen = f.readAll();
  }
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  ASSERT_GE(seen.count('\n'), 4) << "no rows within two minutes: " << seen.toStdString();
  EXPECT_TRUE(seen.endsWith('\n')) << "whole rows only: " << seen.toStdString();
  EXPECT_TRUE(seen.split('\n')[1].startsWith("500,")) << seen.toStdString();
}

// A series that cannot be written: the message names it, the run and its summary go on, exit 1.
TEST(BatchProgram, SeriesThatCannotBeWrittenIsReported) {
  const BatchRun run = RunBatch("--json --cycles 20 --series /nonexistent-folder/s.csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Cannot write file \"/nonexistent-folder/s.csv\""), std::string::npos) << run.err;
  EXPECT_EQ(JsonField(run.out, "cycles"), "20");
  const BatchRun bad = RunBatch("--every 0");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--every takes"), std::string::npos) << bad.err;
}

// The help page describes every column the dump writes, and every option --help lists.
TEST(BatchProgram, TheHelpPageKeepsUpWithTheTool) {
  std::ifstream in(VELTRANE_HELP_PAGE);
  const std::string page(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(page.empty()) << VELTRANE_HELP_PAGE;
  const BatchRun dump = RunBatch("--cycles 1 --free 1000 --dump /dev/stdout");
  std::string header = dump.out.substr(0, dump.out.find('\n'));
  std::vector<std::string> columns;
  for (std::size_t at = 0; at <= header.size();) {
    const std::size_t comma = std::min(header.find(',', at), header.size());
    columns.push_back(header.substr(at, comma - at));
    at = comma + 1;
  }
  ASSERT_EQ(columns.size(), 8u) << header;
  for (const std::string& column : columns) {
    const bool described = page.find("<th>" + column + "</th>") != std::string::npos ||
                           page.find("<th>" + column + ", ") != std::string::npos ||
                           page.find(", " + column + "</th>") != std::string::npos;
    EXPECT_TRUE(described) << "the help page does not describe the dump's column " << column;
  }
  for (const char* option : {"--seed", "--settings", "--shot", "--dump", "--series", "--every", "--json", "--help",
                             "--warmup", "--strict", "--summary", "strikes_per_1000_cycles", "strikes_per_flux_per_cycle",
                             "measured_strikes", "measured_cycles", "--blocks", "verdict", "drift_p_value",
                             "trend_change", "relative_change", "repeat_strikes", "strikes_per_1000_cycles_se",
                             "relative_rate_change", "--view strikes", "--follow N", "--marks large"}) {
    EXPECT_NE(page.find(option), std::string::npos) << "the help page does not mention " << option;
  }
}

// A FIFO where the settings file belongs: --settings goes on with the defaults instead of waiting.
TEST(BatchProgram, AFifoAtTheSettingsPathDoesNotHoldTheRun) {
  const SettingsHome home("fifo");
  const std::string env = home.Environment() + " timeout 60";
  const BatchRun run = RunBatch("--settings --json --cycles 1", env);
  EXPECT_EQ(run.status, 0) << "124 means it waited: " << run.err;
  EXPECT_EQ(JsonField(run.out, "free"), "\"10000\"");
}

}  // namespace
}  // namespace veltrane
