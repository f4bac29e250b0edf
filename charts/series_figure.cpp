#include "series_figure.h"

#include <algorithm>

namespace veltrane {

std::string SeriesFigure(const std::vector<SeriesRow>& rows, const SeriesFigureOptions& options, FigureSpec& f) {
  if (rows.empty()) return "the series has no rows";
  f.title = options.title;
  f.subtitle = options.subtitle;
  f.x.title = QStringLiteral("cycle (the count after the cycle)");
  f.y.title = QStringLiteral("strikes per 1,000 cycles");
  f.y2.title = QStringLiteral("collisions since the layout");
  f.legend = {QStringLiteral("strikes per 1,000 cycles, between rows"), QStringLiteral("collisions so far")};
  FigureSpec::Panel panel;
  PlotLine rate, collisions;
  rate.style = 0;
  collisions.style = 1;
  collisions.right = true;
  rate.points = collisions.points = rows.size() <= 60;
  // The count after each row, unwrapped: it goes on from 2147483647 to 0, so a step is taken modulo
  // 2^31 (rows come at least once in 2^31 cycles).
  constexpr int64_t kCounts = int64_t{1} << 31;
  auto stepBetween = [](int64_t from, int64_t to) { return ((to - from) % kCounts + kCounts) % kCounts; };
  std::vector<int64_t> at(rows.size());
  int64_t spacing = 0;  // the largest step between two rows
  for (std::size_t k = 0; k < rows.size(); ++k) {
    at[k] = k == 0 ? rows[0].cycle : at[k - 1] + stepBetween(rows[k - 1].cycle, rows[k].cycle);
    if (k > 0) spacing = std::max(spacing, at[k] - at[k - 1]);
  }
  // Where the series began: the first row's strikes are those since then.
  std::optional<int64_t> start;
  if (options.start) {
    start = at[0] - stepBetween(*options.start, rows[0].cycle);
  } else if (rows[0].cycle >= 0 && (rows.size() == 1 || rows[0].cycle <= spacing)) {
    start = 0;  // a count that began at 0, as a run's does after its layout
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double x = static_cast<double>(at[k]);
    const std::optional<int64_t> from = k > 0 ? std::optional<int64_t>(at[k - 1]) : start;
    if (from && at[k] > *from) rate.mean.append(QPointF(x, static_cast<double>(rows[k].strikes) * 1000.0 / static_cast<double>(at[k] - *from)));
    collisions.mean.append(QPointF(x, static_cast<double>(rows[k].collisions)));
  }
  if (options.window) {
    const int64_t w = *options.window;
    if (rows.size() > 1 && w < at[1] - at[0]) {
      return "--window " + std::to_string(w) + " is shorter than the rows' spacing (" + std::to_string(at[1] - at[0]) +
             " cycles)";
    }
    PlotLine moving;
    moving.style = 2;
    moving.points = false;
    moving.width = 1.6;
    // The strikes between the row w cycles back (the latest at or before it) and this one: a span of at
    // least w cycles, as the rows fall.
    std::size_t back = 0;
    int64_t shortest = 0, longest = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      while (back + 1 < k && at[back + 1] <= at[k] - w) ++back;
      const int64_t span = at[k] - at[back];
      if (span < w) continue;
      shortest = moving.mean.isEmpty() ? span : std::min(shortest, span);
      longest = std::max(longest, span);
      moving.mean.append(QPointF(static_cast<double>(at[k]),
                                 static_cast<double>(rows[k].collisions - rows[back].collisions) * 1000.0 /
                                     static_cast<double>(span)));
    }
    if (moving.mean.isEmpty()) {
      return "--window " + std::to_string(w) + " is longer than the series (" + std::to_string(at.back() - at.front()) +
             " cycles between its first and last rows)";
    }
    // The spans as they are: rows every 100 cycles give a window of 200 for --window 150.
    const QString spans = shortest == longest ? QString::number(longest) : QStringLiteral("%1\u2013%2").arg(shortest).arg(longest);
    QString entry = QStringLiteral("strikes per 1,000 cycles over the last %1 cycles").arg(spans);
    if (shortest != w || longest != w) entry += QStringLiteral(" (--window %1, taken between rows)").arg(w);
    f.legend << entry;
    panel.lines.push_back(moving);
  }
  panel.lines.insert(panel.lines.begin(), {rate, collisions});
  if (options.warmup && *options.warmup > 0) {
    panel.markX.push_back(static_cast<double>(*options.warmup));
    f.markLabel = QStringLiteral("the warm-up ends (cycle %1): the measures count the strikes after it").arg(*options.warmup);
  }

  double xMax = 1, yMax = 1, y2Max = 1;
  for (const PlotLine& line : panel.lines) {
    for (const QPointF& p : line.mean) {
      xMax = std::max(xMax, p.x());
      (line.right ? y2Max : yMax) = std::max(line.right ? y2Max : yMax, p.y());
    }
  }
  // From where the series began (or its first row) to its last row.
  f.x.min = static_cast<double>(start ? std::min(*start, at.front()) : at.front());
  if (f.x.min > 0 && f.x.min <= static_cast<double>(spacing)) f.x.min = 0;
  f.x.max = std::max(xMax, f.x.min + 1);
  f.y.min = f.y2.min = 0;
  f.y.max = yMax * 1.1;
  f.y2.max = y2Max * 1.05;
  f.panels = {panel};
  return {};
}

}  // namespace veltrane
