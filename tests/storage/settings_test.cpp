// The data folder and the settings file, always below a temporary Documents folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "file_bytes.h"
#include "storage/data_folder.h"
#include "storage/settings_file.h"
#include "storage/view_file.h"

namespace veltrane {
namespace {

using testing::ReadAll;
using testing::Write;

// The expected path is spelled out with the native separator and ends in one, so a caller can
// append a file name directly, as the settings tests do with their own folder texts.
TEST(DataFolder, CreatesBothFoldersOnceBelowDocuments) {
  QTemporaryDir documents;
  const QString base = QDir::toNativeSeparators(documents.path());
  const auto folder = PrepareDataFolder(documents.path());
  ASSERT_TRUE(folder.has_value());
  const QString sep = QDir::separator();
  EXPECT_EQ(*folder, base + sep + "Oxvelda" + sep + "Veltrane" + sep);
  EXPECT_TRUE(QFileInfo(base + sep + "Oxvelda").isDir());
  EXPECT_TRUE(QFileInfo(*folder).isDir());
  // The marker shows that the second call leaves existing folders alone: a folder removed and made
  // anew would have lost it.
  Write(*folder + "keep.txt", "x");
  EXPECT_EQ(PrepareDataFolder(documents.path()), folder) << "a second run finds the folders";
  EXPECT_TRUE(QFileInfo(*folder + "keep.txt").exists());
  EXPECT_EQ(PrepareDataFolder(documents.path() + "/"), folder) << "no second separator";
}

TEST(DataFolder, ADocumentsFolderNotMadeYetIsMadeWithIt) {
  QTemporaryDir home;
  // Nothing exists below the temporary home yet, so three levels have to be made: Documents,
  // Oxvelda and Veltrane. The save at the end proves that the last one can be written to.
  const QString documents = home.path() + "/Documents";
  const auto folder = PrepareDataFolder(documents);
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(QFileInfo(*folder).isDir());
  QString error;
  EXPECT_TRUE(SaveSettings(*folder, {"10000", "0.01", "0.005", "500", Distribution::Uniform}, &error)) << error.toStdString();
}

TEST(DataFolder, NoDocumentsFolderMeansNoDataFolder) {
  EXPECT_FALSE(PrepareDataFolder(std::nullopt).has_value());
  EXPECT_FALSE(DataFolderPath(std::nullopt).has_value());
}

TEST(DataFolder, FoldersThatCannotBeCreatedShowWhenSaving) {
  QTemporaryDir dir;
  // A regular file stands where the Documents folder should be. No folder can be made below a
  // file, not even by root, so this failure needs no permission bits and works under any user.
  const QString notAFolder = dir.filePath("documents-file");
  Write(notAFolder, "I am a file");
  const auto folder = PrepareDataFolder(notAFolder);
  ASSERT_TRUE(folder.has_value()) << "the creation's outcome is not examined";
  EXPECT_FALSE(QFileInfo(*folder).exists());
  const LoadedSettings loaded = LoadSettings(*folder);
  // The fields are optionals, so this asks whether a value is there at all. A line read as an
  // empty text would count as present and fail the check.
  EXPECT_FALSE(loaded.free || loaded.distribution);
  QString error;
  EXPECT_FALSE(SaveSettings(*folder, {"10000", "0.01", "0.005", "500", Distribution::Uniform}, &error));
  // The whole path has to be in the message, in native separators, because preparing the folder
  // reported nothing and this is the first sign of the failure.
  EXPECT_TRUE(error.contains(QDir::toNativeSeparators(*folder + "veltrane2.txt"))) << error.toStdString();
}

TEST(SettingsFile, DefaultsAreTheTwentyEightBytes) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  QString error;
  ASSERT_TRUE(SaveSettings(folder, {"10000", "0.01", "0.005", "500", Distribution::Uniform}, &error)) << error.toStdString();
  EXPECT_EQ(ReadAll(folder + "veltrane2.txt"), QByteArray("10000\r\n0.01\r\n0.005\r\n500\r\n1\r\n"));
  // The five texts take 5 + 4 + 5 + 3 + 1 = 18 bytes and their five CR LF pairs 10 more. The last
  // line ends in CR LF too.
  EXPECT_EQ(ReadAll(folder + "veltrane2.txt").size(), 28);
}

TEST(SettingsFile, StoresTheTextsAsTheyStandAndReadsThemBack) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  QString error;
  // Nothing is checked or converted on the way out: letters, a decimal comma, non-ASCII characters
  // and an empty text are all stored. The empty flux still takes its own line, which keeps the
  // distribution on the fifth.
  const StoredSettings typed{"abc", "0,02", "ünïcode", "", Distribution::GradientRandom2};
  ASSERT_TRUE(SaveSettings(folder, typed, &error));
  EXPECT_FALSE(ReadAll(folder + "veltrane2.txt").startsWith("\xef\xbb\xbf")) << "no byte-order mark";
  const LoadedSettings back = LoadSettings(folder);
  EXPECT_EQ(back.free, "abc");
  EXPECT_EQ(back.diameter, "0,02");
  EXPECT_EQ(back.step, "ünïcode");
  // The empty text must come back as a present value. An optional without a value would compare
  // unequal to "".
  EXPECT_EQ(back.flux, "");
  EXPECT_EQ(back.distribution, Distribution::GradientRandom2);
}

