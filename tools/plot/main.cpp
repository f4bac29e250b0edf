// veltrane-plot: draws a series file (veltrane-batch --series) or a sweep table (veltrane-sweep) as a
// chart, into a PNG or SVG file. Needs no display: it draws offscreen.

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QFile>
#include <QFileInfo>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "arguments.h"
#include "file_writer.h"
#include "line_reader.h"
#include "run_output.h"
#include "strike_chart.h"
#include "sweep_plan.h"

namespace {

using veltrane::WriteFailure;
using veltrane::WriteWholeFile;
using veltrane::tools::ParseWhole;

constexpr char kSeriesHeader[] = "cycle,collisions,strikes,seconds";

// A finite number of at least 0, the whole text and nothing else ("nan", "inf" and "1e999" are not).
bool FiniteAtLeastZero(const QByteArray& text, double& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out) && out >= 0;
}

constexpr char kUsage[] = R"(Usage: veltrane-plot FILE.csv -o OUT.png|OUT.svg [--x free|flux|diameter|step] [--size WxH]

Draws a chart of a time series (veltrane-batch --series) or of a sweep table (veltrane-sweep):
  series: strikes per 1,000 cycles and the cumulative collisions over the cycles, on two axes;
  sweep:  strikes per 1,000 cycles against the parameter --x (default free), one line for each
          combination of the other parameters and the distribution: the mean over the seeds, with a
          band from the least to the most.
  -o FILE               the picture: PNG or SVG, by the file's ending
  --size WxH            its size in pixels (default 1200x800)
Exit status: 0 done, 1 the picture could not be written, 2 a bad command line or file.
)";

// The sweep's line colours; the first two are the series chart's.
const QColor kPalette[] = {QColor(31, 119, 180), QColor(214, 39, 40),  QColor(44, 160, 44), QColor(148, 103, 189),
                           QColor(255, 127, 14), QColor(140, 86, 75),   QColor(227, 119, 194), QColor(127, 127, 127)};

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "veltrane-plot: %s\n", message.c_str());
  return status;
}

QValueAxis* Axis(const QString& title) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setLabelFormat("%g");
  return axis;
}

void Attach(QChart& chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y) {
  chart.addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

// Series file: cycle,collisions,strikes,seconds. Each row's strikes are those since the row before; the
// first row's are taken over the rows' spacing.
std::string ChartSeries(const std::vector<QByteArray>& lines, QChart& chart, const QString& name) {
  veltrane::TwoLines two;
  two.title = QStringLiteral("Strikes over the run: %1").arg(name);
  two.xTitle = "cycle (the count after the cycle)";
  two.firstName = two.firstAxis = "strikes per 1,000 cycles";
  two.secondName = "collisions so far";
  two.secondAxis = "collisions (cumulative)";
  std::vector<std::array<double, 3>> rows;  // cycle, collisions, strikes
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (lines[k].isEmpty()) continue;
    const QList<QByteArray> f = lines[k].split(',');
    int64_t cycle = 0, collisions = 0, strikes = 0;
    double seconds = 0;
    if (f.size() != 4 || !ParseWhole(f[0].toStdString(), cycle) || !ParseWhole(f[1].toStdString(), collisions) ||
        !ParseWhole(f[2].toStdString(), strikes) || !FiniteAtLeastZero(f[3], seconds)) {
      return "line " + std::to_string(k + 1) + " is not a row of a series";
    }
    rows.push_back({static_cast<double>(cycle), static_cast<double>(collisions), static_cast<double>(strikes)});
  }
  if (rows.empty()) return "the series has no rows";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double span = k > 0 ? rows[k][0] - rows[k - 1][0] : (rows.size() > 1 ? rows[1][0] - rows[0][0] : 0.0);
    if (span > 0) two.first.append(QPointF(rows[k][0], rows[k][2] * 1000.0 / span));
    two.second.append(QPointF(rows[k][0], rows[k][1]));
  }
  veltrane::ShowTwoLines(chart, two);
  return {};
}

