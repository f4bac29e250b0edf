#pragma once
// A run's time series as CSV, as veltrane-batch --series, the sweep's --series-dir, the Python module
// and the window's strike chart write it and veltrane-plot reads it: the count after the cycle, the collisions so far,
// the strikes since the row before, the seconds since the run began, and the flux granules' mean
// |heading| (radians, each taken in (-pi, pi]; empty without flux granules). Files of earlier versions,
// without the last column, read as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

inline constexpr char kSeriesHeader[] = "cycle,collisions,strikes,seconds,flux_heading";
inline constexpr char kSeriesHeaderBefore[] = "cycle,collisions,strikes,seconds";  // no headings

struct SeriesRow {
  int64_t cycle = 0;
  int64_t collisions = 0;
  int64_t strikes = 0;
  double seconds = 0;
  std::optional<double> fluxHeading;
};

// One line, with its newline; the seconds as the shortest text that reads back the same.
std::string FormatSeriesRow(const SeriesRow& row);
// A line read back; nothing when it is not three whole numbers, finite seconds >= 0 and (unless the
// file is of the four columns before) an empty or finite heading >= 0.
std::optional<SeriesRow> ParseSeriesRow(std::string_view line, bool withHeading = true);

}  // namespace veltrane
