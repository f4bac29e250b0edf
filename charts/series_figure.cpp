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
  // Each row's strikes are those since the row before; the first row's are taken over the rows' spacing.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double x = static_cast<double>(rows[k].cycle);
    const double span = k > 0 ? x - static_cast<double>(rows[k - 1].cycle)
                              : (rows.size() > 1 ? static_cast<double>(rows[1].cycle - rows[0].cycle) : 0.0);
    if (span > 0) rate.mean.append(QPointF(x, static_cast<double>(rows[k].strikes) * 1000.0 / span));
    collisions.mean.append(QPointF(x, static_cast<double>(rows[k].collisions)));
  }
  if (options.window) {
    const int64_t w = *options.window;
    if (rows.size() > 1 && w < rows[1].cycle - rows[0].cycle) {
      return "--window " + std::to_string(w) + " is shorter than the rows' spacing (" +
             std::to_string(rows[1].cycle - rows[0].cycle) + " cycles)";
    }
    PlotLine moving;
    moving.style = 2;
    moving.points = false;
    moving.width = 1.6;
    // The strikes between the row w cycles back (the latest at or before it) and this one.
    std::size_t back = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      while (back + 1 < k && rows[back + 1].cycle <= rows[k].cycle - w) ++back;
      const int64_t span = rows[k].cycle - rows[back].cycle;
      if (span < w) continue;
      moving.mean.append(QPointF(static_cast<double>(rows[k].cycle),
                                 static_cast<double>(rows[k].collisions - rows[back].collisions) * 1000.0 /
                                     static_cast<double>(span)));
    }
    f.legend << QStringLiteral("strikes per 1,000 cycles over the last %1 cycles").arg(w);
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
  f.x.min = std::min<double>(0, static_cast<double>(rows.front().cycle));
  f.x.max = xMax;
  f.y.min = f.y2.min = 0;
  f.y.max = yMax * 1.1;
  f.y2.max = y2Max * 1.05;
  f.panels = {panel};
  return {};
}

}  // namespace veltrane
