#pragma once
// A run's time series as CSV, as veltrane-batch --series, the sweep's --series-dir, the Python module
// and the window's strike chart write it and veltrane-plot reads it: the count after the cycle, the
// collisions so far, the strikes since the row before, the seconds since the run began, the flux
// granules' mean |heading| (radians, each taken in (-pi, pi]; empty without flux granules) and the
// repeat strikes since the row before (formats/time_blocks.h; empty where they were not counted).
// Files of earlier versions, without the last column or the last two, read as they are; so does a
// series another program wrote back (columns by name, CSV as formats/csv.h reads it, counts such as
// "345.0").

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

inline constexpr char kSeriesHeader[] = "cycle,collisions,strikes,seconds,flux_heading,repeat_strikes";
inline constexpr char kSeriesHeaderBeforeRepeats[] = "cycle,collisions,strikes,seconds,flux_heading";
inline constexpr char kSeriesHeaderBefore[] = "cycle,collisions,strikes,seconds";  // no headings

struct SeriesRow {
  int64_t cycle = 0;
  int64_t collisions = 0;
  int64_t strikes = 0;
  double seconds = 0;
  std::optional<double> fluxHeading;
  std::optional<int64_t> repeatStrikes = std::nullopt;  // where not counted (the window's chart)
};

// One line, with its newline; the seconds as the shortest text that reads back the same.
std::string FormatSeriesRow(const SeriesRow& row);

// Where each column stands in a series' lines: this program's own order (of now, without the repeat
// strikes or of the four columns before), or found by name in the header another program wrote.
class SeriesColumns {
 public:
  explicit SeriesColumns(bool withHeading = true, bool withRepeats = true);
  // A header of a series; nothing, with why, when it lacks one of the first four columns.
  static std::optional<SeriesColumns> FromHeader(const std::string& header, std::string* why);
  static bool IsHeader(const std::vector<std::string>& names);  // names a series' columns, and no run
  bool HasHeading() const { return at_[4] >= 0; }
  bool HasRepeats() const { return at_[5] >= 0; }
  std::size_t At(std::size_t c) const { return static_cast<std::size_t>(at_[c]); }
  std::size_t Fields() const { return fields_; }
  bool ByValue() const { return byValue_; }

 private:
  std::array<int, 6> at_{};
  std::size_t fields_ = 6;
  bool byValue_ = false;
};
// A line read back; nothing, with why, when it is not three whole numbers, finite seconds >= 0 and
// (where the file has the columns) an empty heading or one within 0 to pi, and empty repeat strikes or
// a whole number of them up to the row's strikes.
std::optional<SeriesRow> ParseSeriesRow(std::string_view line, const SeriesColumns& columns, std::string* why = nullptr);
inline std::optional<SeriesRow> ParseSeriesRow(std::string_view line, bool withHeading = true, bool withRepeats = true) {
  return ParseSeriesRow(line, SeriesColumns(withHeading, withRepeats));
}

}  // namespace veltrane
