#include "run_output.h"

namespace veltrane::tools {

std::string ShortestNumber(double v) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("null");
}

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

bool SeriesFile::Open(const QString& path, QString* error) {
  writing_ = file_.Open(path, error) && file_.Append("cycle,collisions,strikes,seconds\n", error);
  return writing_;
}

bool SeriesFile::Row(int32_t count, int64_t collisions, double seconds, QString* error) {
  if (!writing_) return false;
  const std::string row = std::to_string(count) + ',' + std::to_string(collisions) + ',' +
                          std::to_string(collisions - collisionsAtLastRow_) + ',' + ShortestNumber(seconds) + '\n';
  collisionsAtLastRow_ = collisions;
  writing_ = file_.Append(QByteArray::fromStdString(row), error);
  return writing_;
}

}  // namespace veltrane::tools
