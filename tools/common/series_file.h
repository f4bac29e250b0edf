#pragma once
// A run's time series written as it runs (veltrane-batch --series, the sweep's --series-dir): one row
// when asked, each on disk at once, in the format of series_format.h.

#include <QString>

#include <cstdint>

#include "file_writer.h"

namespace veltrane::tools {

// Once a write has failed, nothing more is written.
class SeriesFile {
 public:
  bool Open(const QString& path, QString* error);
  // The count after the cycle, the collisions so far and the seconds since the run began; the strikes
  // are those since the row before.
  bool Row(int32_t count, int64_t collisions, double seconds, QString* error);
  bool Writing() const { return writing_; }

 private:
  StreamFile file_;
  bool writing_ = false;
  int64_t collisionsAtLastRow_ = 0;
};

}  // namespace veltrane::tools
