#pragma once
// The look every chart of the program shares, the window's and veltrane-plot's: the line colours, the
// font, the background, no animation.

#include <QColor>
#include <QFont>

#include <array>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace veltrane {

// Ten colours that stay apart for most readers; the first two are those of a series chart's two lines.
inline const std::array<QColor, 10> kPalette = {
    QColor(31, 119, 180), QColor(214, 39, 40),   QColor(44, 160, 44),  QColor(148, 103, 189), QColor(255, 127, 14),
    QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34), QColor(23, 190, 207)};

// What a plot calls the distribution numbered d (1 to 4): "uniform space", "vertical gradient, random"…
const char* DistributionTitle(int d);

// The charts' font (Carlito, installed with the program, so that a picture comes out the same anywhere).
QFont ChartFont();

// No animation, square corners, the legend below, the program's font.
void StyleChart(QChart& chart);

}  // namespace veltrane
