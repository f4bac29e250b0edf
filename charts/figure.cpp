#include "charts/figure.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QJsonDocument>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "charts/chart_numbers.h"
#include "charts/chart_style.h"
#include "charts/svg_outlines.h"

namespace veltrane {
namespace {

// ---- Text that wraps and is never cut ----

// A text laid out once in a given width, at word boundaries (anywhere within a word that is wider than
// the width): what is measured is what is drawn.
class TextBlock {
 public:
  TextBlock(const QString& text, const QFont& font, double width) : layout_(text, font) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setTextOption(option);
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, height_));
      height_ += line.height();
      widest_ = std::max(widest_, line.naturalTextWidth());
    }
    layout_.endLayout();
  }
  double Height() const { return height_; }
  double Widest() const { return widest_; }
  void Draw(QPainter& painter, QPointF topLeft, const QColor& colour) {
    painter.setPen(colour);
    layout_.draw(&painter, topLeft);
  }
  // Each line centred on x = centre.
  void DrawCentred(QPainter& painter, QPointF topCentre, const QColor& colour) {
    painter.setPen(colour);
    for (int k = 0; k < layout_.lineCount(); ++k) {
      const QTextLine line = layout_.lineAt(k);
      line.draw(&painter, QPointF(topCentre.x() - line.x() - line.naturalTextWidth() / 2, topCentre.y()));
    }
  }

 private:
  QTextLayout layout_;
  double height_ = 0, widest_ = 0;
};

double NaturalWidth(const QString& text, const QFont& font) { return TextBlock(text, font, 1e9).Widest(); }

QFont PixelFont(double pixels, bool bold = false) {
  QFont font = ChartFont();
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  font.setBold(bold);
  return font;
}

// ---- Markers ----

void DrawMarker(QPainter& painter, QPointF c, Marker marker, double r, const QColor& colour) {
  QPainterPath path;
  auto polygon = [&](int corners, double turn, double inner) {
    QPolygonF p;
    const int points = inner > 0 ? corners * 2 : corners;
    for (int k = 0; k < points; ++k) {
      const double radius = inner > 0 && k % 2 == 1 ? r * inner : r;
      const double a = turn + 2 * std::numbers::pi * k / points;
      p << QPointF(c.x() + radius * std::sin(a), c.y() - radius * std::cos(a));
    }
    path.addPolygon(p);
    path.closeSubpath();
  };
  switch (marker) {
    case Marker::Circle: path.addEllipse(c, r * 0.85, r * 0.85); break;
    case Marker::Square: path.addRect(QRectF(c.x() - r * 0.75, c.y() - r * 0.75, r * 1.5, r * 1.5)); break;
    case Marker::Triangle: polygon(3, 0, 0); break;
    case Marker::Diamond: polygon(4, 0, 0); break;
    case Marker::Star: polygon(5, 0, 0.45); break;
    case Marker::Pentagon: polygon(5, 0, 0); break;
  }
  painter.setPen(QPen(Qt::white, std::max(1.0, r / 4)));
  painter.setBrush(colour);
  painter.drawPath(path);
}

// ---- Panels: a chart of Qt Charts each ----

struct Fonts {
  double base;
  QFont title, subtitle, legend, panel, axisTitle, ticks;
  explicit Fonts(double pixels)
      : base(pixels),
        title(PixelFont(pixels * 1.45, true)),
        subtitle(PixelFont(pixels * 0.95)),
        legend(PixelFont(pixels)),
        panel(PixelFont(pixels, true)),
        axisTitle(PixelFont(pixels)),
        ticks(PixelFont(pixels * 0.85)) {}
  double Line() const { return std::max(1.5, base / 7); }  // a thin line's width
};

// A tick label's format: a fixed number of decimals, so that the chart's locale groups the thousands
// ("1,250,000"), where such digits stay a readable length; past that, exponents (1E+300: the chart's
// localized numbers take "%g" only with a precision).
QString TickFormat(int decimals, double largest) {
  return InExponents(decimals, largest) ? QStringLiteral("%.6g") : QStringLiteral("%.%1f").arg(decimals);
}

