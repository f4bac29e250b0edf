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

#include <thread>

#include "file_bytes.h"
#include "file_writer.h"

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
  const QString target = dir.filePath("dotfiles/veltrane2.txt");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("dotfiles")));
  Write(target, "old\r\n");
  ::chmod(Name(target).constData(), 0600);
  const QString link = dir.filePath("veltrane2.txt");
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
