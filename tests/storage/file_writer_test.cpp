// Writing files whole: what is at the path decides how, and nothing that is not a regular file of the
// user's is ever replaced. Devices are made here with mknod (root only; otherwise those cases skip).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "file_bytes.h"
#include "storage/file_writer.h"

namespace veltrane {
namespace {

using testing::ReadAll;
using testing::Write;

struct stat Stat(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st;
}

QByteArray Name(const QString& path) { return QFile::encodeName(path); }

TEST(FileWriter, ARegularFileIsReplacedWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath("table.csv");
  QString error;
  ASSERT_TRUE(WriteWholeFile(path, "first\n", &error)) << error.toStdString();
  Write(path, "old contents, longer than the new\n");
  ::chmod(Name(path).constData(), 0640);
  ASSERT_TRUE(WriteWholeFile(path, "new\n", &error)) << error.toStdString();
  EXPECT_EQ(ReadAll(path), "new\n");
  EXPECT_EQ(Stat(path).st_mode & 07777, 0640u) << "the mode of the file it replaces";
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"table.csv"});
}

TEST(FileWriter, AFolderIsRefusedAndNamed) {
  QTemporaryDir dir;
  QString error;
  EXPECT_FALSE(WriteWholeFile(dir.path(), "x", &error));
  EXPECT_EQ(error, QString("Cannot write file \"%1\": Is a directory").arg(QDir::toNativeSeparators(dir.path())));
  EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

// Written through a link: the link stays a link, the file it leads to gets the bytes and keeps its
// mode; a file with other hard links is written in place so that every name still shows it.
TEST(FileWriter, LinksAreFollowedAndKept) {
  QTemporaryDir dir;
  const QString target = dir.filePath("results/table.csv");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("results")));
  Write(target, "old\r\n");
  ::chmod(Name(target).constData(), 0600);
  const QString link = dir.filePath("latest.csv");
  ASSERT_TRUE(QFile::link(target, link));
  QString error;
  ASSERT_TRUE(WriteWholeFile(link, "new\r\n", &error)) << error.toStdString();
  EXPECT_TRUE(S_ISLNK(Stat(link).st_mode));
  EXPECT_EQ(ReadAll(target), "new\r\n");
  EXPECT_EQ(Stat(target).st_mode & 07777, 0600u);

  const QString second = dir.filePath("second-name.txt");
  ASSERT_EQ(::link(Name(target).constData(), Name(second).constData()), 0);
  ASSERT_TRUE(WriteWholeFile(link, "newer, and longer\r\n", &error)) << error.toStdString();
  EXPECT_EQ(ReadAll(second), "newer, and longer\r\n") << "the hard link still shares the file";
  EXPECT_EQ(Stat(target).st_ino, Stat(second).st_ino);
  ASSERT_TRUE(WriteWholeFile(second, "short\n", &error));
  EXPECT_EQ(ReadAll(target), "short\n") << "cut to the new length";
}

// A FIFO takes the bytes as a shell redirection would give them, and stays a FIFO.
TEST(FileWriter, AFifoIsWrittenIntoAndStaysAFifo) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("pipe");
  ASSERT_EQ(::mkfifo(Name(fifo).constData(), 0600), 0);
  QByteArray received;
  std::thread reader([&] {
    QFile f(fifo);
    if (f.open(QIODevice::ReadOnly)) received = f.readAll();
  });
  QString error;
  const bool written = WriteWholeFile(fifo, "through the pipe\n", &error);
  reader.join();
  EXPECT_TRUE(written) << error.toStdString();
  EXPECT_EQ(received, "through the pipe\n");
  EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
}

// A file opened exclusively keeps what it holds and is held by one writer at a time, until it is closed;
// what cannot be opened is named.
TEST(FileWriter, AnExclusiveFileHasOneWriterAtATime) {
  QTemporaryDir dir;
  const QString path = dir.filePath("table.csv");
  Write(path, "kept\n");
  QString error;
  StreamFile first, second;
  ASSERT_EQ(OpenExclusive(path, first, &error), ExclusiveOpen::Open) << error.toStdString();
  EXPECT_EQ(ReadAll(path), "kept\n");
  EXPECT_EQ(OpenExclusive(path, second, &error), ExclusiveOpen::Busy);
  first.Close();
  second.Close();
  EXPECT_EQ(OpenExclusive(path, second, &error), ExclusiveOpen::Open) << "free again once the first is closed";
  second.Close();
  EXPECT_EQ(OpenExclusive(dir.filePath("missing/table.csv"), first, &error), ExclusiveOpen::Failed);
  EXPECT_TRUE(error.contains("missing")) << error.toStdString();
}

