/*
 * Turns the rows of a sweep table into a FigureSpec, in stages that share one SweepPlot: filter
 * the rows, find which parameters vary, arrange panels, lines and x positions, average the runs of
 * each point, then write legend, subtitle and axes. Each stage reads what earlier ones stored, so
 * SweepFigure's order of calls matters. Failures travel as strings: an empty one means success,
 * and the first message ends the work. CheckChoice has to accept the choice beforehand, because
 * the stages look names up and use the result without a null test. Points gathers extents over
 * every panel, so all panels get one y axis.
 */
#include "sweep_figure.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "charts/chart_style.h"
#include "formats/numbers.h"
#include "runs/statistics.h"
#include "runs/summary.h"
#include "runs/verdict.h"
#include "veltrane/number_text.h"

namespace veltrane::plot {
namespace {

using sweep::CombinationDrift;
using sweep::Combinations;
using sweep::DriftOver;
using sweep::Row;

namespace column = sweep::column;
constexpr const char* Col(std::size_t c) { return sweep::kColumns[c]; }

// What a parameter is called, on an axis and beside a value; its name is its column's.
struct Parameter {
  // An index into sweep::kColumns, so the option's name and the table's header cannot drift apart.
  std::size_t column;
  const char* axisTitle;  // on an x axis
  bool categorical;       // its values are names, not amounts
  const char* Name() const { return Col(column); }
};
// The order here is seen by users: varying and shared parameters are collected in it, so it
// decides which parameter sorts the lines first, and the order of words in the legend, the
// subtitle and the lists in messages.
constexpr Parameter kParameters[] = {
    {column::kFree, "free granules", false},          {column::kFlux, "flux granules", false},
    {column::kDiameter, "diameter (world units)", false}, {column::kStep, "step (world units a cycle)", false},
    {column::kTotal, "granules in all", false},       {column::kDistribution, "initial distribution", true},
    {column::kCycles, "cycles of a run", false},      {column::kWarmup, "warm-up (cycles)", false},
    {column::kSeed, "seed", false},
};

struct Measure {
  std::size_t column;
  const char* title;  // for people: on the y axis and in the title
  const char* Name() const { return Col(column); }
};
// The measures (their titles from the engine's table of them), then two counts of the whole run.
constexpr Measure kChoices[] = {
    {column::kPer1000Cycles, veltrane::kMeasures[measure::kPer1000Cycles].title},
    {column::kPerFluxPerCycle, veltrane::kMeasures[measure::kPerFluxPerCycle].title},
    {column::kMeasuredStrikes, veltrane::kMeasures[measure::kMeasuredStrikes].title},
    {column::kCollisions, "collisions in the whole run"},
    {column::kSeconds, "seconds a run took (depends on the machine)"},
};

// A linear search that gives null for an unknown name. The pointer is into a constant table, so
// callers may keep it.
const Parameter* ParameterNamed(const std::string& name) {
  for (const Parameter& p : kParameters) {
    if (name == p.Name()) return &p;
  }
  return nullptr;
}
const Measure* MeasureNamed(const std::string& name) {
  for (const Measure& m : kChoices) {
    if (name == m.Name()) return &m;
  }
  return nullptr;
}

// A parameter's value in a row, as the table shows it.
std::string TextOf(const Row& row, const std::string& parameter) { return sweep::ParameterText(row.job, parameter); }
// Text that is not a number counts as 0, so a caller that must tell the two apart has to call
// ParseDecimal itself, as KeepRows does.
double NumberOf(const std::string& text) { return ParseDecimal(text, ".").value_or(0.0); }

// The name must be one MeasureNamed knows, as its result is dereferenced at once. The rates may
// come back empty, when the row has nothing to form them from; the counts and the seconds always
// have a value. The default case serves kSeconds, so a new entry in kChoices needs a case of its
// own.
std::optional<double> MeasureOf(const Row& row, const std::string& measure) {
  const Measures m = sweep::MeasuresOf(row);
  switch (MeasureNamed(measure)->column) {
    case column::kPer1000Cycles: return m.strikesPer1000Cycles;
    case column::kPerFluxPerCycle: return m.strikesPerFluxPerCycle;
    case column::kMeasuredStrikes: return static_cast<double>(m.measuredStrikes);
    case column::kCollisions: return static_cast<double>(row.collisions);
    default: return row.seconds;
  }
}

// "flux 500", "distribution 2 (vertical gradient, random)".
QString Named(const std::string& parameter, const std::string& text) {
  QString s = QString::fromStdString(parameter + " " + text);
  if (parameter != Col(column::kDistribution)) return s;
  // The title is added only when the text parses as a distribution; otherwise the plain name and
  // value stand.
  if (const std::optional<Distribution> d = ParseDistribution(text)) s += QStringLiteral(" (%1)").arg(DistributionTitle(*d));
  return s;
}

// Values in the order a reader expects: by amount.
std::vector<std::string> Ordered(std::set<std::string> values) {
  std::vector<std::string> v(values.begin(), values.end());
  // The set has removed duplicates but holds them in text order, where "1000" comes before "500";
  // sorting by number puts 500 first.
  std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return NumberOf(a) < NumberOf(b); });
  return v;
}

