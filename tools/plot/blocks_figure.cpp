/*
 * Turns the parsed lines of a blocks table into a figure specification: it filters the lines,
 * splits the parameters into those that vary and those that are shared, gathers the values of a
 * block over its seeds, then writes the legend, subtitle and axes. The varying parameters form the
 * key of a plotted line, and the same key finds its legend text. A Points object takes in the
 * points as the lines are filled, so the subtitle's run counts and the y axis come after that
 * loop. Problems come back as text; an empty string means the figure is ready.
 */
#include "blocks_figure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "charts/chart_style.h"
#include "formats/numbers.h"
#include "runs/statistics.h"
#include "veltrane/number_text.h"

namespace veltrane::plot {
namespace {

using blocks_table::Line;

constexpr qsizetype kMostMarkedPoints = 60;

// What --y may take: the block's fields (formats/time_blocks.h) but its cycles, which are the x.
bool Drawn(const BlockField& f) { return &f != &kBlockFields[block_field::kFirstCycle] && &f != &kBlockFields[block_field::kLastCycle]; }

// The parameters that tell combinations apart (the seed is what the statistics are taken over).
const char* const kKeys[] = {"free", "flux", "diameter", "step", "distribution", "cycles", "warmup"};

std::string TextOf(const Line& l, const std::string& name) { return sweep::ParameterText(l.run, name); }
// Text that is no decimal number counts as 0, so the --where filter tests ParseDecimal on its own
// values before it compares numbers.
double NumberOf(const std::string& text) { return ParseDecimal(text, ".").value_or(0.0); }

QString Named(const std::string& parameter, const std::string& text) {
  QString s = QString::fromStdString(parameter + " " + text);
  if (parameter != "distribution") return s;
  if (const std::optional<Distribution> d = ParseDistribution(text)) s += QStringLiteral(" (%1)").arg(DistributionTitle(*d));
  return s;
}

// n must not be negative: the cast to unsigned would turn -1 into 18446744073709551615.
QString Grouped(int64_t n) { return QString::fromStdString(formats::Grouped(static_cast<uint64_t>(n))); }

}  // namespace

std::vector<std::string> BlockMeasureNames() {
  std::vector<std::string> names;
  for (const BlockField& f : kBlockFields) {
    if (Drawn(f)) names.push_back(f.name);
  }
  return names;
}

std::string BlocksFigure(const std::vector<Line>& all, const SweepChoice& c, FigureSpec& f) {
  if (c.groupBy || c.facet) return "--group-by and --facet are for tables of runs; a blocks table draws a line for each combination";
  const BlockField* measure = nullptr;
  // The loop tests Drawn first, so naming one of the two cycle fields leaves measure null and is
  // refused like an unknown name.
  for (const BlockField& field : kBlockFields) measure = Drawn(field) && c.y == field.name ? &field : measure;
  if (!measure) {
    std::string list;
    for (const std::string& n : BlockMeasureNames()) list += (list.empty() ? "" : ", ") + n;
    return "--y takes " + list + " for a blocks table, not \"" + c.y + "\"";
  }
  std::vector<Line> lines;
  for (const Line& l : all) {
    // Separate --where options must all hold, while one matching value within an option is enough:
    // free=100,200 with step=5 keeps step 5 at either free. Without --where everything passes.
    // Values match as text or as numbers, so 5.0 finds 5.
    const bool kept = std::all_of(c.where.begin(), c.where.end(), [&](const Where& w) {
      const std::string t = TextOf(l, w.parameter);
      return std::any_of(w.values.begin(), w.values.end(),
                         [&](const std::string& v) { return t == v || (ParseDecimal(v, ".") && NumberOf(t) == NumberOf(v)); });
    });
    // Lines without a value of the measure go out here, which is what lets the gathering below
    // dereference it without a test.
    if (kept && measure->value(l.values)) lines.push_back(l);
  }
  if (lines.empty()) return "no blocks are left to draw (after --where, and with a value of " + c.y + ")";

  // lines is not empty here, so a parameter has either one value (shared, for the subtitle) or
  // several (varying, for the key and the legend).
  std::vector<std::string> varying, shared;
  for (const char* key : kKeys) {
    std::set<std::string> values;
    for (const Line& l : lines) values.insert(TextOf(l, key));
    (values.size() > 1 ? varying : shared).push_back(key);
  }
  // Keys are numbers so that the map sorts the lines by value: 9 comes before 10, where text would
  // put 10 first. When nothing varies the key is empty and everything falls into one line.
  auto keyOf = [&](const Line& l) {
    std::vector<double> k;
    for (const std::string& p : varying) k.push_back(NumberOf(TextOf(l, p)));
    return k;
  };
  // Each combination's blocks, by their cycles: the values over the seeds.
  std::map<std::vector<double>, std::map<std::pair<int64_t, int64_t>, std::vector<double>>> byLine;
  std::map<std::vector<double>, Line> lineOf;
  std::set<int64_t> blockLengths;
  for (const Line& l : lines) {
    byLine[keyOf(l)][{l.values.firstCycle, l.values.lastCycle}].push_back(*measure->value(l.values));
    lineOf.emplace(keyOf(l), l);
    blockLengths.insert(l.values.Cycles());
  }
  if (byLine.size() > static_cast<std::size_t>(kMostLines)) {
    return std::to_string(byLine.size()) + " lines are more than anyone can tell apart in one plot (at most " +
           std::to_string(kMostLines) + "): choose some with --where " + varying.front() + "=V,V";
  }
  FigureSpec::Panel panel;
  Points points{c.band};
  double xLow = std::numeric_limits<double>::max(), xHigh = 0;
  f.legend.clear();
  int style = 0;
  for (const auto& [key, blocks] : byLine) {
    PlotLine line;
    line.style = style++;
    for (const auto& [cycles, values] : blocks) {
      // A block of cycles 1 to 1000 is drawn at 500.5, and the axis starts at 0, the cycle before
      // it. The casts come before the sum so that large cycle numbers cannot overflow an integer.
      points.Add(line, (static_cast<double>(cycles.first) + static_cast<double>(cycles.second)) / 2.0, values);
      xLow = std::min(xLow, static_cast<double>(cycles.first - 1));
      xHigh = std::max(xHigh, static_cast<double>(cycles.second));
    }
    // Hundreds of blocks read as a line: markers would hide it.
    line.points = line.mean.size() <= kMostMarkedPoints;
    panel.lines.push_back(line);
    QStringList parts;
    for (const std::string& p : varying) parts << Named(p, TextOf(lineOf.at(key), p));
    f.legend << (parts.isEmpty() ? QStringLiteral("mean over the seeds") : parts.join(QStringLiteral(", ")));
  }
  f.panels = {panel};

  QStringList common;
  const Line& any = lines.front();
  for (const std::string& p : shared) {
    if (p == "cycles" || p == "warmup") continue;
    common << Named(p, TextOf(any, p));
  }
  // Both must be shared before one window can be named: a warm-up of 1000 in runs of 5000 cycles
  // reads as cycles 1001 to 5000.
  const bool oneWindow = std::find(shared.begin(), shared.end(), "cycles") != shared.end() &&
                         std::find(shared.begin(), shared.end(), "warmup") != shared.end();
  QString window = oneWindow ? QStringLiteral("measured over cycles %1\u2013%2 of each run").arg(Grouped(any.run.warmup + 1)).arg(Grouped(any.run.cycles))
                             : QStringLiteral("each line over its own measured window");
  window += blockLengths.size() == 1 ? QStringLiteral(", in blocks of %1 cycles").arg(Grouped(*blockLengths.begin()))
                                     : QStringLiteral(", in blocks of %1 to %2 cycles").arg(Grouped(*blockLengths.begin())).arg(Grouped(*blockLengths.rbegin()));
  common << window;
  const QString runs = points.fewestRuns == points.mostRuns ? QString::number(points.mostRuns) : QStringLiteral("%1\u2013%2").arg(points.fewestRuns).arg(points.mostRuns);
  QString statistics = QStringLiteral("each point a block's mean over %1 run%2 (its seeds)").arg(runs).arg(points.mostRuns == 1 ? "" : "s");
  if (const char* spread = BandWords(c.band)) statistics += QStringLiteral("; band: %1").arg(spread);
  if (points.lonePoints && c.band != Band::MinMax) statistics += QStringLiteral(", none where a point has one run");
  common << statistics;
  f.subtitle = common.join(QStringLiteral(" \u00b7 "));
  const QString yTitle = QString::fromLatin1(measure->title);
  f.title = c.title.value_or(yTitle.left(1).toUpper() + yTitle.mid(1) + QStringLiteral(" over the run"));
  f.x.title = c.xLabel.value_or(QStringLiteral("cycle of the run (each point at the middle of its block)"));
  f.y.title = c.yLabel.value_or(yTitle);
  f.x.log = c.logX;
  f.y.log = c.logY;
  f.x.min = xLow;
  f.x.max = xHigh;
  // The linear start can be 0, which a log axis cannot show. A first middle of 500.5 has a
  // logarithm near 2.7, so the axis starts at 10 to the power 2, that is 100.
  if (c.logX) {
    double firstMiddle = std::numeric_limits<double>::max();
    for (const PlotLine& line : f.panels.front().lines) {
      for (const QPointF& p : line.mean) firstMiddle = std::min(firstMiddle, p.x());
    }
    // Cycles over decades: from the decade of the first block's middle to the last cycle.
    f.x.min = std::pow(10.0, std::floor(std::log10(firstMiddle)));
    f.x.max = xHigh;
  }
  // A rate that falls by tens of times over a run: its late blocks are read on a log axis.
  if (const std::string error = points.SetYAxis(f, c.logY, c.y); !error.empty()) return error;
  if (!c.logY) {
    // Every block field is a count, a rate or a size, never below 0: so are the bands.
    f.y.min = std::max(f.y.min, 0.0);
    // A mean of 2 with a half-width of 3 would reach down to -1 and is drawn from 0. The edit goes
    // to f.panels, because the local panel was copied there earlier.
    for (PlotLine& line : f.panels.front().lines) {
      for (QPointF& p : line.low) p.setY(std::max(p.y(), 0.0));
    }
  }
  return {};
}

}  // namespace veltrane::plot
