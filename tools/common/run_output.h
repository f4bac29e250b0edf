#pragma once
// What the headless tools share: numbers as programs read them, whole numbers from a command line, and
// the time series of a run (veltrane-batch --series, veltrane-sweep --series-dir).

#include <QString>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_writer.h"
#include "series_format.h"

namespace veltrane::tools {

// The shortest text that reads back as the same double, in the C locale (what JSON and CSV readers
// expect): the one writer of doubles in the tools' tables, dumps and JSON. A NaN or an infinity gives
// "nan" or "inf", which JSON does not take: the callers write finite values only.
std::string ShortestNumber(double v);

// A whole number with its thousands grouped, as people read it in messages: "10,000,000".
std::string Grouped(uint64_t n);

// A whole, unsigned-looking number (no sign) that fits T, the whole text and nothing else.
template <class T>
bool ParseWhole(std::string_view text, T& out) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// A run's time series (series_format.h), one row when asked, each written to the file at once. Once a write has failed, nothing more is written.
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
