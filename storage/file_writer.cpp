#include "file_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veltrane {
namespace {

QString SystemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Writes every byte. A write that stops part way (a disk that fills up) comes back from QFile as a
// short count with no reason; writing the rest then fails, and the file's error names the system's
// reason ("No space left on device").
bool WriteAll(QFileDevice& file, const QByteArray& bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += n;
  }
  return file.error() == QFileDevice::NoError;
}

// Writes over what is at the path without replacing it. A regular file is written from its start and
// then cut to the new length; a device or a FIFO simply takes the bytes.
bool WriteInPlace(const QString& path, const QByteArray& bytes, bool regular, QString* reason) {
  QFile file(path);
  // ReadWrite does not truncate: the old contents go only once the new bytes are in.
  const QIODevice::OpenMode mode = (regular ? QIODevice::ReadWrite : QIODevice::WriteOnly) | QIODevice::Unbuffered;
  if (!file.open(mode)) {
    *reason = file.errorString();
    return false;
  }
  if (!WriteAll(file, bytes) || (regular && !file.resize(bytes.size()))) {
    *reason = file.errorString();
    return false;
  }
  return true;
}

// What stands at a path, followed through links as far as writing it needs.
struct Target {
  QString path;           // what to open: the file a link to a regular file leads to, else the name given
  bool exists = false;
  bool regular = true;    // a regular file, or nothing yet
  bool shared = false;    // a regular file with other hard links
  QString refusal;        // why it must not be written, if so
#ifdef Q_OS_UNIX
  struct stat st {};
#endif
};

Target Inspect(const QString& path) {
  Target t;
  const QFileInfo info(path);  // follows links
  if (info.isDir()) {
    t.refusal = SystemReason(EISDIR);
    return t;
  }
  // A link to a regular file is followed to that file, which is written; the link itself stays. Any
  // other file is opened by the name given (a link like /dev/stdout leads to no path of its own).
  const QString canonical = info.isFile() ? info.canonicalFilePath() : QString();
  t.path = canonical.isEmpty() ? path : canonical;
  t.exists = info.exists();
  t.regular = !info.exists() || info.isFile();
#ifdef Q_OS_UNIX
  t.exists = ::stat(QFile::encodeName(t.path).constData(), &t.st) == 0;
  if (t.exists) {
    t.regular = S_ISREG(t.st.st_mode);
    if (t.regular && t.st.st_uid != ::geteuid()) {
      const QString whose = t.path == info.absoluteFilePath()
                                ? QStringLiteral("the file")
                                : QStringLiteral("it leads to \"%1\", which").arg(QDir::toNativeSeparators(t.path));
      t.refusal = QStringLiteral("%1 belongs to another user (uid %2) and is not replaced").arg(whose).arg(t.st.st_uid);
    }
    t.shared = t.regular && t.st.st_nlink > 1;
  }
#endif
  return t;
}

}  // namespace

QString WriteFailure(const QString& path, const QString& reason) {
  const QString fullName = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  return QStringLiteral("Cannot write file \"%1\": %2").arg(fullName, reason);
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error, WriteOptions options) {
  auto fail = [&](const QString& reason) {
    if (error) *error = WriteFailure(path, reason);
    return false;
  };
  const Target t = Inspect(path);
  if (!t.refusal.isEmpty()) return fail(t.refusal);
  QString reason;
  if (!t.regular || t.shared) {
    if (WriteInPlace(t.path, bytes, t.regular, &reason)) return true;
    return fail(reason);
  }

  // Unbuffered: a write that fails says so at once. Buffered, the failure would come only from the
  // flush inside commit(), which QSaveFile does not report, and an empty file would replace the old.
  QSaveFile file(t.path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    reason = file.errorString();
    const bool folderRefuses = t.exists && !QFileInfo(QFileInfo(t.path).absolutePath()).isWritable();
    if (options.inPlaceWhereFolderRefuses && folderRefuses && WriteInPlace(t.path, bytes, true, &reason)) return true;
    return fail(reason);
  }
#ifdef Q_OS_UNIX
  if (t.exists) {  // the new file takes the place of the old one with its owner and mode
    if (::fchmod(file.handle(), t.st.st_mode & 07777) != 0) {
      const int code = errno;
      file.cancelWriting();
      return fail(SystemReason(code));
    }
    if (t.st.st_gid != ::getegid()) {
      // Where allowed; elsewhere the file keeps the group the file system gives it, which is no failure.
      [[maybe_unused]] const int owned = ::fchown(file.handle(), t.st.st_uid, t.st.st_gid);
    }
  }
#endif
  if (!WriteAll(file, bytes)) {
    reason = file.errorString();
    file.cancelWriting();
    return fail(reason);
  }
  if (!file.commit()) return fail(file.errorString());
  return true;
}

