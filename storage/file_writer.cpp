#include "storage/file_writer.h"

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
#include <sys/file.h>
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

#ifdef Q_OS_UNIX
// What a file that is not a regular one is, in words.
QString NotRegular(mode_t mode) {
  const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "something other";
  return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind));
}

QString LinkRefused(const QString& path) {
  return QStringLiteral("it is a symbolic link (to \"%1\"), which the program does not write through: its own files "
                        "are regular files")
      .arg(QDir::toNativeSeparators(QFileInfo(path).symLinkTarget()));
}

QString OtherUser(const QString& whose, uid_t uid) {
  return QStringLiteral("%1 belongs to another user (uid %2) and is not replaced").arg(whose).arg(uid);
}

// A regular file of this user's, or why not.
QString RegularRefusal(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return NotRegular(st.st_mode);
  if (st.st_uid != ::geteuid()) return OtherUser(QStringLiteral("the file"), st.st_uid);
  return {};
}
#endif

// Writes over what is at the path without replacing it. A regular file is written from its start and
// then cut to the new length; a device or a FIFO simply takes the bytes. Where only regular files are
// accepted, the file is opened without waiting (a FIFO put there meanwhile cannot hold the caller) and
// written only when the open file is regular; the program's own file also only where no link stands.
bool WriteInPlace(const Target& t, const QByteArray& bytes, Accept accept, QString* reason) {
  QFile file;
#ifdef Q_OS_UNIX
  if (accept != Accept::AsAShellWould) {
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (accept == Accept::OwnFiles ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(t.path).constData(), flags);
    if (fd < 0) {
      *reason = errno == ELOOP && accept == Accept::OwnFiles ? LinkRefused(t.path) : SystemReason(errno);
      return false;
    }
    struct stat st {};
    *reason = ::fstat(fd, &st) != 0 ? SystemReason(errno) : RegularRefusal(st);
    if (!reason->isEmpty() || !file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
      if (reason->isEmpty()) *reason = file.errorString();
      ::close(fd);
      return false;
    }
  }
#endif
  if (!file.isOpen()) {
    file.setFileName(t.path);
    // ReadWrite does not truncate: the old contents go only once the new bytes are in.
    const QIODevice::OpenMode mode = (t.regular ? QIODevice::ReadWrite : QIODevice::WriteOnly) | QIODevice::Unbuffered;
    if (!file.open(mode)) {
      *reason = file.errorString();
      return false;
    }
  }
  if (!WriteAll(file, bytes) || (t.regular && !file.resize(bytes.size()))) {
    *reason = file.errorString();
    return false;
  }
  return true;
}

// A hidden name in the same folder as the file (so that a rename cannot cross file systems).
QString BesideName(const QString& path) {
  static std::atomic<int> made{0};
  const QFileInfo info(path);
  return info.absoluteDir().filePath(
      QStringLiteral(".%1.%2-%3.part").arg(info.fileName()).arg(QCoreApplication::applicationPid()).arg(made++));
}

#ifdef Q_OS_UNIX
// The program's own file: exactly what stands at the name, a link never followed.
Target InspectOwn(const QString& path) {
  Target t;
  t.path = path;
  if (::lstat(QFile::encodeName(path).constData(), &t.st) != 0) return t;  // nothing there yet (else the write says why)
  t.exists = true;
  t.regular = S_ISREG(t.st.st_mode);
  if (S_ISLNK(t.st.st_mode)) {
    t.refusal = LinkRefused(path);
  } else if (S_ISDIR(t.st.st_mode)) {
    t.refusal = SystemReason(EISDIR);
  } else {
    t.refusal = RegularRefusal(t.st);
  }
  t.shared = t.regular && t.st.st_nlink > 1;
  return t;
}

