/*
 * Cuts a file into lines out of a buffer refilled in 64 KiB chunks, dropping lines already
 * returned at each refill. Open comes first; each Next then searches the unread part of the buffer
 * and reads more only when no newline is there. After Next returns false, an empty error() means a
 * plain end.
 */
#include "formats/line_reader.h"

#include <QDir>

namespace veltrane::formats {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

bool LineReader::Open(const QString& path, QString* error) {
  path_ = path;
  file_.setFileName(path);
  if (file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return true;
  if (error) *error = QStringLiteral("cannot read \"%1\": %2").arg(QDir::toNativeSeparators(path), file_.errorString());
  return false;
}

bool LineReader::Next(QByteArray& line) {
  constexpr qint64 kChunk = 64 * 1024;
  for (;;) {
    const qsizetype newline = buffer_.indexOf('\n', at_);
    if (newline >= 0) {
      line = buffer_.mid(at_, newline - at_);
      // Counts the raw line, before the mark and the CR come off, so the total stays an offset in
      // the file: "ab\r\n" adds 4 though the caller gets 2 bytes.
      wholeBytes_ += newline + 1 - at_;
      at_ = newline + 1;
      ++lineNumber_;
      if (lineNumber_ == 1 && line.startsWith(kByteOrderMark)) {
        line.remove(0, sizeof kByteOrderMark - 1);
        plain_ = false;
      }
      if (line.endsWith('\r')) {
        line.chop(1);
        plain_ = false;
      }
      return true;
    }
    if (buffer_.size() - at_ > kLongestLine) {
      error_ = QStringLiteral("\"%1\" line %2 is longer than %3 bytes: not a table")
                   .arg(QDir::toNativeSeparators(path_)).arg(lineNumber_ + 1).arg(kLongestLine);
      return false;
    }
    if (atEnd_) {
      cutShort_ = at_ < buffer_.size();
      return false;
    }
    buffer_.remove(0, at_);
    at_ = 0;
    const qsizetype had = buffer_.size();
    buffer_.resize(had + kChunk);
    const qint64 got = file_.read(buffer_.data() + had, kChunk);
    // A failed read gives -1; taken as 0, it keeps the bytes held before.
    buffer_.resize(had + std::max<qint64>(got, 0));
    if (got < 0) {
      error_ = QStringLiteral("cannot read \"%1\": %2").arg(QDir::toNativeSeparators(path_), file_.errorString());
      return false;
    }
    if (got == 0) atEnd_ = true;
  }
}

}  // namespace veltrane::formats
