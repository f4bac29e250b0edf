#pragma once
// The figure of one run's time series: the strikes per 1,000 cycles between rows and the collisions so
// far against the cycle count, optionally the rate over a moving window of cycles, and where the
// warm-up ends. veltrane-plot draws it from a series file; the window's strike chart from its ticks.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "charts/figure.h"
#include "formats/series.h"

namespace veltrane {

struct SeriesFigureOptions {
  QString title = QStringLiteral("Strikes over the run");
  QString subtitle;               // what the run was (its parameters), where known
  std::optional<int64_t> window;  // also the rate over the last `window` cycles
  std::optional<int64_t> warmup;  // a mark where the warm-up ends
  // The count where the series began: the first row's strikes are those since then. Unknown (a file
  // without its record), the first row's rate is drawn only where the count plainly began at 0.
  std::optional<int64_t> start;
};

// The figure; a message instead when the rows cannot give it (none, or a window shorter than their
// spacing or longer than the series). The count goes on from 2147483647 to 0: a series that passes
// there is drawn on, in cycles counted past the wrap.
std::string SeriesFigure(const std::vector<SeriesRow>& rows, const SeriesFigureOptions& options, FigureSpec& figure);

}  // namespace veltrane
