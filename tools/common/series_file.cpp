/*
 * Writes a header and then one row a call, turning the running total of collisions into the number
 * since the row before; Open must succeed first, as Row returns false until then.
 */
#include "series_file.h"

#include "series_format.h"

namespace veltrane::tools {

bool SeriesFile::Open(const QString& path, QString* error) {
  writing_ = file_.Open(path, error) && file_.Append(QByteArray(kSeriesHeader) + '\n', error);
  return writing_;
}

bool SeriesFile::Row(int32_t count, int64_t collisions, double seconds, QString* error) {
  if (!writing_) return false;
  const std::string row = FormatSeriesRow({count, collisions, collisions - collisionsAtLastRow_, seconds});
  collisionsAtLastRow_ = collisions;
  writing_ = file_.Append(QByteArray::fromStdString(row), error);
  return writing_;
}

}  // namespace veltrane::tools