// How many lines the longest category name takes in a category's width.
int CategoryLines(const FigureAxis& a, const Fonts& fonts, double categoryWidth) {
  double tallest = 0;
  for (const QString& c : a.categories) tallest = std::max(tallest, TextBlock(c, fonts.ticks, categoryWidth).Height());
  const double line = TextBlock(QStringLiteral("M"), fonts.ticks, 1e9).Height();
  return std::max(1, static_cast<int>(std::lround(tallest / line)));
}

// A categorical axis's names are drawn by the figure, wrapped in their category's width: the chart's
// own labels would be cut short. The chart gets blank labels of as many lines, to keep their room.
QAbstractAxis* MakeAxis(const FigureAxis& a, const Fonts& fonts, bool showTitle, int categoryLines = 1, int mostTicks = 10) {
  QAbstractAxis* axis = nullptr;
  if (!a.categories.isEmpty()) {
    auto* c = new QCategoryAxis;
    c->setStartValue(0.5);
    for (qsizetype k = 0; k < a.categories.size(); ++k) {
      QString blank = QString(QStringLiteral("&nbsp;")).repeated(k + 1);  // names must differ
      for (int line = 1; line < categoryLines; ++line) blank += QStringLiteral("<br>&nbsp;");
      c->append(blank, static_cast<double>(k) + 1.5);
    }
    c->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    c->setRange(0.5, static_cast<double>(a.categories.size()) + 0.5);
    axis = c;
  } else if (a.log) {
    auto* l = new QLogValueAxis;
    l->setBase(10);
    // As many decimals as the lowest power of ten labelled needs: an axis from just below 1 labels 1, not 1.0.
    l->setLabelFormat(TickFormat(std::max(0, static_cast<int>(-std::ceil(std::log10(a.min > 0 ? a.min : 1.0) - 1e-9))), a.max));
    l->setMinorTickCount(8);
    l->setRange(a.min, a.max);
    axis = l;
  } else {
    auto* v = new QValueAxis;
    // The same ticks in every panel, whatever its size: the panels share their axes.
    const NiceScale scale = NiceScaleOf(a.min, a.max, mostTicks);
    v->setLabelFormat(TickFormat(DecimalsOf(scale.step), std::max(std::abs(scale.low), std::abs(scale.high))));
    v->setRange(scale.low, scale.high);
    v->setTickCount(scale.ticks);
    axis = v;
  }
  axis->setTitleText(a.title);
  axis->setTitleVisible(showTitle && !a.title.isEmpty());
  axis->setTitleFont(fonts.axisTitle);
  axis->setLabelsFont(fonts.ticks);
  axis->setGridLineColor(QColor(225, 225, 225));
  return axis;
}

// A panel's chart, and the invisible series that map its data to positions (one per y axis).
struct PanelChart {
  QChart* chart = nullptr;
  QLineSeries* anchor = nullptr;
  QLineSeries* anchor2 = nullptr;
};