std::string List(const std::vector<std::string>& names) {
  std::string out;
  // Joins as "a, b or c": nothing goes before the first name, " or " before the last, a comma
  // before the others. A single name stands alone.
  for (std::size_t k = 0; k < names.size(); ++k) out += (k ? (k + 1 == names.size() ? " or " : ", ") : "") + names[k];
  return out;
}

}  // namespace

// Reduces the values of one x to their mean and band, appends them to the line, and widens the
// extents that SetYAxis and StatisticsWords read later.
void Points::Add(PlotLine& line, double at, const std::vector<double>& values) {
  const runs::Spread s = runs::Summarize(values);
  // Starting both ends at the mean gives a point without an interval or deviation, such as one of
  // a single run, a band of no height.
  double low = s.mean, high = s.mean;
  if (band == Band::Ci && s.low) low = *s.low, high = *s.high;
  if (band == Band::Sd && s.sd) low = s.mean - *s.sd, high = s.mean + *s.sd;
  if (band == Band::MinMax) low = s.least, high = s.most;
  mostRuns = std::max(mostRuns, values.size());
  fewestRuns = std::min(fewestRuns, values.size());
  // Band::None never sets this, so the subtitle does not excuse a missing band nobody asked for.
  lonePoints = lonePoints || (s.n < 2 && band != Band::None);
  line.mean.append(QPointF(at, s.mean));
  // Low and high get an entry for each mean, even where the band is empty, so the three lists keep
  // matching indexes.
  if (band != Band::None) {
    line.low.append(QPointF(at, low));
    line.high.append(QPointF(at, high));
  }
  // Both extents start at 0 and so always include it, as the linear axis needs. The least mean is
  // kept apart because a log axis can cut a band at its floor, but cannot cut a mean.
  yLow = std::min(yLow, low);
  yHigh = std::max(yHigh, high);
  yLeast = std::min(yLeast, s.mean);
}