// A new file beside the program's own, put in its place by a rename, which replaces whatever stands at
// the name without following it. The new file has the old one's mode (and group, where allowed).
bool ReplaceOwn(const Target& t, const QByteArray& bytes, QString* reason) {
  const QString beside = BesideName(t.path);
  const QByteArray name = QFile::encodeName(beside);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *reason = SystemReason(errno);
    return false;
  }
  int code = 0;
  if (t.exists && ::fchmod(fd, t.st.st_mode & 07777) != 0) code = errno;
  if (code == 0 && t.exists && t.st.st_gid != ::getegid()) {
    // Where allowed; elsewhere the file keeps the group the file system gives it, which is no failure.
    [[maybe_unused]] const int owned = ::fchown(fd, t.st.st_uid, t.st.st_gid);
  }
  for (qsizetype done = 0; code == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno != EINTR) {
      code = errno;
    } else if (n == 0) {
      code = EIO;
    }
  }
  if (code == 0 && ::fdatasync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code == 0 && ::rename(name.constData(), QFile::encodeName(t.path).constData()) != 0) code = errno;
  if (code == 0) return true;
  ::unlink(name.constData());
  *reason = SystemReason(code);
  return false;
}
#endif

Target Inspect(const QString& path, Accept accept) {
#ifdef Q_OS_UNIX
  if (accept == Accept::OwnFiles) return InspectOwn(path);
#endif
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
      t.refusal = OtherUser(whose, t.st.st_uid);
    }
    t.shared = t.regular && t.st.st_nlink > 1;
    if (!t.regular && accept == Accept::RegularFiles) t.refusal = NotRegular(t.st.st_mode);
  }
#else
  (void)accept;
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
  const Target t = Inspect(path, options.accept);
  if (!t.refusal.isEmpty()) return fail(t.refusal);
  QString reason;
  if (!t.regular || t.shared) {
    if (WriteInPlace(t, bytes, options.accept, &reason)) return true;
    return fail(reason);
  }
  const auto folderRefuses = [&] { return t.exists && !QFileInfo(QFileInfo(t.path).absolutePath()).isWritable(); };
#ifdef Q_OS_UNIX
  if (options.accept == Accept::OwnFiles) {
    if (ReplaceOwn(t, bytes, &reason)) return true;
    if (options.inPlaceWhereFolderRefuses && folderRefuses() && WriteInPlace(t, bytes, options.accept, &reason)) return true;
    return fail(reason);
  }
#endif

  // Unbuffered: a write that fails says so at once. Buffered, the failure would come only from the
  // flush inside commit(), which QSaveFile does not report, and an empty file would replace the old.
  QSaveFile file(t.path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    reason = file.errorString();
    if (options.inPlaceWhereFolderRefuses && folderRefuses() && WriteInPlace(t, bytes, options.accept, &reason)) return true;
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

std::optional<QByteArray> ReadRegularFile(const QString& path, qsizetype limit) {
  QFile file;
#ifdef Q_OS_UNIX
  // Opening never waits: a FIFO put where the file belongs would otherwise hold the caller until
  // something writes into it. What was opened is read only when it is a regular file.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
#else
  if (!QFileInfo(path).isFile()) return std::nullopt;
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
#endif
  return file.read(limit);
}

bool StreamFile::Open(const QString& path, QString* error, Start start) {
  path_ = path;
  const Target t = Inspect(path, Accept::AsAShellWould);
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

bool FileBeside::Begin(const QString& path, QString* error, Accept accept) {
  Cancel();
  path_ = path;
  const Target t = Inspect(path, accept);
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
  // Made with the user's umask, as any new file is.
  const QString beside = BesideName(t.path);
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

ExclusiveOpen OpenExclusive(const QString& path, StreamFile& file, QString* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!file.Open(path, error, StreamFile::Start::AsItIs)) return ExclusiveOpen::Failed;
    if (!file.Regular()) return ExclusiveOpen::Open;
#ifdef Q_OS_UNIX
    if (::flock(file.Handle(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return ExclusiveOpen::Busy;
      if (error) *error = WriteFailure(path, QString::fromLocal8Bit(std::strerror(errno)));
      return ExclusiveOpen::Failed;
    }
    struct stat held {}, named {};
    if (::fstat(file.Handle(), &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return ExclusiveOpen::Open;
    }
    file.Close();
#else
    return ExclusiveOpen::Open;  // no lock where the system has no flock
#endif
  }
  return ExclusiveOpen::KeepsBeingReplaced;
}

}  // namespace veltrane
