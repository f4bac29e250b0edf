/*
 * Turns the rows of one run into a one-panel figure specification and leaves the drawing to
 * others. SeriesPointsOf supplies the rate points, the collision points and one cycle position for
 * each row; the optional moving rate is worked out here from those positions and the rows'
 * collision counts. The axis ranges come last, since they depend on the highest point of every
 * line. An empty string means success; otherwise the text says why there is no figure.
 */
#include "charts/series_figure.h"

#include <algorithm>

#include "charts/chart_numbers.h"

namespace veltrane {

// f.panels is assigned only at the end, so after a message f may hold new titles but not the new
// panel.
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
  const SeriesPoints points = SeriesPointsOf(rows, options.start);
  const std::vector<int64_t>& at = points.at;
  for (const SeriesPoint& p : points.rate) rate.mean.append(QPointF(p.x, p.y));
  for (const SeriesPoint& p : points.collisions) collisions.mean.append(QPointF(p.x, p.y));
  if (options.window) {
    const int64_t w = *options.window;
    // The size test keeps at[1] from being read when there is one row.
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
    // back only moves forward, so the walk is linear. With rows at 100, 200, 300, 400 and w = 150,
    // row 300 pairs with 100 and row 400 with 200.
    for (std::size_t k = 0; k < rows.size(); ++k) {
      while (back + 1 < k && at[back + 1] <= at[k] - w) ++back;
      const int64_t span = at[k] - at[back];
      if (span < w) continue;
      // The first point sets shortest outright; a minimum with its initial 0 would stay 0.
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
  // Put in front, so that the lines stand in the order of their styles and legend entries.
  panel.lines.insert(panel.lines.begin(), {rate, collisions});
  if (options.warmup && *options.warmup > 0) {
    panel.markX.push_back(static_cast<double>(*options.warmup));
    f.markLabel = QStringLiteral("the warm-up ends (cycle %1): the measures count the strikes after it").arg(*options.warmup);
  }

  // Starting at 1 keeps the maxima above zero when no strikes occurred.
  double xMax = 1, yMax = 1, y2Max = 1;
  for (const PlotLine& line : panel.lines) {
    for (const QPointF& p : line.mean) {
      xMax = std::max(xMax, p.x());
      (line.right ? y2Max : yMax) = std::max(line.right ? y2Max : yMax, p.y());
    }
  }
  const SeriesRanges ranges = SeriesRangesOf(points, xMax, yMax, y2Max);
  f.x.min = ranges.xMin;
  f.x.max = ranges.xMax;
  f.y.min = f.y2.min = 0;
  f.y.max = ranges.yMax;
  f.y2.max = ranges.y2Max;
  f.panels = {panel};
  return {};
}

}  // namespace veltrane
