#pragma once
// A run's time series written as it runs (veltrane-batch --series, the sweep's --series-dir): one row
// when asked, each on disk at once, in the format of series.h.

#include <QString>

#include <cstdint>

#include "formats/series.h"
#include "storage/file_writer.h"

namespace veltrane::formats {

// Once a write has failed, nothing more is written.
class SeriesFile {
 public:
  bool Open(const QString& path, QString* error);
  // One row, as a measured run gives it.
  bool Write(const SeriesRow& row, QString* error);
  bool Writing() const { return writing_; }

 private:
  StreamFile file_;
  bool writing_ = false;
};

}  // namespace veltrane::formats
