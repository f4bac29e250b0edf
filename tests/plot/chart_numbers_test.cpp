// The charts' numbers without Qt, as the window's charts, veltrane-plot and the page take them: round
// ticks within the room given, the decimals a step needs, a series' points across the count's wrap and
// from where it began, and the axes' ranges.

#include <gtest/gtest.h>

#include "charts/chart_numbers.h"

namespace veltrane {
namespace {

TEST(ChartNumbers, TicksAreRoundAndFitTheirRoom) {
  const struct {
    double low, high;
    int most;
    double step, lo, hi;
    int ticks;
  } cases[] = {{0, 2200, 10, 500, 0, 2500, 6},   {0, 2200, 3, 2000, 0, 4000, 3},  {0, 1, 10, 0.2, 0, 1, 6},
               {0, 3.3, 10, 1, 0, 4, 5},     {100, 100, 10, 0.2, 100, 101, 6}, {0, 1.1e6, 10, 200000, 0, 1.2e6, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.low << " to " << c.high << ", at most " << c.most);
    const NiceScale s = NiceScaleOf(c.low, c.high, c.most);
    EXPECT_DOUBLE_EQ(s.step, c.step);
    EXPECT_DOUBLE_EQ(s.low, c.lo);
    EXPECT_DOUBLE_EQ(s.high, c.hi);
    EXPECT_EQ(s.ticks, c.ticks);
  }
  EXPECT_EQ(DecimalsOf(1000), 0);
  EXPECT_EQ(DecimalsOf(2.5), 1);
  EXPECT_EQ(DecimalsOf(0.25), 2);
  EXPECT_FALSE(InExponents(0, 1.2e6));
  EXPECT_TRUE(InExponents(0, 1e300));
}

TEST(ChartNumbers, ASeriesRatesBetweenRowsAcrossTheWrapAndFromItsStart) {
  // Rows every 100 cycles from a layout at 2147483500: the count wraps to 0 between the first and the
  // second (2147483600 + 100 is 52 past the wrap).
  const std::vector<SeriesRow> rows = {{2147483600, 10, 10, 0, {}}, {52, 25, 15, 0, {}}, {152, 40, 15, 0, {}}};
  const SeriesPoints p = SeriesPointsOf(rows, 2147483500);
  ASSERT_EQ(p.at.size(), 3U);
  EXPECT_EQ(p.at[1], 2147483700);
  EXPECT_EQ(p.at[2], 2147483800);
  EXPECT_EQ(p.spacing, 100);
  ASSERT_EQ(p.rate.size(), 3U);
  EXPECT_DOUBLE_EQ(p.rate[0].y, 100);  // from the layout, 100 cycles before the first row
  EXPECT_DOUBLE_EQ(p.rate[1].y, 150);
  EXPECT_DOUBLE_EQ(p.collisions[2].y, 40);
  const SeriesRanges r = SeriesRangesOf(p, p.rate[2].x, 150, 40);
  EXPECT_DOUBLE_EQ(r.xMin, static_cast<double>(*p.start));
  EXPECT_DOUBLE_EQ(r.yMax, 150 * 1.1);
  EXPECT_DOUBLE_EQ(r.y2Max, 40 * 1.05);
  // A series whose start is unknown but plainly 0 (its first row within a spacing of it) starts there.
  const SeriesPoints fromZero = SeriesPointsOf({{100, 3, 3, 0, {}}, {200, 5, 2, 0, {}}}, std::nullopt);
  ASSERT_TRUE(fromZero.start.has_value());
  EXPECT_EQ(*fromZero.start, 0);
  EXPECT_DOUBLE_EQ(SeriesRangesOf(fromZero, 200, 30, 5).xMin, 0);
  // One that began elsewhere: no rate for its first row.
  EXPECT_EQ(SeriesPointsOf({{5000, 3, 3, 0, {}}, {5100, 5, 2, 0, {}}}, std::nullopt).rate.size(), 1U);
  EXPECT_TRUE(SeriesPointsOf({}, std::nullopt).at.empty());
}

}  // namespace
}  // namespace veltrane
