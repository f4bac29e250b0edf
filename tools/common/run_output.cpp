/*
 * Turns numbers into text and appends a run's series to a file, with writing_ as the gate: Open
 * sets it, and Row goes on only while it holds.
 */
#include "run_output.h"

namespace veltrane::tools {

std::string ShortestNumber(double v) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("null");
}

std::string Grouped(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A comma goes before a digit when the digits left are a multiple of three: 1234567 gets one
    // at k = 1 and k = 4, giving 1,234,567.
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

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
