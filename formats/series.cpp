/*
 * Converts between a SeriesRow and its CSV line. FormatSeriesRow writes five fields, the last
 * empty without a heading; ParseSeriesRow takes five or, for the older header, four, and gives
 * nothing at the first field that fails.
 */
#include "formats/series.h"

#include <charconv>
#include <cmath>

#include "formats/numbers.h"

namespace veltrane {

using formats::ParseWhole;

std::string FormatSeriesRow(const SeriesRow& row) {
  return std::to_string(row.cycle) + ',' + std::to_string(row.collisions) + ',' + std::to_string(row.strikes) + ',' +
         formats::ShortestNumber(row.seconds) + ',' +
         (row.fluxHeading ? formats::ShortestNumber(*row.fluxHeading) : std::string()) + '\n';
}

std::optional<SeriesRow> ParseSeriesRow(std::string_view line, bool withHeading) {
  std::string_view f[5];
  const int fields = withHeading ? 5 : 4;
  for (int k = 0; k < fields; ++k) {
    const std::size_t comma = line.find(',');
    // Every field but the last must be followed by a comma and the last must not be, so one test
    // refuses both too few fields and too many.
    if ((k < fields - 1) == (comma == std::string_view::npos)) return std::nullopt;
    f[k] = line.substr(0, comma);
    line = k < fields - 1 ? line.substr(comma + 1) : std::string_view();
  }
  SeriesRow row;
  if (!ParseWhole(f[0], row.cycle) || !ParseWhole(f[1], row.collisions) || !ParseWhole(f[2], row.strikes)) return std::nullopt;
  const auto [end, ec] = std::from_chars(f[3].data(), f[3].data() + f[3].size(), row.seconds);
  if (ec != std::errc() || end != f[3].data() + f[3].size() || !std::isfinite(row.seconds) || row.seconds < 0) {
    return std::nullopt;
  }
  // An empty heading leaves fluxHeading unset, which is different from a heading of 0.
  if (withHeading && !f[4].empty()) {
    double heading = 0;
    const auto [hEnd, hEc] = std::from_chars(f[4].data(), f[4].data() + f[4].size(), heading);
    if (hEc != std::errc() || hEnd != f[4].data() + f[4].size() || !std::isfinite(heading) || heading < 0) return std::nullopt;
    row.fluxHeading = heading;
  }
  return row;
}

}  // namespace veltrane