// One content of the file and what loading it must give. In the four texts std::nullopt means that
// the line is not there, while "" means that it is there and empty.
struct ReadCase {
  const char* what;
  QByteArray bytes;
  std::optional<QString> free, diameter, step, flux;
  // Without a fifth line there is no value. With one, the codes 2, 3 and 4 count only when they
  // stand alone on the line; the other contents tried here, such as " 2", "5" or an empty line,
  // give Uniform.
  std::optional<Distribution> distribution;
};

TEST(SettingsFile, ReadingTakesWhatIsThereAndLeavesTheRest) {
  const QString bom = QString(QChar(0xFEFF));
  // Worked rows: "10\r000" gives 10000, because a CR is dropped wherever it stands. A cut-off \xc3
  // becomes one U+FFFD, and the two bytes \xf0\x9f become two. The byte-order mark is a literal of
  // its own because a hex escape takes in every hex digit after it, so the digits of 10000 would
  // otherwise become part of the escape.
  const ReadCase cases[] = {
      {"CR LF", "1\r\n2\r\n3\r\n4\r\n3\r\n", "1", "2", "3", "4", Distribution::GradientLinear},
      {"LF only", "1\n2\n3\n4\n2\n", "1", "2", "3", "4", Distribution::GradientRandom},
      {"no end after the last line", "1\n2\n3\n4\n4", "1", "2", "3", "4", Distribution::GradientRandom2},
      {"three lines", "9\r\n0.02\r\n0.004\r\n", "9", "0.02", "0.004", std::nullopt, std::nullopt},
      {"empty file", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"blank before the code", "1\n2\n3\n4\n 2\n", "1", "2", "3", "4", Distribution::Uniform},
      {"blank after the code", "1\n2\n3\n4\n2 \n", "1", "2", "3", "4", Distribution::Uniform},
      {"empty fifth line", "1\n2\n3\n4\n\n", "1", "2", "3", "4", Distribution::Uniform},
      {"other code", "1\n2\n3\n4\n5\n", "1", "2", "3", "4", Distribution::Uniform},
      {"lone CR dropped", "10\r000\n2\n3\n4\n2\r\r\n", "10000", "2", "3", "4", Distribution::GradientRandom},
      {"lines after the fifth ignored", "1\n2\n3\n4\n3\n4\nxyz\n", "1", "2", "3", "4", Distribution::GradientLinear},
      {"byte-order mark kept", "\xef\xbb\xbf" "10000\r\n", bom + "10000", std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
      {"empty lines are lines", "\n\n\n\n", "", "", "", "", std::nullopt},
      // A sequence cut off at the end of a line is no character: the line does not convert.
      {"cut-off UTF-8 at a line's end", "2000\xc3\r\n0.02\xf0\x9f\n", "2000" + QString(QChar(0xFFFD)),
       "0.02" + QString(2, QChar(0xFFFD)), std::nullopt, std::nullopt, std::nullopt},
      {"cut-off UTF-8 on the last line", "1\n2\n3\n4\n2\xc3", "1", "2", "3", "4", Distribution::Uniform},
  };
  // Each case gets its own folder, so no file of an earlier case can be read by mistake. The
  // checks are shared, hence the name of the case in each message.
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    Write(folder + "veltrane2.txt", c.bytes);
    const LoadedSettings got = LoadSettings(folder);
    EXPECT_EQ(got.free, c.free) << c.what;
    EXPECT_EQ(got.diameter, c.diameter) << c.what;
    EXPECT_EQ(got.step, c.step) << c.what;
    EXPECT_EQ(got.flux, c.flux) << c.what;
    EXPECT_EQ(got.distribution, c.distribution) << c.what;
  }
}