// Fills the chart with a panel: axes, bands and lines. With ownLegend the chart's legend is hidden (the
// figure draws its own, which never cuts a text).
PanelChart FillPanel(QChart& chart, const FigureSpec& f, std::size_t index, const Fonts& fonts, QSizeF size,
                     bool showXTitle, bool showYTitle, bool ownLegend) {
  const FigureSpec::Panel& panel = f.panels[index];
  PanelChart p;
  p.chart = &chart;
  StyleChart(chart);
  chart.setTitle(panel.title);
  chart.setTitleFont(fonts.panel);
  chart.setMargins(QMargins(0, 0, 0, 0));
  chart.layout()->setContentsMargins(0, 0, 0, 0);
  if (ownLegend) chart.legend()->hide();
  // The plot area is the panel less the y axis's labels and title: about six text heights.
  const double categoryWidth =
      f.x.categories.isEmpty() ? 0 : (size.width() - fonts.base * 6) / static_cast<double>(f.x.categories.size()) - fonts.base * 0.5;
  // As many ticks as their labels have room for: side by side along x, one above another along y.
  const auto widestLabel = [&](const FigureAxis& a) {
    const NiceScale natural = NiceScaleOf(a.min, a.max);
    const double largest = std::max(std::abs(natural.low), std::abs(natural.high));
    const int decimals = DecimalsOf(natural.step);
    return NaturalWidth(InExponents(decimals, largest) ? ChartLocale().toString(largest, 'g')
                                                       : ChartLocale().toString(largest, 'f', decimals),
                        fonts.ticks);
  };
  const auto most = [&](const FigureAxis& a, double length, double label) {
    return !a.categories.isEmpty() || a.log ? 10 : std::max(3, static_cast<int>(length / label));
  };
  const double yLabels = widestLabel(f.y) + (f.y2.title.isEmpty() ? 0.0 : widestLabel(f.y2));
  const double plotWidth = size.width() - yLabels - fonts.base * 5, plotHeight = size.height() - fonts.base * 7;
  QAbstractAxis* x = MakeAxis(f.x, fonts, showXTitle, f.x.categories.isEmpty() ? 1 : CategoryLines(f.x, fonts, categoryWidth),
                              most(f.x, plotWidth, widestLabel(f.x) * 1.6));
  QAbstractAxis* y = MakeAxis(f.y, fonts, showYTitle, 1, most(f.y, plotHeight, fonts.ticks.pixelSize() * 2.4));
  chart.addAxis(x, Qt::AlignBottom);
  chart.addAxis(y, Qt::AlignLeft);
  QAbstractAxis* y2 = nullptr;
  if (!f.y2.title.isEmpty()) {
    y2 = MakeAxis(f.y2, fonts, true, 1, most(f.y2, plotHeight, fonts.ticks.pixelSize() * 2.4));
    y2->setGridLineVisible(false);  // one grid, the left axis's
    chart.addAxis(y2, Qt::AlignRight);
  }
  auto attach = [&](QAbstractSeries* s, bool right) {
    chart.addSeries(s);
    s->attachAxis(x);
    s->attachAxis(right && y2 ? y2 : y);
  };
  auto anchor = [&](const FigureAxis& ya, bool right) {
    auto* a = new QLineSeries;
    a->append(f.x.categories.isEmpty() ? f.x.min : 1.0, ya.min);
    a->append(f.x.categories.isEmpty() ? f.x.max : 1.0, ya.max);
    a->setPen(Qt::NoPen);
    attach(a, right);
    for (QLegendMarker* m : chart.legend()->markers(a)) m->setVisible(false);
    return a;
  };
  p.anchor = anchor(f.y, false);
  if (y2) p.anchor2 = anchor(f.y2, true);

  // A mark runs from the axis's bottom to its top, no further: an SVG is not clipped to the plot area
  // (QSvgGenerator writes no clip), and a mark beyond it would cross the title there.
  const NiceScale yScale = NiceScaleOf(f.y.min, f.y.max);
  for (const double at : panel.markX) {
    auto* mark = new QLineSeries;
    mark->append(at, f.y.log ? f.y.min : yScale.low);
    mark->append(at, f.y.log ? f.y.max : yScale.high);
    mark->setPen(QPen(kMarkColour, fonts.Line(), Qt::DashLine));
    mark->setName(f.markLabel);
    attach(mark, false);
  }
  for (const PlotLine& line : panel.lines) {
    const LineStyle style = StyleOf(line.style);
    if (line.connect && !line.low.isEmpty()) {
      auto* low = new QLineSeries;
      auto* high = new QLineSeries;
      low->append(line.low);
      high->append(line.high);
      auto* band = new QAreaSeries(high, low);
      high->setParent(band);  // the area does not own its two edges
      low->setParent(band);
      QColor fill = style.colour;
      fill.setAlpha(45);
      band->setBrush(fill);
      band->setPen(Qt::NoPen);
      attach(band, line.right);
      for (QLegendMarker* m : chart.legend()->markers(band)) m->setVisible(false);
    }
    if (line.connect) {
      auto* s = new QLineSeries;
      s->append(line.mean);
      s->setPen(QPen(style.colour, fonts.Line() * 1.6 * line.width, style.dash, Qt::RoundCap, Qt::RoundJoin));
      if (line.style < f.legend.size()) s->setName(f.legend[line.style]);
      attach(s, line.right);
    }
  }
  return p;
}

