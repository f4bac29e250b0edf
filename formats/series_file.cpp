/*
 * Starts a series file with its header line, then appends rows, with writing_ carrying the state
 * from call to call.
 */
#include "formats/series_file.h"

#include "formats/series.h"

namespace veltrane::formats {

bool SeriesFile::Open(const QString& path, QString* error) {
  writing_ = file_.Open(path, error) && file_.Append(QByteArray(kSeriesHeader) + '\n', error);
  return writing_;
}

bool SeriesFile::Write(const SeriesRow& row, QString* error) {
  // Before a successful Open or after a failure, this returns false and leaves error as it was.
  if (!writing_) return false;
  writing_ = file_.Append(QByteArray::fromStdString(FormatSeriesRow(row)), error);
  return writing_;
}

}  // namespace veltrane::formats
