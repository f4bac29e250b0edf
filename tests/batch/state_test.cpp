// veltrane-batch --state-out and --state-in: a run saved after N cycles and continued to M ends with
// the pinned fingerprint of the run to M; a damaged state file is refused, naming it, and nothing is
// written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/pinned_runs.h"
#include "file_bytes.h"
#include "formats/state_file.h"
#include "run_tool.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

using testing::RunCommand;
using testing::ToolRun;

// The arguments go to the shell as one string, so a path among them has to pass through Quoted
// first. The result carries the exit status and the two output streams apart: the summary is
// looked for in `out`, messages in `err`.
ToolRun Batch(const std::string& args) { return RunCommand(std::string(VELTRANE_BATCH_PATH) + " " + args); }

// Single quotes keep spaces and shell characters in a path literal; a path that itself holds a
// single quote would end the quoting early.
std::string Quoted(const QString& path) { return "'" + path.toStdString() + "'"; }

// The state in a file, restored into a simulation of its own.
std::unique_ptr<Simulation> Restored(const QString& path) {
  const QByteArray bytes = testing::ReadAll(path);
  std::string why;
  // The view points into `bytes`, which therefore has to stay alive and unchanged while the state
  // is read.
  const std::optional<formats::StateFile> file = formats::ReadState(std::string_view(bytes.constData(), bytes.size()), &why);
  if (!file) {
    // ASSERT_ macros return void and can't be used here, so the failure is recorded and null
    // returned; the caller has to check for it before using the simulation.
    ADD_FAILURE() << path.toStdString() << ": " << why;
    return nullptr;
  }
  auto sim = std::make_unique<Simulation>();
  EXPECT_EQ(sim->Restore(file->state), "");
  return sim;
}

// 17 significant digits bring a double back bit for bit: 0.1 goes out as 0.10000000000000001 and
// is read as the same value. Fewer digits could start a slightly different run, and its
// fingerprint would not match.
std::string RunOptions(const pinned::Pinned& c) {
  char text[200];
  std::snprintf(text, sizeof text, "--free %d --flux %d --diameter %.17g --step %.17g --distribution %d --seed %" PRIu64,
                c.free, c.flux, c.diameter, c.step, NumberOf(c.distribution), c.seed);
  return text;
}

TEST(BatchState, SavedAndContinuedEndsWithThePinnedFingerprint) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString first = dir.filePath("first.veltrane-state"), last = dir.filePath("last.veltrane-state");
  for (const std::size_t k : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{6}}) {
    const pinned::Pinned& c = pinned::kPinned[k];
    // Saved at 0 the file holds a run that has not advanced yet; the other two points fall after 7
    // cycles and halfway. The run must be at least 7 cycles long, or the remainder below would be
    // negative.
    for (const int32_t savedAt : {0, 7, c.cycles / 2}) {
      const ToolRun saved = Batch(RunOptions(c) + " --cycles " + std::to_string(savedAt) + " --state-out " + Quoted(first));
      ASSERT_EQ(saved.status, 0) << saved.err;
      // With --state-in, --cycles counts the cycles still to do: a run of 1000 saved after 7
      // continues for 993. The layout's options are left out, as the tool refuses them beside a
      // state.
      const ToolRun continued = Batch("--json --state-in " + Quoted(first) + " --cycles " + std::to_string(c.cycles - savedAt) +
                                      " --state-out " + Quoted(last));
      ASSERT_EQ(continued.status, 0) << continued.err;
      // The pinned count covers the whole run, so this holds only if the collisions before the
      // save are carried in the state.
      EXPECT_NE(continued.out.find("\"collisions\": " + std::to_string(c.collisions)), std::string::npos)
          << "seed " << c.seed << ", saved after " << savedAt << ": " << continued.out.substr(0, 400);
      const auto end = Restored(last);
      ASSERT_TRUE(end);
      EXPECT_EQ(end->Cycles, c.cycles);
      EXPECT_EQ(pinned::FingerprintOf(*end), c.fingerprint) << "seed " << c.seed << ", saved after " << savedAt;
    }
  }
}

TEST(BatchState, AStateFileRefusedIsNamedAndNothingIsWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString good = dir.filePath("good.veltrane-state");
  ASSERT_EQ(Batch("--seed 2 --cycles 40 --state-out " + Quoted(good)).status, 0);
  QByteArray bytes = testing::ReadAll(good);
  const QString damaged = dir.filePath("damaged.veltrane-state"), cut = dir.filePath("cut.veltrane-state");
  // One flipped bit leaves the length as it was, so the checksum has to catch it, not the check
  // for truncation.
  bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 4);
  testing::Write(damaged, bytes);
  // Read afresh, because `bytes` is damaged by now. The good file must be longer than 5000 bytes,
  // or the cut would remove nothing.
  testing::Write(cut, testing::ReadAll(good).left(5000));
  const struct Case {
    QString in;
    const char* said;
  } cases[] = {
      {damaged, "checksum does not match"},
      {cut, "truncated"},
      {dir.filePath("missing.veltrane-state"), "there is no such file"},
      {dir.path(), "it is a folder"},
  };
  for (const Case& c : cases) {
    const QString out = dir.filePath("out.veltrane-state"), shot = dir.filePath("out.bmp");
    // Both outputs are asked for, so that a refusal coming after either was written would show.
    const ToolRun run = Batch("--state-in " + Quoted(c.in) + " --cycles 5 --state-out " + Quoted(out) + " --shot " + Quoted(shot));
    // Status 2 is a refusal before the run; a run whose output can't be written ends with 1, as
    // the next test expects.
    EXPECT_EQ(run.status, 2) << c.said;
    EXPECT_NE(run.err.find("Cannot open state file \"" + QFileInfo(c.in).absoluteFilePath().toStdString() + "\": "),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_FALSE(QFileInfo::exists(out)) << c.said;
    EXPECT_FALSE(QFileInfo::exists(shot)) << c.said;
  }
}

TEST(BatchState, TheLayoutsOptionsAreRefusedBesideAStateAndAFailedWriteIsSaid) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString good = dir.filePath("good.veltrane-state");
  ASSERT_EQ(Batch("--seed 2 --cycles 4 --state-out " + Quoted(good)).status, 0);
  for (const char* option : {"--seed 3", "--free 2000", "--distribution 2", "--skip 4", "--count-from 9", "--settings"}) {
    const ToolRun run = Batch("--state-in " + Quoted(good) + " " + option);
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_NE(run.err.find("and --state-in continues one"), std::string::npos) << option << ": " << run.err;
  }
  // The count read from the state decides what --draw-after can reach.
  const ToolRun unreachable = Batch("--state-in " + Quoted(good) + " --cycles 3 --shot " + Quoted(dir.filePath("s.bmp")) + " --draw-after 2");
  // The state stands at 4 and three more cycles end at 7, so a drawing after 2 is already past,
  // though 2 would be in reach of a new run of 3.
  EXPECT_EQ(unreachable.status, 2) << unreachable.err;
  // A missing folder makes the write fail even for root, which permissions alone would not.
  const ToolRun unwritable = Batch("--state-in " + Quoted(good) + " --cycles 3 --state-out " + Quoted(dir.filePath("no/such/folder/x")));
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("Cannot write file"), std::string::npos) << unwritable.err;
  EXPECT_NE(unwritable.out.find("collisions"), std::string::npos) << "the summary still comes";
}

}  // namespace
}  // namespace veltrane