// What the charts cannot draw the way a paper wants: a marker shape per line, and error bars.
void DrawOverlay(QPainter& painter, const FigureSpec& f, const FigureSpec::Panel& panel, const PanelChart& p,
                 QPointF offset, const Fonts& fonts) {
  const QRectF area = p.chart->plotArea().translated(offset);
  const double width = area.width() / static_cast<double>(std::max<qsizetype>(1, f.x.categories.size()));
  for (qsizetype k = 0; k < f.x.categories.size(); ++k) {
    TextBlock name(f.x.categories[k], fonts.ticks, width - fonts.base * 0.5);
    const double centre = area.left() + width * (static_cast<double>(k) + 0.5);
    // Each line centred under its category.
    name.DrawCentred(painter, QPointF(centre, area.bottom() + fonts.base * 0.45), QColor(60, 60, 60));
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(p.chart->plotArea().translated(offset).adjusted(-fonts.base, -fonts.base, fonts.base, fonts.base));
  const double r = fonts.base * 0.38;
  for (const PlotLine& line : panel.lines) {
    const LineStyle style = StyleOf(line.style);
    QLineSeries* map = line.right && p.anchor2 ? p.anchor2 : p.anchor;
    auto at = [&](QPointF v) { return p.chart->mapToPosition(v, map) + offset; };
    if (!line.connect && !line.low.isEmpty()) {
      painter.setPen(QPen(style.colour, fonts.Line() * 1.3, Qt::SolidLine, Qt::FlatCap));
      for (qsizetype k = 0; k < line.low.size(); ++k) {
        const QPointF lo = at(line.low[k]), hi = at(line.high[k]);
        if (std::abs(hi.y() - lo.y()) < 0.5) continue;  // no spread: no bar
        painter.drawLine(lo, hi);
        painter.drawLine(QPointF(lo.x() - r, lo.y()), QPointF(lo.x() + r, lo.y()));
        painter.drawLine(QPointF(hi.x() - r, hi.y()), QPointF(hi.x() + r, hi.y()));
      }
    }
    if (line.points || !line.connect) {
      for (const QPointF& v : line.mean) DrawMarker(painter, at(v), style.marker, r, style.colour);
    }
  }
  painter.restore();
}

// ---- The legend ----

struct LegendEntry {
  QString text;
  int style;    // -1: the vertical mark
  bool line;    // a line in the sample
  bool marker;  // a marker in the sample
};

void DrawSample(QPainter& painter, QRectF box, const LegendEntry& e, const Fonts& fonts) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double y = box.center().y();
  if (e.style < 0) {
    painter.setPen(QPen(kMarkColour, fonts.Line(), Qt::DashLine));
    painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
  } else {
    const LineStyle s = StyleOf(e.style);
    if (e.line) {
      painter.setPen(QPen(s.colour, fonts.Line() * 1.6, s.dash, Qt::RoundCap));
      painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }
    if (e.marker) DrawMarker(painter, QPointF(box.center().x(), y), s.marker, fonts.base * 0.38, s.colour);
  }
  painter.restore();
}

// ---- Putting it together ----

struct Layout {
  double width = 0, height = 0;
  QRectF panels;                // where the panels go
  int columns = 1, rows = 1;    // their grid
  QRectF legend;                // where the legend goes; empty: none
  bool legendRight = false;
  int legendColumns = 1;
  double columnWidth = 0;
};

constexpr double kSampleEms = 2.6;  // a legend sample's width, in text heights

std::vector<LegendEntry> EntriesOf(const FigureSpec& f) {
  std::vector<LegendEntry> entries;
  for (qsizetype k = 0; k < f.legend.size(); ++k) {
    bool line = false, marker = false;
    for (const auto& panel : f.panels) {
      for (const PlotLine& l : panel.lines) {
        line = line || (l.style == k && l.connect);
        marker = marker || (l.style == k && (l.points || !l.connect));
      }
    }
    entries.push_back({f.legend[k], static_cast<int>(k), line, marker});
  }
  bool marks = false;
  for (const auto& panel : f.panels) marks = marks || !panel.markX.empty();
  if (marks && !f.markLabel.isEmpty()) entries.push_back({f.markLabel, -1, true, false});
  return entries;
}

