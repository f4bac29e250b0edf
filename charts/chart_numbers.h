#pragma once
// The numbers of a chart of a run's time series, without Qt, so that the window's charts, veltrane-plot
// and the page for browsers choose them alike: round ticks for an axis, the decimals a tick needs, and
// the points of a series (the strikes per 1,000 cycles between rows and the collisions so far against
// the count after the cycle) with the ranges of their axes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/series.h"

namespace veltrane {

// A range widened to round ticks (steps of 1, 2, 2.5 or 5 times a power of ten), with 4 to 10 ticks, or
// fewer where no more than `most` have room.
struct NiceScale {
  double low, high;
  int ticks;
  double step;
};
NiceScale NiceScaleOf(double low, double high, int most = 10);

// The decimals a tick of this step needs (2.5 one, 0.25 two, 1,000 none), at most six.
int DecimalsOf(double step);

// Ticks' numbers past these are written with exponents (1E+300), where grouped digits would be wider
// than any figure.
bool InExponents(int decimals, double largest);

struct SeriesPoint {
  double x, y;
};
struct SeriesPoints {
  std::vector<int64_t> at;  // each row's count after the cycle, unwrapped (it goes on past 2147483647)
  int64_t spacing = 0;      // the largest step between two rows
  std::optional<int64_t> start;  // where the series began (the first row's strikes are counted from there)
  std::vector<SeriesPoint> rate, collisions;
};
// The points of `rows`; `start` the count where the series began (unknown: 0 where the first row
// plainly began there).
SeriesPoints SeriesPointsOf(const std::vector<SeriesRow>& rows, std::optional<int64_t> start);

// The axes' ranges for the points' largest x, y (left axis) and y2 (right axis): x from where the series
// began (0 where that is within a row's spacing), y and y2 from 0 with room above the largest.
struct SeriesRanges {
  double xMin = 0, xMax = 1, yMax = 1, y2Max = 1;
};
SeriesRanges SeriesRangesOf(const SeriesPoints& points, double xMax, double yMax, double y2Max);

}  // namespace veltrane
