#pragma once
// A sweep table as a figure: a measure against a parameter, one line per combination of the parameters
// that vary (or per value of the one chosen), the statistics over the seeds at each point, and a
// subtitle with what every line shares.

#include <QString>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "charts/figure.h"
#include "runs/sweep_plan.h"
#include "veltrane/measures.h"

namespace veltrane::plot {

enum class Band { Ci, Sd, MinMax, None };

struct Where {
  std::string parameter;
  std::vector<std::string> values;
};

struct SweepChoice {
  std::string x = "free";
  std::string y = kMeasures[measure::kPer1000Cycles].name;
  std::optional<std::string> groupBy, facet;
  std::vector<Where> where;
  Band band = Band::Ci;
  bool logX = false, logY = false;
  std::optional<QString> title, xLabel, yLabel;
};

// The points of a figure's lines, each the mean of its values with its band as the choice says (the
// mean alone where there is none), and what the subtitle and the axes need of all of them.
struct Points {
  Band band = Band::Ci;
  double yLow = 0, yHigh = 0;                              // the bands' extent, and 0
  double yLeast = std::numeric_limits<double>::max();      // the least mean
  std::size_t mostRuns = 0, fewestRuns = std::numeric_limits<std::size_t>::max();
  bool lonePoints = false;                                 // a point of one value, which has no band
  void Add(PlotLine& line, double at, const std::vector<double>& values);
  // The y axis of the points, set in the figure (a log axis over whole powers of ten, the bands' floor
  // its own); a message instead when no axis can show them readably: a log axis over means of 0 or
  // less, or over more than kMostDecades powers of ten, or extents too small for the chart to tell from
  // none.
  std::string SetYAxis(FigureSpec& figure, bool log, const std::string& measure) const;
};
inline constexpr int kMostDecades = 30;
// What the band is, in a subtitle's words; nothing for Band::None.
const char* BandWords(Band band);

// The names --x, --group-by, --facet and --where take, and those --y takes.
std::vector<std::string> ParameterNames();
std::vector<std::string> MeasureNames();

// The largest magnitude a figure draws, and the least above 0 that a log axis draws: past them the
// axes' extents, their padding and their ticks would not stay finite, normal doubles. An axis must also
// span more than kLeastExtent: the charts take smaller differences for none and draw no axis at all.
inline constexpr double kLargestDrawn = 1e300, kLeastOnLog = 1e-300, kLeastExtent = 1e-11;
// A message naming the column when a value of the row that the choice draws is not one a figure can
// draw (see above); empty otherwise.
std::string UndrawableValue(const sweep::Row& row, const SweepChoice& choice);

// Checks the choice's names; a message when one is not known.
std::string CheckChoice(const SweepChoice& choice);

// The figure of the rows; a message instead when the choice cannot give one that can be read (no rows
// left, more lines than a reader can tell apart, a log axis over values that are not positive).
std::string SweepFigure(const std::vector<sweep::Row>& rows, const SweepChoice& choice, FigureSpec& figure);

}  // namespace veltrane::plot