bool StreamFile::Open(const QString& path, QString* error, Start start) {
  path_ = path;
  const Target t = Inspect(path);
  if (!t.refusal.isEmpty()) {
    if (error) *error = WriteFailure(path, t.refusal);
    return false;
  }
  // Written where it stands, so that it can be watched as it grows.
  file_.setFileName(t.path);
  regular_ = t.regular;
  QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
  if (regular_) mode |= start == Start::Empty ? QIODevice::Truncate : QIODevice::ReadWrite;
  if (!file_.open(mode)) {
    if (error) *error = WriteFailure(path, file_.errorString());
    return false;
  }
  written_ = regular_ && start == Start::AsItIs ? file_.size() : 0;
  if (regular_ && start == Start::AsItIs && !file_.seek(written_)) {
    if (error) *error = WriteFailure(path, file_.errorString());
    file_.close();
    return false;
  }
  return true;
}

bool StreamFile::CutTo(qint64 bytes, QString* error) {
  if (!regular_) return true;
  if (file_.resize(bytes) && file_.seek(bytes)) {
    written_ = bytes;
    return true;
  }
  if (error) *error = WriteFailure(path_, file_.errorString());
  return false;
}

bool StreamFile::Append(const QByteArray& bytes, QString* error) {
  if (WriteAll(file_, bytes)) {
    written_ += bytes.size();
    return true;
  }
  if (error) *error = WriteFailure(path_, file_.errorString());
  if (regular_) (void)file_.resize(written_);  // no half row left at the end
  file_.close();
  return false;
}

bool StreamFile::Sync(QString* error) {
#ifdef Q_OS_UNIX
  // Only a regular file has a disk to reach; a device or a FIFO has nothing to sync (and says EINVAL).
  if (!regular_ || !file_.isOpen() || ::fdatasync(file_.handle()) == 0) return true;
  if (error) *error = WriteFailure(path_, SystemReason(errno));
  return false;
#else
  (void)error;
  return true;
#endif
}

bool FileBeside::Begin(const QString& path, QString* error) {
  Cancel();
  path_ = path;
  const Target t = Inspect(path);
  if (!t.refusal.isEmpty()) {
    if (error) *error = WriteFailure(path, t.refusal);
    return false;
  }
  target_ = t.path;
  if (!t.regular) {
    writePath_ = t.path;
    beside_ = false;
    return true;
  }
#ifdef Q_OS_UNIX
  keepMode_ = t.exists;
  modeToKeep_ = t.st.st_mode & 07777;
#endif
  // A hidden name in the same folder (so that the rename cannot cross file systems), made with the
  // user's umask as any new file is.
  static std::atomic<int> made{0};
  const QFileInfo info(t.path);
  const QString beside = info.absoluteDir().filePath(
      QStringLiteral(".%1.%2-%3.part").arg(info.fileName()).arg(QCoreApplication::applicationPid()).arg(made++));
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(beside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = WriteFailure(path, SystemReason(errno));
    return false;
  }
  ::close(fd);
#else
  QFile file(beside);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (error) *error = WriteFailure(path, file.errorString());
    return false;
  }
#endif
  writePath_ = beside;
  beside_ = true;
  return true;
}

bool FileBeside::Commit(QString* error) {
  if (!beside_) return true;
  auto fail = [&](int code) {
    if (error) *error = WriteFailure(path_, SystemReason(code));
    Cancel();
    return false;
  };
#ifdef Q_OS_UNIX
  const QByteArray from = QFile::encodeName(writePath_);
  if (keepMode_ && ::chmod(from.constData(), modeToKeep_) != 0) return fail(errno);
  if (::rename(from.constData(), QFile::encodeName(target_).constData()) != 0) return fail(errno);
#else
  QFile::remove(target_);
  if (!QFile::rename(writePath_, target_)) return fail(EIO);
#endif
  beside_ = false;
  writePath_.clear();
  return true;
}

void FileBeside::Cancel() {
  if (beside_) QFile::remove(writePath_);
  beside_ = false;
  writePath_.clear();
}

}  // namespace veltrane
