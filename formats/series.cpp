/*
 * Turns the rows of a run's time series into CSV lines and back. For reading,
 * SeriesColumns::FromHeader settles once where each column stands, and ParseSeriesRow uses that
 * map for each line. Column numbers 0 to 5 follow the order of kSeriesHeader; -1 in the map marks
 * a column the file lacks, so HasHeading or HasRepeats must be asked before At(4) or At(5).
 */
#include "formats/series.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "formats/csv.h"
#include "formats/numbers.h"
#include "formats/time_blocks.h"

namespace veltrane {

namespace {

// Split from kSeriesHeader on first use and then kept, so lookups and messages follow the header
// that is written.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    formats::CsvFields(kSeriesHeader, out);
    return out;
  }();
  return names;
}

}  // namespace

// A missing heading or repeat count leaves its field empty but keeps the comma, so a row has six
// fields: "5,10,2,0.5,,".
std::string FormatSeriesRow(const SeriesRow& row) {
  return std::to_string(row.cycle) + ',' + std::to_string(row.collisions) + ',' + std::to_string(row.strikes) + ',' +
         formats::ShortestNumber(row.seconds) + ',' +
         (row.fluxHeading ? formats::ShortestNumber(*row.fluxHeading) : std::string()) + ',' +
         (row.repeatStrikes ? std::to_string(*row.repeatStrikes) : std::string()) + '\n';
}

// Without headings there are 4 columns whatever withRepeats says. With headings alone the map is
// 0, 1, 2, 3, 4, -1.
SeriesColumns::SeriesColumns(bool withHeading, bool withRepeats)
    : fields_(!withHeading ? 4 : withRepeats ? 6 : 5) {
  for (std::size_t c = 0; c < at_.size(); ++c) at_[c] = c < fields_ ? static_cast<int>(c) : -1;
}

bool SeriesColumns::IsHeader(const std::vector<std::string>& names) {
  const std::vector<int> at = formats::ColumnsByName(names, {Names().begin(), Names().begin() + 4});
  return std::none_of(at.begin(), at.end(), [](int c) { return c < 0; }) &&
         std::find(names.begin(), names.end(), "run") == names.end();
}

std::optional<SeriesColumns> SeriesColumns::FromHeader(const std::string& header, std::string* why) {
  // This program's own headers are matched whole and leave byValue_ false; another header is
  // resolved by name and sets it, which ParseSeriesRow hands on to the parsing of counts.
  if (header == kSeriesHeader) return SeriesColumns(true, true);
  if (header == kSeriesHeaderBeforeRepeats) return SeriesColumns(true, false);
  if (header == kSeriesHeaderBefore) return SeriesColumns(false, false);
  std::vector<std::string> names;
  if (std::string bad; !formats::CsvFields(header, names, &bad)) {
    if (why) *why = "its header does not read: " + bad;
    return std::nullopt;
  }
  SeriesColumns t(true);
  const std::vector<int> at = formats::ColumnsByName(names, {Names().begin(), Names().end()});
  for (std::size_t c = 0; c < at.size(); ++c) {
    if (at[c] < 0 && c < 4) {
      if (why) *why = "it has no column \"" + Names()[c] + "\"";
      return std::nullopt;
    }
    t.at_[c] = at[c];
  }
  // Counts unknown columns too, since a known one may stand after them.
  t.fields_ = names.size();
  t.byValue_ = true;
  return t;
}

std::optional<SeriesRow> ParseSeriesRow(std::string_view line, const SeriesColumns& columns, std::string* why) {
  auto fail = [why](std::string what) -> std::optional<SeriesRow> {
    if (why) *why = std::move(what);
    return std::nullopt;
  };
  std::vector<std::string> f;
  if (std::string bad; !formats::CsvRow(line, columns.Fields(), f, &bad)) return fail(bad);
  const bool byValue = columns.ByValue();
  auto field = [&](std::size_t c) -> const std::string& { return f[columns.At(c)]; };
  auto bad = [&](std::size_t c) { return fail("column \"" + Names()[c] + "\" holds \"" + field(c) + "\""); };
  SeriesRow row;
  if (!formats::ParseCount(field(0), row.cycle, byValue)) return bad(0);
  if (!formats::ParseCount(field(1), row.collisions, byValue)) return bad(1);
  if (!formats::ParseCount(field(2), row.strikes, byValue)) return bad(2);
  const std::string& seconds = field(3);
  const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), row.seconds);
  // from_chars takes "inf" and "nan", and stops without an error before trailing text, hence the
  // tests for a finite value and for the end.
  if (ec != std::errc() || end != seconds.data() + seconds.size() || !std::isfinite(row.seconds) || row.seconds < 0) {
    return bad(3);
  }
  if (columns.HasHeading() && !formats::IsEmptyValue(field(4), byValue)) {
    const std::string& text = field(4);
    double heading = 0;
    const auto [hEnd, hEc] = std::from_chars(text.data(), text.data() + text.size(), heading);
    // The range is negated so that a NaN, which fails both comparisons, is refused as well.
    if (hEc != std::errc() || hEnd != text.data() + text.size() || !(heading >= 0 && heading <= kMostFluxHeading)) {
      return bad(4);
    }
    row.fluxHeading = heading;
  }
  if (columns.HasRepeats() && !formats::IsEmptyValue(field(5), byValue)) {
    int64_t repeats = 0;
    // The strikes are parsed by now and bound the repeats: 3 repeats in 2 strikes are refused.
    if (!formats::ParseCount(field(5), repeats, byValue) || repeats > row.strikes) return bad(5);
    row.repeatStrikes = repeats;
  }
  return row;
}

}  // namespace veltrane