// Devices made here: a null device swallows the bytes, a full one refuses them with the system's
// reason; both stay devices.
TEST(FileWriter, DevicesAreWrittenInPlaceAndStayDevices) {
  QTemporaryDir dir;
  const QString null = dir.filePath("null"), full = dir.filePath("full");
  if (::mknod(Name(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      ::mknod(Name(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here (needs root)";
  }
  QString error;
  EXPECT_TRUE(WriteWholeFile(null, "gone\n", &error)) << error.toStdString();
  EXPECT_FALSE(WriteWholeFile(full, "no room\n", &error));
  EXPECT_EQ(error, QString("Cannot write file \"%1\": No space left on device").arg(full));
  EXPECT_TRUE(S_ISCHR(Stat(null).st_mode));
  EXPECT_TRUE(S_ISCHR(Stat(full).st_mode));
  const QString link = dir.filePath("link-to-null");
  ASSERT_TRUE(QFile::link(null, link));
  EXPECT_TRUE(WriteWholeFile(link, "gone\n", &error));
  EXPECT_TRUE(S_ISLNK(Stat(link).st_mode));
  EXPECT_TRUE(S_ISCHR(Stat(null).st_mode));
}

// A file of another user is not replaced, neither by its name nor through a link (root only: the
// file is given to "nobody").
TEST(FileWriter, AnotherUsersFileIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  QTemporaryDir dir;
  const QString theirs = dir.filePath("theirs.txt");
  Write(theirs, "their settings\n");
  ASSERT_EQ(::chown(Name(theirs).constData(), 65534, 65534), 0);
  const QString link = dir.filePath("veltrane2.txt");
  ASSERT_TRUE(QFile::link(theirs, link));
  for (const QString& path : {theirs, link}) {
    QString error;
    EXPECT_FALSE(WriteWholeFile(path, "mine\n", &error));
    EXPECT_TRUE(error.contains("belongs to another user")) << error.toStdString();
    EXPECT_TRUE(error.contains(theirs)) << error.toStdString();
    EXPECT_EQ(ReadAll(theirs), "their settings\n");
    EXPECT_EQ(Stat(theirs).st_uid, 65534u);
  }
}

// Where only regular files are accepted (the window's saves) or only the program's own regular file
// (its data folder), what stands at the path decides; nothing is ever opened that could wait (each
// write runs with a limit, and a FIFO's other end is opened if it waited, so that the test fails
// rather than hangs), and nothing refused changes.
TEST(FileWriter, OnlyRegularFilesWhereTheCallerAsks) {
  enum Outcome { Written, WrittenThroughTheLink, Refused };
  const struct {
    const char* what;
    Accept accept;
    Outcome outcome;
    const char* reason;  // the refusal's words
  } cases[] = {
      {"nothing", Accept::RegularFiles, Written, ""},
      {"nothing", Accept::OwnFiles, Written, ""},
      {"a regular file", Accept::RegularFiles, Written, ""},
      {"a regular file", Accept::OwnFiles, Written, ""},
      {"a file with another hard link", Accept::RegularFiles, Written, ""},
      {"a file with another hard link", Accept::OwnFiles, Written, ""},
      {"a link to a regular file", Accept::RegularFiles, WrittenThroughTheLink, ""},
      {"a link to a regular file", Accept::OwnFiles, Refused, "it is a symbolic link (to \""},
      {"a link to nothing", Accept::RegularFiles, WrittenThroughTheLink, ""},
      {"a link to nothing", Accept::OwnFiles, Refused, "it is a symbolic link (to \""},
      {"a FIFO", Accept::RegularFiles, Refused, "it is a FIFO, not a regular file"},
      {"a FIFO", Accept::OwnFiles, Refused, "it is a FIFO, not a regular file"},
      {"a link to a FIFO", Accept::RegularFiles, Refused, "it is a FIFO, not a regular file"},
      {"a link to a FIFO", Accept::OwnFiles, Refused, "it is a symbolic link (to \""},
      {"a link to a device", Accept::RegularFiles, Refused, "it is a character device, not a regular file"},
      {"a link to a device", Accept::OwnFiles, Refused, "it is a symbolic link (to \""},
      {"a folder", Accept::RegularFiles, Refused, "Is a directory"},
      {"a folder", Accept::OwnFiles, Refused, "Is a directory"},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.what) + (c.accept == Accept::OwnFiles ? ", own file" : ", regular files");
    SCOPED_TRACE(what);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.txt");
    const QString target = dir.filePath("target.txt");
    const QString second = dir.filePath("second-name.txt");
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(Name(fifo).constData(), 0600), 0);
    const std::string situation = c.what;
    if (situation == "a regular file" || situation == "a file with another hard link") {
      Write(path, "old contents, longer than the new\n");
      ::chmod(Name(path).constData(), 0640);
      if (situation == "a file with another hard link") {
        ASSERT_EQ(::link(Name(path).constData(), Name(second).constData()), 0);
      }
    } else if (situation == "a link to a regular file") {
      Write(target, "the file it leads to\n");
      ASSERT_TRUE(QFile::link(target, path));
    } else if (situation == "a link to nothing") {
      ASSERT_TRUE(QFile::link(target, path));
    } else if (situation == "a FIFO") {
      ASSERT_TRUE(QFile::rename(fifo, path));
    } else if (situation == "a link to a FIFO") {
      ASSERT_TRUE(QFile::link(fifo, path));
    } else if (situation == "a link to a device") {
      ASSERT_TRUE(QFile::link("/dev/null", path));
    } else if (situation == "a folder") {
      ASSERT_TRUE(QDir().mkdir(path));
    }
    const QString waitsOn = situation == "a FIFO" ? path : fifo;
    struct stat before = Stat(path);

    auto writing = std::async(std::launch::async, [&] {
      QString error;
      const bool written = WriteWholeFile(path, "new\n", &error, {.accept = c.accept});
      return std::pair(written, error);
    });
    if (writing.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      const int release = ::open(Name(waitsOn).constData(), O_RDWR | O_NONBLOCK);  // let it go
      ::close(release);
      ADD_FAILURE() << "the write waited on a FIFO";
    }
    const auto [written, error] = writing.get();
    if (c.outcome == Refused) {
      EXPECT_FALSE(written);
      EXPECT_TRUE(error.startsWith(QString("Cannot write file \"%1\": %2").arg(QDir::toNativeSeparators(path), c.reason)))
          << error.toStdString();
      const struct stat after = Stat(path);
      EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was";
      EXPECT_EQ(after.st_ino, before.st_ino);
      if (situation == "a link to nothing") {
        EXPECT_FALSE(QFileInfo::exists(target)) << "no file made through the link";
      }
      if (situation == "a link to a regular file") {
        EXPECT_EQ(ReadAll(target), "the file it leads to\n");
      }
      continue;
    }
    EXPECT_TRUE(written) << error.toStdString();
    if (c.outcome == WrittenThroughTheLink) {
      EXPECT_TRUE(S_ISLNK(Stat(path).st_mode));
      EXPECT_EQ(ReadAll(target), "new\n");
      continue;
    }
    EXPECT_TRUE(S_ISREG(Stat(path).st_mode));
    EXPECT_EQ(ReadAll(path), "new\n");
    if (situation != "nothing") {
      EXPECT_EQ(Stat(path).st_mode & 07777, 0640u) << "the mode of the file it replaces";
    }
    if (situation == "a file with another hard link") {
      EXPECT_EQ(ReadAll(second), "new\n") << "written in place";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).filter(".part"), QStringList())
        << "nothing left beside";
  }
}

// The program's own file is refused as a device too, and where it belongs to another user (root only:
// devices and other users' files are made here).
TEST(FileWriter, TheProgramsOwnFileIsItsUsersRegularFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device and give a file to another user";
  QTemporaryDir dir;
  const QString device = dir.filePath("null"), theirs = dir.filePath("theirs.txt");
  ASSERT_EQ(::mknod(Name(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
  Write(theirs, "their view\n");
  ASSERT_EQ(::chown(Name(theirs).constData(), 65534, 65534), 0);
  QString error;
  EXPECT_FALSE(WriteWholeFile(device, "x\n", &error, {.accept = Accept::OwnFiles}));
  EXPECT_TRUE(error.endsWith("it is a character device, not a regular file")) << error.toStdString();
  EXPECT_FALSE(WriteWholeFile(theirs, "mine\n", &error, {.accept = Accept::OwnFiles}));
  EXPECT_TRUE(error.endsWith("the file belongs to another user (uid 65534) and is not replaced")) << error.toStdString();
  EXPECT_EQ(ReadAll(theirs), "their view\n");
  EXPECT_TRUE(S_ISCHR(Stat(device).st_mode));
}

// A small file read whole where it is regular (through a link too), up to its limit; nothing, at once,
// from a FIFO, a device or a folder.
TEST(FileWriter, ReadRegularFileNeverWaits) {
  QTemporaryDir dir;
  const QString file = dir.filePath("view.txt"), link = dir.filePath("link.txt"), fifo = dir.filePath("pipe");
  Write(file, "strikes\nand more");
  ASSERT_TRUE(QFile::link(file, link));
  ASSERT_EQ(::mkfifo(Name(fifo).constData(), 0600), 0);
  EXPECT_EQ(ReadRegularFile(file, 7), QByteArray("strikes"));
  EXPECT_EQ(ReadRegularFile(link, 100), QByteArray("strikes\nand more"));
  auto reading = std::async(std::launch::async, [&] { return ReadRegularFile(fifo, 100); });
  if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    const int release = ::open(Name(fifo).constData(), O_RDWR | O_NONBLOCK);
    ::close(release);
    ADD_FAILURE() << "opening a FIFO waited";
  }
  EXPECT_EQ(reading.get(), std::nullopt);
  EXPECT_EQ(ReadRegularFile("/dev/zero", 100), std::nullopt);
  EXPECT_EQ(ReadRegularFile(dir.path(), 100), std::nullopt);
  EXPECT_EQ(ReadRegularFile(dir.filePath("missing"), 100), std::nullopt);
}

// A file another program writes (an encoder): beside its place until Commit, which keeps the old file's
// mode and follows a link; Cancel leaves the old file and nothing beside it; a FIFO is written where it
// stands; a folder and another user's file are refused.
TEST(FileBeside, TheAskedNameChangesOnlyAtCommit) {
  QTemporaryDir dir;
  const QString path = dir.filePath("movie.mp4");
  Write(path, "old movie");
  ::chmod(Name(path).constData(), 0640);
  const QString link = dir.filePath("latest.mp4");
  ASSERT_TRUE(QFile::link(path, link));
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "cancelled");
    FileBeside file;
    QString error;
    ASSERT_TRUE(file.Begin(link, &error)) << error.toStdString();
    ASSERT_TRUE(file.Beside());
    EXPECT_NE(file.WritePath(), path);
    EXPECT_EQ(QFileInfo(file.WritePath()).absolutePath(), dir.path()) << "beside it, on the same file system";
    Write(file.WritePath(), "new movie");
    EXPECT_EQ(ReadAll(path), "old movie") << "until it is committed";
    if (commit) {
      ASSERT_TRUE(file.Commit(&error)) << error.toStdString();
      EXPECT_EQ(ReadAll(path), "new movie");
      EXPECT_EQ(Stat(path).st_mode & 07777, 0640u) << "the mode of the file it replaced";
      EXPECT_TRUE(S_ISLNK(Stat(link).st_mode)) << "the link stays a link";
    } else {
      file.Cancel();
      EXPECT_EQ(ReadAll(path), "old movie");
    }
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    EXPECT_EQ(names, (QStringList{"latest.mp4", "movie.mp4"}));
  }
  // Gone out of scope without a Commit: nothing left beside.
  {
    FileBeside file;
    ASSERT_TRUE(file.Begin(dir.filePath("new.mkv"), nullptr));
    Write(file.WritePath(), "half a movie");
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("new.mkv")));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
}

