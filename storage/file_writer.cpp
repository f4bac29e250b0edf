#include "file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veltrane {
namespace {

QString SystemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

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
  if (file.write(bytes) != bytes.size() || (regular && !file.resize(bytes.size()))) {
    *reason = file.errorString();
    return false;
  }
  return true;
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
  const QFileInfo info(path);  // follows links
  if (info.isDir()) return fail(SystemReason(EISDIR));
  // A link to a regular file is followed to that file, which is replaced; the link itself stays. Any
  // other file is opened by the name given (a link like /dev/stdout leads to no path of its own).
  const QString canonical = info.isFile() ? info.canonicalFilePath() : QString();
  const QString target = canonical.isEmpty() ? path : canonical;
  bool regular = !info.exists() || info.isFile();
  bool sharedByLinks = false;
#ifdef Q_OS_UNIX
  struct stat st {};
  const bool exists = ::stat(QFile::encodeName(target).constData(), &st) == 0;
  if (exists) {
    regular = S_ISREG(st.st_mode);
    if (regular && st.st_uid != ::geteuid()) {
      const QString whose = target == info.absoluteFilePath()
                                ? QStringLiteral("the file")
                                : QStringLiteral("it leads to \"%1\", which").arg(QDir::toNativeSeparators(target));
      return fail(QStringLiteral("%1 belongs to another user (uid %2) and is not replaced").arg(whose).arg(st.st_uid));
    }
    sharedByLinks = regular && st.st_nlink > 1;
  }
#endif
  QString reason;
  if (!regular || sharedByLinks) {
    if (WriteInPlace(target, bytes, regular, &reason)) return true;
    return fail(reason);
  }

  // Unbuffered: a write that fails says so at once. Buffered, the failure would come only from the
  // flush inside commit(), which QSaveFile does not report, and an empty file would replace the old.
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    reason = file.errorString();
    const bool folderRefuses = info.isFile() && !QFileInfo(QFileInfo(target).absolutePath()).isWritable();
    if (options.inPlaceWhereFolderRefuses && folderRefuses && WriteInPlace(target, bytes, true, &reason)) return true;
    return fail(reason);
  }
#ifdef Q_OS_UNIX
  if (exists) {  // the new file takes the place of the old one with its owner and mode
    if (::fchmod(file.handle(), st.st_mode & 07777) != 0) {
      const int code = errno;
      file.cancelWriting();
      return fail(SystemReason(code));
    }
    if (st.st_gid != ::getegid()) (void)::fchown(file.handle(), st.st_uid, st.st_gid);  // where allowed
  }
#endif
  if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError) {
    reason = file.errorString();
    file.cancelWriting();
    return fail(reason);
  }
  if (!file.commit()) return fail(file.errorString());
  return true;
}

}  // namespace veltrane