// Reads the extents gathered by Add, so it must run after the last point is added. The axis limits
// may already be written when a message comes back, so the figure is usable only after an empty
// result.
std::string Points::SetYAxis(FigureSpec& f, bool log, const std::string& measure) const {
  const std::string extent = "from " + formats::ShortestNumber(yLow) + " to " + formats::ShortestNumber(yHigh);
  if (log) {
    // Whole decades: a log axis labels only its powers of ten, and the lowest is labelled too.
    if (yLeast <= 0) return "--log-y: some means of " + measure + " are 0 or less, which a log axis cannot show";
    // Means from 3 with bands up to 450 give low 0 and high 3, an axis from 1 to 1000. The factor
    // 1.0001 pushes an exact power up a decade: a single value of 100 gives 2 and 3, not an axis
    // of no length.
    const double low = std::floor(std::log10(yLeast)), high = std::ceil(std::log10(yHigh * 1.0001));
    if (high - low > kMostDecades) {
      return "--log-y: the means of " + measure + " span " + std::to_string(static_cast<int>(high - low)) +
             " powers of ten (from " + formats::ShortestNumber(yLeast) + " to " + formats::ShortestNumber(yHigh) +
             "), more than a log axis shows readably (" + std::to_string(kMostDecades) + "); leave out --log-y, or choose "
             "rows with --where";
    }
    // Slightly below the power of ten, so that the lowest label falls inside the range and not on
    // its edge.
    f.y.min = std::pow(10.0, low) / 1.001;
    f.y.max = std::pow(10.0, high);
    if (f.y.max - f.y.min <= kLeastExtent) {
      return "--log-y: the means of " + measure + " lie below " + formats::ShortestNumber(f.y.max) +
             ", too small for a chart's axis to tell from 0";
    }
    for (auto& panel : f.panels) {
      for (PlotLine& line : panel.lines) {
        // A confidence interval or a deviation can reach 0 or below, which has no logarithm. The
        // upper ends need no such care: they are at least the mean, which lies above the floor.
        for (QPointF& p : line.low) p.setY(std::max(p.y(), f.y.min));  // the band's floor is the axis's
      }
    }
    return {};
  }
  // A linear axis always holds 0 and leaves a tenth beyond the bands: -2 to 40 becomes -2.2 to 44.
  // With nothing above 0 the top is 1, so that all-zero data still gets an axis.
  f.y.min = std::min(0.0, yLow * 1.1);
  f.y.max = yHigh > 0 ? yHigh * 1.1 : 1;
  if (f.y.max - f.y.min <= kLeastExtent) {
    return "the means and bands of " + measure + " lie " + extent +
           ", too close to 0 for a chart's axis to tell them from it";
  }
  return {};
}

const char* BandWords(Band band) {
  return band == Band::Ci      ? "95 % confidence interval of the mean (Student's t)"
         : band == Band::Sd    ? "one standard deviation either side"
         : band == Band::MinMax ? "from the least to the most"
                                : nullptr;
}

std::vector<std::string> ParameterNames() {
  std::vector<std::string> names;
  for (const Parameter& p : kParameters) names.push_back(p.Name());
  return names;
}

std::vector<std::string> MeasureNames() {
  std::vector<std::string> names;
  for (const Measure& m : kChoices) names.push_back(m.Name());
  return names;
}

// Looks at one row's y value, then its x value, and reports the first that is out of range. An
// unknown name or an empty measure passes here; CheckChoice and KeepRows deal with those.
std::string UndrawableValue(const Row& row, const SweepChoice& c) {
  auto check = [](const char* name, double v, bool log) -> std::string {
    // NaN fails the first comparison and is reported too. Zero and negative values pass even for a
    // log axis, because SetYAxis and SetTitlesAndXAxis refuse them with messages of their own.
    if (std::fabs(v) <= kLargestDrawn && !(log && v > 0 && v < kLeastOnLog)) return {};
    return std::string("column \"") + name + "\" holds " + formats::ShortestNumber(v) + ", which a figure cannot draw (" +
           (log ? "a log axis draws from 1e-300 to 1e300" : "it draws magnitudes up to 1e300") + ")";
  };
  if (const Measure* m = MeasureNamed(c.y)) {
    if (const std::optional<double> v = MeasureOf(row, c.y)) {
      if (std::string wrong = check(m->Name(), *v, c.logY); !wrong.empty()) return wrong;
    }
  }
  // A categorical x is placed by its rank and not by its amount, so its size does not matter.
  if (const Parameter* x = ParameterNamed(c.x); x && !x->categorical) return check(x->Name(), NumberOf(TextOf(row, c.x)), c.logX);
  return {};
}

