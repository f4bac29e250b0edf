#include "formats/series.h"

#include <charconv>
#include <cmath>

#include "formats/numbers.h"

namespace veltrane {

using formats::ParseWhole;

std::string FormatSeriesRow(const SeriesRow& row) {
  return std::to_string(row.cycle) + ',' + std::to_string(row.collisions) + ',' + std::to_string(row.strikes) + ',' +
         formats::ShortestNumber(row.seconds) + '\n';
}

std::optional<SeriesRow> ParseSeriesRow(std::string_view line) {
  std::string_view f[4];
  for (int k = 0; k < 4; ++k) {
    const std::size_t comma = line.find(',');
    if ((k < 3) == (comma == std::string_view::npos)) return std::nullopt;
    f[k] = line.substr(0, comma);
    line = k < 3 ? line.substr(comma + 1) : std::string_view();
  }
  SeriesRow row;
  if (!ParseWhole(f[0], row.cycle) || !ParseWhole(f[1], row.collisions) || !ParseWhole(f[2], row.strikes)) return std::nullopt;
  const auto [end, ec] = std::from_chars(f[3].data(), f[3].data() + f[3].size(), row.seconds);
  if (ec != std::errc() || end != f[3].data() + f[3].size() || !std::isfinite(row.seconds) || row.seconds < 0) {
    return std::nullopt;
  }
  return row;
}

}  // namespace veltrane
