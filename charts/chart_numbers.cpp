#include "charts/chart_numbers.h"

#include <algorithm>
#include <cmath>

namespace veltrane {

NiceScale NiceScaleOf(double low, double high, int most) {
  if (!(high > low)) high = low + 1;
  const double rough = (high - low) / 6;
  double power = std::pow(10.0, std::floor(std::log10(rough)));
  NiceScale best{};
  for (int round = 0; round < 4; ++round, power *= 10) {
    for (const double m : {1.0, 2.0, 2.5, 5.0}) {
      const double step = m * power;
      if (step < rough) continue;
      const double lo = std::floor(low / step + 1e-9) * step, hi = std::ceil(high / step - 1e-9) * step;
      best = {lo, hi, static_cast<int>(std::lround((hi - lo) / step)) + 1, step};
      if (best.ticks <= std::max(2, most)) return best;
    }
  }
  return best;
}

int DecimalsOf(double step) {
  for (int d = 0; d < 6; ++d) {
    const double scaled = step * std::pow(10.0, d);
    if (std::abs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) return d;
  }
  return 6;
}

bool InExponents(int decimals, double largest) { return decimals > 6 || std::abs(largest) >= 1e15; }

SeriesPoints SeriesPointsOf(const std::vector<SeriesRow>& rows, std::optional<int64_t> start) {
  SeriesPoints s;
  if (rows.empty()) return s;
  // The count after each row, unwrapped: it goes on from 2147483647 to 0, so a step is taken modulo
  // 2^31 (rows come at least once in 2^31 cycles).
  constexpr int64_t kCounts = int64_t{1} << 31;
  auto stepBetween = [](int64_t from, int64_t to) { return ((to - from) % kCounts + kCounts) % kCounts; };
  s.at.resize(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    s.at[k] = k == 0 ? rows[0].cycle : s.at[k - 1] + stepBetween(rows[k - 1].cycle, rows[k].cycle);
    if (k > 0) s.spacing = std::max(s.spacing, s.at[k] - s.at[k - 1]);
  }
  // Where the series began: the first row's strikes are those since then.
  if (start) {
    s.start = s.at[0] - stepBetween(*start, rows[0].cycle);
  } else if (rows[0].cycle >= 0 && (rows.size() == 1 || rows[0].cycle <= s.spacing)) {
    s.start = 0;  // a count that began at 0, as a run's does after its layout
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto x = static_cast<double>(s.at[k]);
    const std::optional<int64_t> from = k > 0 ? std::optional<int64_t>(s.at[k - 1]) : s.start;
    if (from && s.at[k] > *from) s.rate.push_back({x, static_cast<double>(rows[k].strikes) * 1000.0 / static_cast<double>(s.at[k] - *from)});
    s.collisions.push_back({x, static_cast<double>(rows[k].collisions)});
  }
  return s;
}

SeriesRanges SeriesRangesOf(const SeriesPoints& points, double xMax, double yMax, double y2Max) {
  SeriesRanges r;
  if (points.at.empty()) return r;
  // From where the series began (or its first row) to its last row.
  r.xMin = static_cast<double>(points.start ? std::min(*points.start, points.at.front()) : points.at.front());
  if (r.xMin > 0 && r.xMin <= static_cast<double>(points.spacing)) r.xMin = 0;
  r.xMax = std::max(xMax, r.xMin + 1);
  r.yMax = yMax * 1.1;
  r.y2Max = y2Max * 1.05;
  return r;
}

}  // namespace veltrane