Layout LayOut(const FigureSpec& f, const Fonts& fonts, const std::vector<LegendEntry>& entries) {
  Layout l;
  const double margin = fonts.base;
  l.width = f.size.width();
  const double textWidth = l.width - 2 * margin;
  double top = margin + TextBlock(f.title, fonts.title, textWidth).Height();
  if (!f.subtitle.isEmpty()) top += fonts.base * 0.3 + TextBlock(f.subtitle, fonts.subtitle, textWidth).Height();
  top += fonts.base * 0.8;
  const double sample = fonts.base * kSampleEms, gap = fonts.base * 0.5, spacing = fonts.base * 0.35;
  double natural = 0;
  // A little more than the widest text: a width laid out to the last fraction of a pixel may wrap.
  for (const LegendEntry& e : entries) {
    natural = std::max(natural, sample + gap + NaturalWidth(e.text, fonts.legend) + fonts.base * 0.25);
  }
  const double available = f.size.height() - top - margin;

  // Beside the panels where it fits whole there without wrapping; below them otherwise.
  double rightHeight = 0;
  for (const LegendEntry& e : entries) rightHeight += TextBlock(e.text, fonts.legend, natural - sample - gap).Height() + spacing;
  // The panels' grid: about square, but never so small a panel that the chart would cut its labels
  // short; the picture grows taller where it must.
  // An axis title runs along its axis: a panel is long enough for it beside the other axis's labels.
  const double yTitle = std::max(NaturalWidth(f.y.title, fonts.axisTitle), NaturalWidth(f.y2.title, fonts.axisTitle));
  const double panelGap = fonts.base * 0.8, leastWidth = std::max(fonts.base * 22, NaturalWidth(f.x.title, fonts.axisTitle) + fonts.base * 8),
               leastHeight = std::max(fonts.base * 15, yTitle + fonts.base * 9);
  auto grid = [&](double width) {
    const int count = std::max<int>(1, static_cast<int>(f.panels.size()));
    l.columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    while (l.columns > 1 && (width - panelGap * (l.columns - 1)) / l.columns < leastWidth) --l.columns;
    l.rows = (count + l.columns - 1) / l.columns;
    return l.rows * leastHeight + (l.rows - 1) * panelGap;
  };
  if (!entries.empty() && natural <= 0.32 * l.width && rightHeight <= available) {
    l.legendRight = true;
    l.columnWidth = natural;
    l.legend = QRectF(l.width - margin - natural, top + fonts.base, natural, rightHeight);
    const double width = l.width - 3 * margin - natural;
    const double height = std::max(available, grid(width));
    l.height = top + height + margin;
    l.panels = QRectF(margin, top, width, height);
    return l;
  }
  double belowHeight = 0;
  if (!entries.empty()) {
    const double columnGap = fonts.base * 1.5;
    l.columnWidth = std::min(natural, textWidth);
    l.legendColumns = std::max(1, static_cast<int>((textWidth + columnGap) / (l.columnWidth + columnGap)));
    l.columnWidth = (textWidth - columnGap * (l.legendColumns - 1)) / l.legendColumns;
    for (std::size_t row = 0; row * l.legendColumns < entries.size(); ++row) {
      double tallest = 0;
      for (std::size_t k = row * l.legendColumns; k < std::min(entries.size(), (row + 1) * l.legendColumns); ++k) {
        tallest = std::max(tallest, TextBlock(entries[k].text, fonts.legend, l.columnWidth - sample - gap).Height());
      }
      belowHeight += tallest + spacing;
    }
    belowHeight += fonts.base * 0.6;
  }
  // The panels keep at least half the asked height; the picture grows for the legend beyond that.
  const double panelsHeight = std::max({available - belowHeight, 0.5 * f.size.height(), grid(textWidth)});
  l.height = top + panelsHeight + belowHeight + margin;
  l.panels = QRectF(margin, top, textWidth, panelsHeight);
  if (!entries.empty()) l.legend = QRectF(margin, top + panelsHeight + fonts.base * 0.6, textWidth, belowHeight);
  return l;
}