TEST(SettingsFile, MissingOrUnreadableFileGivesNothing) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  LoadedSettings got = LoadSettings(folder);
  EXPECT_FALSE(got.free || got.diameter || got.step || got.flux || got.distribution);
  // The name now exists but is no file, so a test for existence alone would not be enough to
  // refuse it.
  ASSERT_TRUE(QDir(dir.path()).mkdir("veltrane2.txt"));  // a folder where the file should be
  got = LoadSettings(folder);
  EXPECT_FALSE(got.free || got.distribution);
}

// A folder that allows no new file (so no temporary file beside the settings) while the file itself
// may be written: the settings are written in place. The folder is locked with its mode bits, or, for
// root, whom mode bits do not stop, with the immutable flag; where neither works the test says why.
TEST(SettingsFile, AFolderThatRefusesNewFilesIsWrittenInPlace) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/locked/";
  ASSERT_TRUE(QDir().mkpath(folder));
  // The old text is 27 bytes long and the one saved over it 25. Writing in place without
  // truncating would leave the last two old bytes, a CR LF, at the end.
  Write(folder + "veltrane2.txt", "4321\r\n0.02\r\n0.004\r\n300\r\n3\r\n");
  const bool root = geteuid() == 0;
  // Returns whether the folder could be switched. The execute bit stays on in both states, since
  // without it the file inside could not be reached; only the right to add or remove entries goes.
  // The immutable flag on a folder has the same effect and leaves the contents of its files
  // writable.
  auto lock = [&](bool on) {
    if (root) return std::system(qPrintable(QStringLiteral("chattr %1i '%2' 2>/dev/null").arg(on ? '+' : '-').arg(folder))) == 0;
    return QFile::setPermissions(folder, on ? (QFile::ReadOwner | QFile::ExeOwner)
                                            : (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  };
  if (!lock(true)) GTEST_SKIP() << "cannot lock the folder (root needs chattr and a file system with the immutable flag)";
  QString error;
  // The outcome, the bytes and the folder's entries are collected first and checked only after
  // unlocking. A check that left the test early would leave the folder locked, and QTemporaryDir
  // could not remove it.
  const bool saved = SaveSettings(folder, {"12", "0.03", "0.002", "100", Distribution::GradientRandom}, &error);
  const QByteArray bytes = ReadAll(folder + "veltrane2.txt");
  // Hidden files are listed as well, so a leftover temporary file with a leading dot would show
  // up.
  const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  lock(false);
  EXPECT_TRUE(saved) << error.toStdString();
  EXPECT_EQ(bytes, QByteArray("12\r\n0.03\r\n0.002\r\n100\r\n2\r\n")) << "a shorter text leaves nothing of the old one";
  EXPECT_EQ(entries, QStringList{"veltrane2.txt"});

  // Without a file to write in place, the folder's refusal is reported.
  ASSERT_TRUE(QFile::remove(folder + "veltrane2.txt"));
  // The file had to be removed while the folder was unlocked, since removing an entry needs the
  // same right as adding one. The lock comes back only now.
  ASSERT_TRUE(lock(true));
  const bool created = SaveSettings(folder, {"12", "0.03", "0.002", "100", Distribution::GradientRandom}, &error);
  lock(false);
  EXPECT_FALSE(created);
  EXPECT_TRUE(error.contains("veltrane2.txt")) << error.toStdString();
}

// Lines of any sensible length are read; the reading stops at 64 KiB, and a line cut there ends in
// "…" so that it never converts, however long the file (a sparse 1 GiB file here).
TEST(SettingsFile, ReadingStopsAtItsLimit) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  // 60,000 digits stay below the limit of 65,536 bytes, with room for the short line that follows.
  const QByteArray longLine(60000, '7');
  Write(folder + "veltrane2.txt", longLine + "\n2\n");
  LoadedSettings got = LoadSettings(folder);
  EXPECT_EQ(got.free->toLatin1(), longLine);
  EXPECT_EQ(got.diameter, "2");

  Write(folder + "veltrane2.txt", "1\n0." + QByteArray(70000, '0') + "1\n0.005\n");
  got = LoadSettings(folder);
  EXPECT_EQ(got.free, "1");
  ASSERT_TRUE(got.diameter.has_value());
  // "1" and its line feed use two bytes of the limit, so the second line gets the rest, and the
  // mark adds one character: 65,536 - 2 + 1 = 65,535. The bytes are ASCII, so bytes and characters
  // count alike.
  EXPECT_EQ(got.diameter->size(), kSettingsReadLimit - 2 + 1);
  EXPECT_TRUE(got.diameter->endsWith(QChar(0x2026))) << "cut short, and marked so";
  EXPECT_FALSE(got.step.has_value()) << "nothing is read beyond the limit";

  QFile huge(folder + "veltrane2.txt");
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Growing the file by resizing fills it with zero bytes without writing them. It holds no line
  // feed, so all that is read belongs to the first line: the full limit plus the mark, and no
  // second line.
  ASSERT_TRUE(huge.resize(qint64(1) << 30));
  huge.close();
  got = LoadSettings(folder);
  ASSERT_TRUE(got.free.has_value());
  EXPECT_EQ(got.free->size(), kSettingsReadLimit + 1);
  EXPECT_FALSE(got.diameter.has_value());
}