TEST(FileBeside, AFifoIsWrittenWhereItStandsAndAFolderIsRefused) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("pipe");
  ASSERT_EQ(::mkfifo(Name(fifo).constData(), 0600), 0);
  FileBeside file;
  QString error;
  ASSERT_TRUE(file.Begin(fifo, &error)) << error.toStdString();
  EXPECT_FALSE(file.Beside());
  EXPECT_EQ(file.WritePath(), fifo);
  EXPECT_TRUE(file.Commit(&error));
  EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
  // Where only regular files are accepted (the window's Record), refused before anything writes it.
  EXPECT_FALSE(file.Begin(fifo, &error, Accept::RegularFiles));
  EXPECT_EQ(error, QString("Cannot write file \"%1\": it is a FIFO, not a regular file").arg(fifo));
  EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
  EXPECT_FALSE(file.Begin(dir.path(), &error));
  EXPECT_EQ(error, QString("Cannot write file \"%1\": Is a directory").arg(QDir::toNativeSeparators(dir.path())));
  if (::geteuid() == 0) {
    const QString theirs = dir.filePath("theirs.mp4");
    Write(theirs, "their movie");
    ASSERT_EQ(::chown(Name(theirs).constData(), 65534, 65534), 0);
    EXPECT_FALSE(file.Begin(theirs, &error));
    EXPECT_TRUE(error.contains("belongs to another user")) << error.toStdString();
  }
}

}  // namespace
}  // namespace veltrane