void Paint(QPainter& painter, const FigureSpec& f, const Fonts& fonts, const Layout& l,
           const std::vector<LegendEntry>& entries) {
  painter.fillRect(QRectF(0, 0, l.width, l.height), Qt::white);
  const double margin = fonts.base;
  const double textWidth = l.width - 2 * margin;
  TextBlock title(f.title, fonts.title, textWidth);
  title.Draw(painter, QPointF(margin, margin), Qt::black);
  if (!f.subtitle.isEmpty()) {
    TextBlock(f.subtitle, fonts.subtitle, textWidth)
        .Draw(painter, QPointF(margin, margin + title.Height() + fonts.base * 0.3), QColor(70, 70, 70));
  }

  // Panels in a grid, sharing their axes; axis titles on the outer ones.
  const int count = static_cast<int>(f.panels.size());
  const int columns = l.columns, rows = l.rows;
  const double gap = fonts.base * 0.8;
  const double w = (l.panels.width() - gap * (columns - 1)) / columns, h = (l.panels.height() - gap * (rows - 1)) / rows;
  for (int k = 0; k < count; ++k) {
    const int row = k / columns, column = k % columns;
    const bool bottom = row == rows - 1 || k + columns >= count;
    const QRectF target(l.panels.left() + column * (w + gap), l.panels.top() + row * (h + gap), w, h);
    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);  // the scene owns it
    const PanelChart p = FillPanel(*chart, f, static_cast<std::size_t>(k), fonts, QSizeF(w, h), bottom, column == 0, true);
    p.chart->setGeometry(QRectF(0, 0, w, h));
    scene.setSceneRect(QRectF(0, 0, w, h));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, target, QRectF(0, 0, w, h));
    painter.restore();
    DrawOverlay(painter, f, f.panels[static_cast<std::size_t>(k)], p, target.topLeft(), fonts);
  }

  // The legend: a sample and the entry's text, which wraps.
  const double sample = fonts.base * kSampleEms, textGap = fonts.base * 0.5, spacing = fonts.base * 0.35;
  double y = l.legend.top();
  for (std::size_t k = 0; k < entries.size();) {
    const std::size_t end = l.legendRight ? k + 1 : std::min(entries.size(), k + static_cast<std::size_t>(l.legendColumns));
    double tallest = 0;
    for (std::size_t e = k; e < end; ++e) {
      const double x = l.legend.left() + static_cast<double>(e - k) * (l.columnWidth + fonts.base * 1.5);
      TextBlock text(entries[e].text, fonts.legend, l.columnWidth - sample - textGap);
      const double lineHeight = TextBlock(QStringLiteral("M"), fonts.legend, 1e9).Height();
      DrawSample(painter, QRectF(x, y, sample, lineHeight), entries[e], fonts);
      text.Draw(painter, QPointF(x + sample + textGap, y), Qt::black);
      tallest = std::max(tallest, text.Height());
    }
    y += tallest + spacing;
    k = end;
  }
}

// Text for XML: markup characters escaped, and the control characters XML does not allow shown as
// \xNN instead of breaking the document.
QString XmlText(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (const QChar c : text) {
    if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
      shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    } else {
      shown += c;
    }
  }
  return shown.toHtmlEscaped();
}

QByteArray XmpPacket(const QString& title, const QString& description, const QString& date) {
  // The packet's begin attribute is U+FEFF, the byte order mark (EF BB BF in UTF-8).
  const QString xmp = QStringLiteral(
                          "<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                          "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                          "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>"
                          "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%2</rdf:li></rdf:Alt></dc:description>"
                          "<dc:date><rdf:Seq><rdf:li>%3</rdf:li></rdf:Seq></dc:date>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>")
                          .arg(XmlText(title), XmlText(description), XmlText(date));
  return xmp.toUtf8();
}

}  // namespace

LineStyle StyleOf(int k) {
  static const Qt::PenStyle dashes[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
  static const Marker markers[] = {Marker::Circle, Marker::Square, Marker::Triangle, Marker::Diamond, Marker::Star,
                                   Marker::Pentagon};
  const int round = k / static_cast<int>(std::size(kPalette));
  return {kPalette[static_cast<std::size_t>(k) % std::size(kPalette)], dashes[round % 4], markers[round % 6]};
}

double TextPixelsFor(QSize size) {
  return std::clamp(std::min(size.width() * 0.75, static_cast<double>(size.height())) / 50.0, 10.0, 200.0);
}

std::optional<PictureFormat> PictureFormatOf(const QString& fileName) {
  if (fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) return PictureFormat::Png;
  if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) return PictureFormat::Svg;
  if (fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) return PictureFormat::Pdf;
  return std::nullopt;
}