// Later code relies on this check: once it passes, ParameterNamed and MeasureNamed cannot return
// null for the names in the choice.
std::string CheckChoice(const SweepChoice& c) {
  std::vector<std::string> axes = ParameterNames();
  // The seed cannot be an axis, a group or a facet, since the runs averaged at each point differ
  // by it. It stays allowed in --where, which is checked against the full list.
  axes.erase(std::find(axes.begin(), axes.end(), Col(column::kSeed)));
  auto known = [&](const std::optional<std::string>& name, const char* option) -> std::string {
    if (!name || std::find(axes.begin(), axes.end(), *name) != axes.end()) return {};
    return std::string(option) + " takes " + List(axes) + ", not \"" + *name + "\"";
  };
  for (const std::string& error : {known(c.x, "--x"), known(c.groupBy, "--group-by"), known(c.facet, "--facet")}) {
    if (!error.empty()) return error;
  }
  if (!MeasureNamed(c.y)) return "--y takes " + List(MeasureNames()) + ", not \"" + c.y + "\"";
  for (const Where& w : c.where) {
    if (!ParameterNamed(w.parameter)) return "--where takes P=V with P one of " + List(ParameterNames()) + ", not \"" + w.parameter + "\"";
  }
  // The test against the facet compares two optionals; groupBy is known to be set here, so two
  // unset options do not count as a clash.
  if (c.groupBy && (*c.groupBy == c.x || c.groupBy == c.facet)) return "--group-by names what --x or --facet shows already";
  if (c.facet && *c.facet == c.x) return "--facet names what --x shows already";
  // The lookup cannot be null, as the x name has passed the check above.
  if (c.logX && ParameterNamed(c.x)->categorical) return "--log-x: " + c.x + " is not an amount";
  return {};
}

namespace {

// What a sweep's figure is made of, stage by stage: the rows drawn, what tells their lines apart, the
// panels, the lines and the x values, where each x value stands, and the points drawn.
struct SweepPlot {
  // A reference, so the choice must outlive the plot.
  const SweepChoice& c;
  std::vector<Row> rows;
  std::vector<std::string> varying, shared;  // the parameters that vary among the rows, and those they share
  std::vector<std::string> keys;             // what tells the lines apart
  std::vector<std::string> panels, xs, lineKeys;
  std::map<std::string, Row> lineRows;  // a row of each line, for its label
  bool categorical = false;
  std::map<std::string, double> position;  // where each x value stands
  Points points;