// Sweep table: run,free,flux,diameter,step,total,distribution,seed,cycles,collisions,strikes_per_1000_cycles,seconds.
std::string ChartSweep(const std::vector<QByteArray>& lines, QChart& chart, const QString& name, const QString& xName) {
  const QStringList parameters{"free", "flux", "diameter", "step"};
  const qsizetype xColumn = parameters.indexOf(xName) + 1;
  if (xColumn < 1) return "--x takes free, flux, diameter or step, not \"" + xName.toStdString() + "\"";
  // Per line (the other parameters and the distribution), per x: the rates of the seeds.
  std::map<QString, std::map<double, std::vector<double>>> groups;
  std::vector<QString> order;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (lines[k].isEmpty()) continue;
    const std::optional<veltrane::sweep::Row> row = veltrane::sweep::ParseRow(lines[k].toStdString());
    if (!row) return "line " + std::to_string(k + 1) + " is not a row of a sweep table";
    const QList<QByteArray> f = lines[k].split(',');
    const double x = f[xColumn].toDouble(), rate = f[10].toDouble();
    QStringList key;
    for (qsizetype c = 1; c <= 4; ++c) {
      if (c != xColumn) key << parameters[c - 1] + ' ' + QString::fromUtf8(f[c]);
    }
    key << "distribution " + QString::fromUtf8(f[6]);
    const QString label = key.join(", ");
    if (!groups.count(label)) order.push_back(label);
    groups[label][x].push_back(rate);
  }
  if (groups.empty()) return "the table has no rows";
  chart.setTitle(QStringLiteral("Strikes per 1,000 cycles against %1: %2").arg(xName, name));
  const QString unit = xName == "diameter" || xName == "step" ? QStringLiteral(" (world units)") : QStringLiteral(" (granules)");
  QValueAxis* xAxis = Axis(xName + unit);
  QValueAxis* yAxis = Axis("strikes per 1,000 cycles (mean over the seeds; band: least to most)");
  chart.addAxis(xAxis, Qt::AlignBottom);
  chart.addAxis(yAxis, Qt::AlignLeft);
  double xMin = std::numeric_limits<double>::max(), xMax = std::numeric_limits<double>::lowest(), yMax = 0;
  std::size_t colour = 0;
  std::vector<std::pair<QAreaSeries*, QLineSeries*>> drawn;
  for (const QString& label : order) {
    const QColor c = kPalette[colour++ % std::size(kPalette)];
    auto* mean = new QLineSeries;
    auto* low = new QLineSeries;
    auto* high = new QLineSeries;
    for (const auto& [x, rates] : groups[label]) {
      double sum = 0, least = rates.front(), most = rates.front();
      for (double r : rates) {
        sum += r;
        least = std::min(least, r);
        most = std::max(most, r);
      }
      mean->append(x, sum / static_cast<double>(rates.size()));
      low->append(x, least);
      high->append(x, most);
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMax = std::max(yMax, most);
    }
    auto* band = new QAreaSeries(high, low);
    high->setParent(band);  // the area does not own its two edges
    low->setParent(band);
    QColor fill = c;
    fill.setAlpha(50);
    band->setBrush(fill);
    band->setPen(Qt::NoPen);
    mean->setName(label);
    mean->setPen(QPen(c, 2.5));
    mean->setPointsVisible(true);
    drawn.emplace_back(band, mean);
  }
  const double pad = xMax > xMin ? (xMax - xMin) * 0.05 : std::max(1.0, xMax * 0.05);
  xAxis->setRange(std::max(0.0, xMin - pad), xMax + pad);
  yAxis->setRange(0, std::max(1.0, yMax * 1.1));
  xAxis->applyNiceNumbers();
  yAxis->applyNiceNumbers();
  // Added once the axes have their final ranges, and with the legend hidden meanwhile: a range that
  // changes, or a shown legend, is laid out again for every series added, and the chart would take
  // time in proportion to the square of its lines.
  chart.legend()->hide();
  for (const auto& [band, mean] : drawn) {
    Attach(chart, band, xAxis, yAxis);
    Attach(chart, mean, xAxis, yAxis);
    for (QLegendMarker* marker : chart.legend()->markers(band)) marker->setVisible(false);
  }
  chart.legend()->show();
  return {};
}

// The input's lines, read with a bound on each, the header checked before anything else is read.
std::string ReadInput(const std::string& input, std::vector<QByteArray>& lines, bool& sweep) {
  veltrane::tools::LineReader reader;
  std::string error;
  if (!reader.Open(QString::fromStdString(input), &error)) return error;
  QByteArray line;
  const bool any = reader.Next(line);
  if (!reader.error().empty()) return reader.error();
  sweep = line == veltrane::sweep::kHeader;
  if (!any || (!sweep && line != kSeriesHeader)) {
    return "\"" + input + "\" is neither a series (veltrane-batch --series) nor a sweep table (veltrane-sweep)";
  }
  do {
    lines.push_back(line);
  } while (reader.Next(line));
  return reader.error();
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen: a chart needs Qt's widgets, never a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string input, output, xName = "free";
  QSize size(1200, 800);
  veltrane::tools::Arguments cli;
  cli.Value({"-o", "--output"}, veltrane::tools::NonEmpty("-o", &output, "a file name"));
  cli.Value({"--x"}, [&](const std::string& v) {
    xName = v;
    return std::string();
  });
  cli.Value({"--size"}, [&](const std::string& v) -> std::string {
    const std::size_t x = v.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !ParseWhole(v.substr(0, x), w) || !ParseWhole(v.substr(x + 1), h) || w < 200 ||
        h < 150 || w > 10000 || h > 10000) {
      return "--size takes WxH, from 200x150 to 10000x10000, not \"" + v + "\"";
    }
    size = QSize(w, h);
    return {};
  });
  cli.Words([&](const std::string& word) -> std::string {
    if (!input.empty()) return "one input file only (see --help)";
    input = word;
    return {};
  });
  if (const std::string error = cli.Parse(std::vector<std::string>(argv + 1, argv + argc)); !error.empty()) {
    return Fail(2, error);
  }
  if (veltrane::tools::AnswerHelpOrVersion(cli, "veltrane-plot", kUsage)) return 0;
  if (input.empty() || output.empty()) return Fail(2, "an input file and -o OUT.png or OUT.svg are needed (see --help)");
  const QString out = QString::fromStdString(output);
  const bool svg = out.endsWith(".svg", Qt::CaseInsensitive);
  if (!svg && !out.endsWith(".png", Qt::CaseInsensitive)) return Fail(2, "-o takes a file ending in .png or .svg");

  QApplication app(argc, argv);
  std::vector<QByteArray> lines;
  bool sweep = false;
  if (const std::string error = ReadInput(input, lines, sweep); !error.empty()) return Fail(2, error);
  const QString name = QFileInfo(QString::fromStdString(input)).fileName();

  QChart chart;
  veltrane::StyleChart(chart);
  const std::string error = sweep ? ChartSweep(lines, chart, name, QString::fromStdString(xName)) : ChartSeries(lines, chart, name);
  if (!error.empty()) return Fail(2, error);

  // Drawn whole before anything is written: a picture that cannot be made leaves the old file as it was.
  QByteArray bytes;
  QString reason;
  if (!veltrane::RenderChart(chart, size, svg, &bytes, &reason)) return Fail(1, WriteFailure(out, reason).toStdString());
  QString writeError;
  if (!WriteWholeFile(out, bytes, &writeError)) return Fail(1, writeError.toStdString());
  return 0;
}
