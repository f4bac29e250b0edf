#pragma once
// Charts of strikes, drawn with Qt Charts: the same code makes veltrane-plot's pictures and the
// window's live strike chart.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace veltrane {

// The colours of the first and second line, fixed so that a picture can be checked.
inline const QColor kFirstLineColour(31, 119, 180);
inline const QColor kSecondLineColour(214, 39, 40);

// A chart's text and its two lines against one x axis, the first on a left axis, the second on a
// right one.
struct TwoLines {
  QString title, xTitle;
  QString firstName, firstAxis;    // e.g. "strikes per 1,000 cycles"
  QString secondName, secondAxis;  // e.g. "collisions (cumulative)"
  QList<QPointF> first, second;
};

// Empties the chart and fills it with the two lines, their axes (nice round ranges), title and legend.
void ShowTwoLines(QChart& chart, const TwoLines& lines);

// Gives a chart the program's look: no animation, a larger bold title, the legend below.
void StyleChart(QChart& chart);

// The chart drawn into a picture of the given size: PNG bytes, or SVG when svg is true. False, with the
// reason, when the picture cannot be made (no memory for its pixels) or encoded.
bool RenderChart(QChart& chart, QSize size, bool svg, QByteArray* bytes, QString* reason);

}  // namespace veltrane