  explicit SweepPlot(const SweepChoice& choice) : c(choice), points{choice.band} {}
  bool IsShown(const std::string& p) const { return p == c.x || (c.facet && p == *c.facet); }
  // Rows with equal keys belong to one line. The separator keeps the values "1", "23" apart from
  // "12", "3". Without keys every row gives the empty string, which makes one line. The result
  // changes with keys, so FindWhatVaries must have finished first.
  std::string KeyOf(const Row& row) const {
    std::string k;
    for (const std::string& p : keys) k += TextOf(row, p) + '\x1f';
    return k;
  }
  // Without a facet every row falls into one panel, named by the empty string.
  std::string PanelOf(const Row& row) const { return c.facet ? TextOf(row, *c.facet) : std::string(); }
};

// The rows that --where keeps; each value it names must stand in the table.
std::string KeepRows(const std::vector<Row>& all, SweepPlot& s) {
  const SweepChoice& c = s.c;
  for (const Where& w : c.where) {
    std::set<std::string> present;
    // Values are looked up in the whole table, not among the rows that other conditions leave. Two
    // conditions that each match something but never the same row therefore get past this check
    // and end in the "no rows are left" message.
    for (const Row& row : all) present.insert(TextOf(row, w.parameter));
    for (const std::string& v : w.values) {
      const bool found = std::any_of(present.begin(), present.end(), [&](const std::string& p) {
        // Numbers match however they are written, so 0.010 finds 0.01. Requiring that v parses
        // keeps a word from matching a row through NumberOf's fallback of 0.
        return p == v || (ParseDecimal(v, ".") && NumberOf(p) == NumberOf(v));
      });
      if (!found) return "--where " + w.parameter + "=" + v + ": no row has it (the table has " + List(Ordered(present)) + ")";
    }
  }
  for (const Row& row : all) {
    // Conditions are joined by "and", the values within one by "or"; without conditions every row
    // is kept.
    const bool kept = std::all_of(c.where.begin(), c.where.end(), [&](const Where& w) {
      const std::string t = TextOf(row, w.parameter);
      return std::any_of(w.values.begin(), w.values.end(),
                         [&](const std::string& v) { return t == v || (ParseDecimal(v, ".") && NumberOf(t) == NumberOf(v)); });
    });
    // A row without a value of the measure is dropped here, which is what lets DrawPanels
    // dereference MeasureOf.
    if (kept && MeasureOf(row, c.y)) s.rows.push_back(row);
  }
  if (s.rows.empty()) return "no rows are left to draw (after --where, and with a value of " + c.y + ")";
  return {};
}

// What varies among the rows, and what they all share. The total follows from free and flux, and the
// seeds are what each point's statistics are taken over.
std::string FindWhatVaries(SweepPlot& s) {
  const SweepChoice& c = s.c;
  for (const Parameter& p : kParameters) {
    const std::string name = p.Name();
    // Neither is listed as varying or shared, so neither splits lines nor appears among the
    // subtitle's common values.
    if (p.column == column::kSeed || p.column == column::kTotal) continue;
    std::set<std::string> values;
    for (const Row& row : s.rows) values.insert(TextOf(row, name));
    (values.size() > 1 ? s.varying : s.shared).push_back(name);
  }
  for (const std::string& p : s.varying) {
    // Without --group-by, each varying parameter that is not on the x axis or the panels separates
    // lines; with it, only the named one does, and only if it varies.
    if (!s.IsShown(p) && (!c.groupBy || p == *c.groupBy)) s.keys.push_back(p);
  }
  if (!c.groupBy) return {};
  std::vector<std::string> left;
  // Anything else that varies would be averaged into the same points as if it were another seed,
  // so the choice is refused. The message names the first such parameter; another may come up on
  // the next try.
  for (const std::string& p : s.varying) {
    if (!s.IsShown(p) && p != *c.groupBy) left.push_back(p);
  }
  if (left.empty()) return {};
  return left.front() + " varies too: choose one with --where " + left.front() + "=V, show it with --facet " + left.front() +
         ", or leave out --group-by to draw a line for each combination";
}

// The panels (facets), the lines in their parameters' order and the x values, within what a figure
// can show, and where each x value stands.
std::string ArrangePanelsAndLines(SweepPlot& s) {
  const SweepChoice& c = s.c;
  std::set<std::string> facetValues, xValues;
  for (const Row& row : s.rows) {
    facetValues.insert(s.PanelOf(row));
    xValues.insert(TextOf(row, c.x));
    // emplace keeps the first row of each key. Any row would do, since rows of a line agree in all
    // its keys.
    s.lineRows.emplace(s.KeyOf(row), row);
  }
  s.panels = Ordered(facetValues);
  s.xs = Ordered(xValues);
  constexpr std::size_t kMostPanels = 36;
  if (s.panels.size() > kMostPanels) {
    return std::to_string(s.panels.size()) + " panels are more than a figure can show (at most " +
           std::to_string(kMostPanels) + "): choose some with --where " + *c.facet + "=V,V";
  }
  for (const auto& [key, row] : s.lineRows) s.lineKeys.push_back(key);
  // The map's order is that of text. This compares the parameters as numbers, the first key
  // deciding and later ones breaking ties, so flux 500 comes before flux 1000. The resulting index
  // is also the line's style and its place in the legend.
  std::sort(s.lineKeys.begin(), s.lineKeys.end(), [&](const std::string& a, const std::string& b) {
    for (const std::string& p : s.keys) {
      const double va = NumberOf(TextOf(s.lineRows.at(a), p)), vb = NumberOf(TextOf(s.lineRows.at(b), p));
      if (va != vb) return va < vb;
    }
    return false;
  });
  if (s.lineKeys.size() > static_cast<std::size_t>(kMostLines)) {
    std::string hint = s.keys.empty() ? std::string("P") : s.keys.front();
    return std::to_string(s.lineKeys.size()) + " lines are more than anyone can tell apart in one plot (at most " +
           std::to_string(kMostLines) + "): choose some with --where " + hint + "=V,V, or split them with --facet " + hint +
           " (the lines differ in " + List(s.keys) + ")";
  }
  s.categorical = ParameterNamed(c.x)->categorical;
  for (std::size_t k = 0; k < s.xs.size(); ++k) {
    // Categories stand at 1, 2, 3 and so on; amounts stand at their own value.
    s.position[s.xs[k]] = s.categorical ? static_cast<double>(k + 1) : NumberOf(s.xs[k]);
  }
  return {};
}

// The points of each line in each panel: the values of each x, the lines side by side where the x
// values are categories.
void DrawPanels(SweepPlot& s, FigureSpec& f) {
  const SweepChoice& c = s.c;
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<double>> values;  // panel, line, x
  // Collects the runs of each panel, line and x, which normally differ only in their seed.
  for (const Row& row : s.rows) values[{s.PanelOf(row), s.KeyOf(row), TextOf(row, c.x)}].push_back(*MeasureOf(row, c.y));
  f.panels.clear();
  const std::size_t lines = s.lineKeys.size();
  // Lines over categories are set side by side around the category's place. Three lines use steps
  // of 0.12 and shifts of -0.12, 0 and 0.12; ten use 0.07 and stay within 0.315 either side, so
  // they do not reach the next category, 1 away.
  const double dodge = s.categorical && lines > 1 ? std::min(0.12, 0.7 / static_cast<double>(lines)) : 0;
  for (const std::string& panelValue : s.panels) {
    FigureSpec::Panel panel;
    if (c.facet) panel.title = Named(*c.facet, panelValue);
    for (std::size_t l = 0; l < lines; ++l) {
      PlotLine line;
      // The style is the index among all lines, not among those in this panel, so a line looks the
      // same in every panel and matches its legend entry.
      line.style = static_cast<int>(l);
      line.connect = !s.categorical;
      const double shift = (static_cast<double>(l) - (static_cast<double>(lines) - 1) / 2) * dodge;
      for (const std::string& x : s.xs) {
        const auto found = values.find({panelValue, s.lineKeys[l], x});
        // A combination the table does not hold leaves no point, not a zero.
        if (found == values.end()) continue;
        s.points.Add(line, s.position[x] + shift, found->second);
      }
      if (!line.mean.isEmpty()) panel.lines.push_back(line);
    }
    f.panels.push_back(panel);
  }
}

// The legend names only what tells the lines apart.
QStringList LegendOf(const SweepPlot& s) {
  QStringList legend;
  for (const std::string& key : s.lineKeys) {
    QStringList parts;
    for (const std::string& p : s.keys) parts << Named(p, TextOf(s.lineRows.at(key), p));
    legend << (parts.isEmpty() ? QStringLiteral("mean over the seeds") : parts.join(QStringLiteral(", ")));
  }
  return legend;
}

// The window every number was taken over.
QString WindowWords(const SweepPlot& s) {
  // KeepRows refuses an empty set, so there is a first row. Its cycles and warm-up speak for all
  // only where both are shared, which is tested below.
  const Row& any = s.rows.front();
  auto grouped = [](int64_t n) { return QString::fromStdString(formats::Grouped(static_cast<uint64_t>(n))); };
  auto isShared = [&](const std::string& p) { return std::find(s.shared.begin(), s.shared.end(), p) != s.shared.end(); };
  const bool oneWindow = isShared(Col(column::kCycles)) && isShared(Col(column::kWarmup));
  // With 1000 cycles and a warm-up of 200, the words are "cycles 201–1000": the first measured
  // cycle is the one after the warm-up.
  if (oneWindow && any.job.cycles > any.job.warmup) {
    return QStringLiteral("measured over cycles %1\u2013%2 of each run").arg(grouped(any.job.warmup + 1)).arg(grouped(any.job.cycles));
  }
  if (oneWindow) return QStringLiteral("%1 cycles a run, none measured").arg(grouped(any.job.cycles));
  return QStringLiteral("each point over its own measured window (the cycles after the warm-up)");
}

// Whether the rate held still: each combination's verdict over its seeds, and the mean of the figure's
// runs' changes from the first half of the window to the second, with its 95 % interval (each run
// weighs alike, whatever its rate).
QString DriftWords(const SweepPlot& s) {
  std::size_t drifting = 0, judged = 0, tooShort = 0;
  const std::vector<std::vector<const Row*>> combinations = Combinations(s.rows);
  for (const std::vector<const Row*>& runs : combinations) {
    const CombinationDrift d = DriftOver(runs);
    if (!d.verdict) continue;
    ++judged;
    if (*d.verdict == Verdict::Drift) ++drifting;
    if (*d.verdict == Verdict::TooShort) ++tooShort;
  }
  if (judged == 0) return QStringLiteral("whether the rate drifted is not known (no halves of a window in the table)");
  std::vector<double> changes;
  for (const Row& row : s.rows) {
    if (row.drift && row.drift->change) changes.push_back(*row.drift->change);
  }
  const runs::Spread change = runs::Summarize(changes);
  auto percent = [](double share) {
    return (share > 0 ? QStringLiteral("+") : QString()) +
           QString::number(share * 100.0, 'f', 0).replace(QLatin1Char('-'), QChar(0x2212)) + QStringLiteral(" %");
  };
  QString text = QStringLiteral("drift in %1 of %2 combination%3").arg(drifting).arg(combinations.size())
                     .arg(combinations.size() == 1 ? "" : "s");
  if (judged < combinations.size() || tooShort > 0) {
    // Combinations without any verdict are counted with the short ones: of 5 combinations, 4
    // judged and 1 of those too short, 2 are reported.
    text += QStringLiteral(" (%1 too short to tell)").arg(tooShort + combinations.size() - judged);
  }
  // The interval needs more than one change. With exactly one, the change is given alone; with
  // none, nothing is said of the rate.
  if (change.low && change.high) {
    text += QStringLiteral(", the rate %1 on average from the first half to the second (95 % interval %2 to %3)")
                .arg(percent(change.mean), percent(*change.low), percent(*change.high));
  } else if (change.n == 1) {
    text += QStringLiteral(", the rate %1 from the first half to the second").arg(percent(change.mean));
  }
  return text;
}

// The runs behind the points, as they are: one number where every point has as many, else the range.
QString StatisticsWords(const SweepPlot& s) {
  const Points& points = s.points;
  const QString runs = points.fewestRuns == points.mostRuns ? QString::number(points.mostRuns)
                                                            : QStringLiteral("%1\u2013%2").arg(points.fewestRuns).arg(points.mostRuns);
  QString statistics = QStringLiteral("each point the mean of %1 run%2 (its seeds)").arg(runs).arg(points.mostRuns == 1 ? "" : "s");
  if (const char* spread = BandWords(s.c.band)) statistics += QStringLiteral("; %1: %2").arg(s.categorical ? "bars" : "band", spread);
  // A least-to-most band exists even for one run, where both ends are its value, so the remark is
  // left out for it.
  if (points.lonePoints && s.c.band != Band::MinMax) statistics += QStringLiteral(", none where a point has one run");
  return statistics;
}

// The subtitle says what the lines all share, over which window, whether the rate held still, and
// what each point is.
QString SubtitleOf(const SweepPlot& s) {
  QStringList common;
  for (const std::string& p : s.shared) {
    // The axis or panel titles show the first kind already, and WindowWords covers cycles and
    // warm-up.
    if (s.IsShown(p) || p == Col(column::kCycles) || p == Col(column::kWarmup)) continue;
    common << Named(p, TextOf(s.rows.front(), p));
  }
  common << WindowWords(s) << DriftWords(s) << StatisticsWords(s);
  return common.join(QStringLiteral(" \u00b7 "));
}

// The titles, and the x axis: its categories, or its range (whole decades on a log axis).
std::string SetTitlesAndXAxis(const SweepPlot& s, FigureSpec& f) {
  const SweepChoice& c = s.c;
  const Measure* measure = MeasureNamed(c.y);
  const Parameter* x = ParameterNamed(c.x);
  QString yTitle = QString::fromLatin1(measure->title);
  f.title = c.title.value_or(yTitle.left(1).toUpper() + yTitle.mid(1) + QStringLiteral(" against ") + x->axisTitle);
  f.x.title = c.xLabel.value_or(QString::fromLatin1(x->axisTitle));
  f.y.title = c.yLabel.value_or(yTitle);
  f.x.log = c.logX;
  f.y.log = c.logY;
  if (s.categorical) {
    // Named gives "distribution 2 (title)"; cutting the name and its space leaves "2 (title)", as
    // the axis title already names the parameter.
    for (const std::string& v : s.xs) f.x.categories << Named(c.x, v).mid(static_cast<qsizetype>(c.x.size()) + 1);
    return {};
  }
  // The x values are sorted by amount, so the first and last are the extremes.
  const double lo = s.position.at(s.xs.front()), hi = s.position.at(s.xs.back());
  if (c.logX && lo <= 0) return "--log-x: " + c.x + " takes the value " + s.xs.front() + ", which a log axis cannot show";
  if (c.logX) {
    // Whole decades: a log axis labels only its powers of ten.
    f.x.min = std::pow(10.0, std::floor(std::log10(lo))) / 1.001, f.x.max = std::pow(10.0, std::ceil(std::log10(hi * 1.0001)));
  } else {
    // A margin of 5 % of the range each side. A single value has no range and takes 5 % of itself,
    // at least 1: 500 gives 475 to 525, and 0 gives a top of 1.
    const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, 1.0);
    // The margin does not carry the axis below 0 unless the data go there: 10 to 1000 has a margin
    // of 49.5 and starts at 0.
    f.x.min = lo - pad >= 0 || lo < 0 ? lo - pad : 0;
    f.x.max = hi + pad;
  }
  return {};
}

}  // namespace

std::string SweepFigure(const std::vector<Row>& all, const SweepChoice& c, FigureSpec& f) {
  SweepPlot s(c);
  if (std::string error = KeepRows(all, s); !error.empty()) return error;
  if (std::string error = FindWhatVaries(s); !error.empty()) return error;
  if (std::string error = ArrangePanelsAndLines(s); !error.empty()) return error;
  // Must come before the subtitle and the y axis, which read the run counts and extents gathered
  // while points are added.
  DrawPanels(s, f);
  f.legend = LegendOf(s);
  f.subtitle = SubtitleOf(s);
  if (std::string error = SetTitlesAndXAxis(s, f); !error.empty()) return error;
  // Runs last because, on a log axis, it also moves the lower band points of the finished panels.
  return s.points.SetYAxis(f, c.logY, c.y);
}

}  // namespace veltrane::plot
