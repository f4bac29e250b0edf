#pragma once
// Reading a table line by line with a bound on every line, so that what is not a table (a binary file,
// /dev/zero, a stream that never ends a line) is refused after reading a little, never read whole
// into memory. Lines come as other programs end them too: a UTF-8 byte order mark before the first
// (Excel) and the CR of a CRLF line end are taken off (formats/csv.h splits a line into its fields).

#include <QFile>
#include <QString>

#include <cstdint>

namespace veltrane::formats {

class LineReader {
 public:
  static constexpr qint64 kLongestLine = 64 * 1024;

  // On failure returns false and sets error to a message that names the file.
  bool Open(const QString& path, QString* error);
  // The next whole line, without its line end. False at the end, or when a line is longer than
  // kLongestLine or cannot be read (then error() says so). A last line without its newline is not returned: it was cut
  // short (a row being written when a run was interrupted) and CutShort() tells.
  bool Next(QByteArray& line);
  // Whether every line so far was as this program writes its own: no byte order mark, LF line ends.
  bool Plain() const { return plain_; }

  const QString& error() const { return error_; }
  int64_t LineNumber() const { return lineNumber_; }  // of the line Next last returned, from 1
  qint64 WholeBytes() const { return wholeBytes_; }   // the bytes up to the end of that line
  bool CutShort() const { return cutShort_; }

 private:
  QFile file_;
  QString path_;
  QByteArray buffer_;
  qsizetype at_ = 0;  // where the next line starts in buffer_
  bool atEnd_ = false;
  bool cutShort_ = false;
  bool plain_ = true;
  int64_t lineNumber_ = 0;
  qint64 wholeBytes_ = 0;
  QString error_;
};

}  // namespace veltrane::formats
