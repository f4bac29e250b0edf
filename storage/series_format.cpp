/*
 * Turns a series row into a line of four comma-separated fields and back, whatever the locale; a
 * malformed line gives no row.
 */
#include "series_format.h"

#include <charconv>
#include <cmath>

namespace veltrane {
namespace {

template <class T>
bool Whole(std::string_view text, T& out) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Digits must fill the field: "12x" is refused, not read as 12.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string FormatSeriesRow(const SeriesRow& row) {
  char seconds[32];
  // Gives the shortest digits that read back as the same double.
  const auto [end, ec] = std::to_chars(seconds, seconds + sizeof seconds, row.seconds);
  return std::to_string(row.cycle) + ',' + std::to_string(row.collisions) + ',' + std::to_string(row.strikes) + ',' +
         std::string(seconds, ec == std::errc() ? end : seconds) + '\n';
}

std::optional<SeriesRow> ParseSeriesRow(std::string_view line) {
  std::string_view f[4];
  for (int k = 0; k < 4; ++k) {
    const std::size_t comma = line.find(',');
    // Three commas exactly: "1,2,3" fails at k = 2, "1,2,3,4,5" at k = 3.
    if ((k < 3) == (comma == std::string_view::npos)) return std::nullopt;
    f[k] = line.substr(0, comma);
    line = k < 3 ? line.substr(comma + 1) : std::string_view();
  }
  SeriesRow row;
  if (!Whole(f[0], row.cycle) || !Whole(f[1], row.collisions) || !Whole(f[2], row.strikes)) return std::nullopt;
  const auto [end, ec] = std::from_chars(f[3].data(), f[3].data() + f[3].size(), row.seconds);
  // from_chars also accepts "inf" and "nan", hence the finite check; a line ending left on fails
  // the end check.
  if (ec != std::errc() || end != f[3].data() + f[3].size() || !std::isfinite(row.seconds) || row.seconds < 0) {
    return std::nullopt;
  }
  return row;
}

}  // namespace veltrane