// Only a regular file is read, and opening never waits: a FIFO or a device where the file belongs
// gives nothing at once.
TEST(SettingsFile, OnlyARegularFileIsRead) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  const QString path = folder + "veltrane2.txt";
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  // Loading runs on a thread of its own, so that a blocked open shows as a timeout instead of
  // hanging the whole test program.
  auto loading = std::async(std::launch::async, [&] { return LoadSettings(folder); });
  if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // A future from std::async waits for its thread when it is destroyed, so leaving the test with
    // the reader still blocked would hang. Opening the write end releases the reader, and closing
    // it gives the reader an end of file.
    const int release = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);  // let it go
    ::close(release);
    FAIL() << "opening a FIFO waited";
  }
  const LoadedSettings got = loading.get();
  EXPECT_FALSE(got.free || got.distribution);

  ASSERT_TRUE(QFile::remove(path));
  // The device delivers zero bytes without end, so reading it even up to the limit would give a
  // first line. The type that counts is that of the link's target.
  ASSERT_TRUE(QFile::link("/dev/zero", path));  // a link to a device
  const LoadedSettings device = LoadSettings(folder);
  EXPECT_FALSE(device.free || device.distribution);
}

// The view's file says which view the window showed last. Read from a regular file, a link to one
// included; never waited on; written only as a regular file at its own name, never through a link.
TEST(ViewFile, RemembersTheViewOnlyInARegularFile) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  const QString path = folder + "veltrane-view.txt";
  EXPECT_EQ(ViewFilePath(folder), path);
  EXPECT_FALSE(LoadViewFile(folder));
  QString error;
  // The longer text is saved first and the shorter one after it, so anything left over from the
  // first would show in the second comparison.
  ASSERT_TRUE(SaveViewFile(folder, "strikes\npace 10\n", &error)) << error.toStdString();
  EXPECT_EQ(ReadAll(path), "strikes\npace 10\n");
  EXPECT_EQ(LoadViewFile(folder), "strikes\npace 10\n");
  ASSERT_TRUE(SaveViewFile(folder, "plain\n", &error)) << error.toStdString();
  EXPECT_EQ(ReadAll(path), "plain\n");
  EXPECT_EQ(LoadViewFile(folder), "plain\n");

  ASSERT_TRUE(QFile::remove(path));
  const QString target = dir.filePath("elsewhere.txt");
  Write(target, "strikes\n");
  ASSERT_TRUE(QFile::link(target, path));
  EXPECT_EQ(LoadViewFile(folder), "strikes\n") << "read through a link";
  // Loading follows the link but saving must refuse it. The checks below make sure that the
  // refusal changes neither side: the target keeps its text and the name is still a link.
  EXPECT_FALSE(SaveViewFile(folder, "plain\n", &error));
  EXPECT_TRUE(error.contains("it is a symbolic link")) << error.toStdString();
  EXPECT_EQ(ReadAll(target), "strikes\n") << "never written through it";
  EXPECT_TRUE(QFileInfo(path).isSymLink());

  ASSERT_TRUE(QFile::remove(path));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  auto loading = std::async(std::launch::async, [&] { return LoadViewFile(folder); });
  if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // On Linux, opening a FIFO for reading and writing counts as both ends and does not wait, so
    // it releases a blocked reader. This has to happen before the test returns, because the
    // future's destructor waits for the thread.
    const int release = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);  // let it go
    ::close(release);
    FAIL() << "opening a FIFO waited";
  }
  EXPECT_FALSE(loading.get());
  // Saving must not wait on the FIFO either. This call runs on the test's own thread without a
  // timeout, so a blocking open would stop the test here.
  EXPECT_FALSE(SaveViewFile(folder, "strikes\n", &error));
  EXPECT_TRUE(error.endsWith("it is a FIFO, not a regular file")) << error.toStdString();
}