namespace {

// The figure with every text free of control characters, which no picture shows and XML does not allow.
FigureSpec Printable(FigureSpec f) {
  auto clean = [](QString& text) {
    for (QChar& c : text) {
      if (c.unicode() < 0x20) c = QChar(0xFFFD);
    }
  };
  for (QString* text : {&f.title, &f.subtitle, &f.x.title, &f.y.title, &f.y2.title, &f.markLabel}) clean(*text);
  for (QString& text : f.legend) clean(text);
  for (QString& text : f.x.categories) clean(text);
  for (FigureSpec::Panel& panel : f.panels) clean(panel.title);
  return f;
}

}  // namespace

bool DrawFigure(const FigureSpec& given, PictureFormat format, const QJsonObject& provenance, QByteArray* bytes,
                QString* reason) {
  const FigureSpec f = Printable(given);
  const Fonts fonts(f.fontPixels > 0 ? f.fontPixels : TextPixelsFor(f.size));
  const std::vector<LegendEntry> entries = EntriesOf(f);
  const Layout l = LayOut(f, fonts, entries);
  const QSize size(static_cast<int>(std::ceil(l.width)), static_cast<int>(std::ceil(l.height)));
  const QString madeBy = QString::fromUtf8(QJsonDocument(provenance).toJson(QJsonDocument::Compact));
  bytes->clear();
  QBuffer buffer(bytes);
  buffer.open(QIODevice::WriteOnly);
  switch (format) {
    case PictureFormat::Png: {
      QImage image(size, QImage::Format_RGB32);
      if (image.isNull()) {
        *reason = QStringLiteral("no memory for a picture of %1 x %2 pixels").arg(size.width()).arg(size.height());
        return false;
      }
      {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        Paint(painter, f, fonts, l, entries);
      }
      image.setText(QStringLiteral("Title"), f.title);
      image.setText(QStringLiteral("provenance"), madeBy);
      if (!image.save(&buffer, "PNG")) {
        *reason = QStringLiteral("the picture could not be encoded as PNG");
        return false;
      }
      return true;
    }
    case PictureFormat::Svg: {
      // The text as outlines, the same on every computer. The title and the record are written as they
      // stand: escaped here, so that the SVG stays well-formed XML and no text becomes markup.
      OutlinedSvg svg(size, QRect(QPoint(0, 0), size), 96, XmlText(f.title), XmlText(madeBy));
      {
        QPainter painter(&svg);
        Paint(painter, f, fonts, l, entries);
      }
      buffer.close();
      *bytes = svg.Svg();
      return true;
    }
    case PictureFormat::Pdf: {
      QPdfWriter writer(&buffer);
      writer.setResolution(96);  // one unit a pixel, as in the PNG
      writer.setPageSize(QPageSize(QSizeF(size) * 72.0 / 96.0, QPageSize::Point, QString(), QPageSize::ExactMatch));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      writer.setTitle(f.title);
      writer.setCreator(provenance.value("program").toString() + ' ' + provenance.value("version").toString() + ": " +
                        provenance.value("command").toString());
      writer.setDocumentXmpMetadata(XmpPacket(f.title, madeBy, provenance.value("date").toString()));
      QPainter painter;
      if (!painter.begin(&writer)) {
        *reason = QStringLiteral("the PDF could not be started");
        return false;
      }
      Paint(painter, f, fonts, l, entries);
      painter.end();
      return true;
    }
  }
  return false;
}

void FillChart(QChart& chart, const FigureSpec& f, std::size_t panel, const LiveChartLook& look) {
  chart.removeAllSeries();
  for (QAbstractAxis* axis : chart.axes()) {
    chart.removeAxis(axis);
    delete axis;
  }
  const Fonts fonts(look.textPixels > 0 ? look.textPixels : TextPixelsFor(QSize(900, 600)));
  FillPanel(chart, f, panel, fonts, look.size, true, true, false);
  if (!look.axisTitles) {
    for (QAbstractAxis* axis : chart.axes()) axis->setTitleVisible(false);
  }
  chart.setTitle(look.title ? f.title : QString());
  chart.setTitleFont(fonts.title);
  chart.legend()->setFont(fonts.legend);
  chart.legend()->setVisible(look.legend);
}

}  // namespace veltrane
