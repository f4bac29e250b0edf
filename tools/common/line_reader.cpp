/*
 * Cuts a file into lines through a buffer refilled in 64 KiB chunks. Open must succeed first; then
 * Next is called until it returns false, which stands for the end, an over-long line or a failed
 * read, told apart by error_ and cutShort_.
 */
#include "line_reader.h"

#include <QDir>

namespace veltrane::tools {

bool LineReader::Open(const QString& path, std::string* error) {
  path_ = path;
  file_.setFileName(path);
  if (file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return true;
  if (error) *error = "cannot read \"" + QDir::toNativeSeparators(path).toStdString() + "\": " + file_.errorString().toStdString();
  return false;
}

bool LineReader::Next(QByteArray& line) {
  constexpr qint64 kChunk = 64 * 1024;
  for (;;) {
    const qsizetype newline = buffer_.indexOf('\n', at_);
    if (newline >= 0) {
      line = buffer_.mid(at_, newline - at_);
      // Counts the newline too, so for "a,b\n1,2" it stays at 4 and the unfinished "1,2" only sets
      // cutShort_.
      wholeBytes_ += newline + 1 - at_;
      at_ = newline + 1;
      ++lineNumber_;
      return true;
    }
    if (buffer_.size() - at_ > kLongestLine) {
      error_ = "\"" + QDir::toNativeSeparators(path_).toStdString() + "\" line " + std::to_string(lineNumber_ + 1) +
               " is longer than " + std::to_string(kLongestLine) + " bytes: not a table";
      return false;
    }
    if (atEnd_) {
      cutShort_ = at_ < buffer_.size();
      return false;
    }
    // Drops the lines already handed out, so the buffer holds just the unfinished one plus the new
    // chunk.
    buffer_.remove(0, at_);
    at_ = 0;
    const qsizetype had = buffer_.size();
    buffer_.resize(had + kChunk);
    const qint64 got = file_.read(buffer_.data() + had, kChunk);
    buffer_.resize(had + std::max<qint64>(got, 0));
    if (got < 0) {
      error_ = "cannot read \"" + QDir::toNativeSeparators(path_).toStdString() + "\": " + file_.errorString().toStdString();
      return false;
    }
    if (got == 0) atEnd_ = true;
  }
}

}  // namespace veltrane::tools