TEST(SettingsFile, DecimalsWrittenWithTheOtherSeparatorAreRead) {
  // A text is rewritten only when swapping the separator turns it into a number. With ".", "0,02"
  // becomes "0.02", but "1,000.5" holds both signs and stays; with ",", "1.2.3" is no number
  // either way and stays. Diameter and step are judged separately.
  const struct {
    const char* separator;
    const char* diameter;
    const char* step;
    const char* diameterRead;
    const char* stepRead;
  } cases[] = {
      {".", "0,02", "0,005", "0.02", "0.005"},   // written under de_DE, read under C
      {",", "0.02", "0.005", "0,02", "0,005"},   // and the other way round
      {".", "0.02", "0.005", "0.02", "0.005"},   // already right
      {".", "abc", "1,000.5", "abc", "1,000.5"}, // converts neither way: left for the layout's fallback
      {",", "0,02", "1.2.3", "0,02", "1.2.3"},
  };
  for (const auto& c : cases) {
    LoadedSettings loaded;
    // Swapping would turn this into "2.000", which reads as two with "." as the separator, so a
    // changed count would be noticed in those rows.
    loaded.free = "2,000";  // counts are never touched
    loaded.diameter = c.diameter;
    loaded.step = c.step;
    ReadDecimalsInEitherSeparator(loaded, c.separator);
    EXPECT_EQ(loaded.diameter, c.diameterRead) << c.diameter << " with " << c.separator;
    EXPECT_EQ(loaded.step, c.stepRead) << c.step << " with " << c.separator;
    EXPECT_EQ(loaded.free, "2,000");
  }
}

}  // namespace
}  // namespace veltrane
