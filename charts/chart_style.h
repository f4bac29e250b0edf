#pragma once
// The look every chart of the program shares, the window's and veltrane-plot's: the line colours, the
// font, the background, no animation.

#include <QColor>
#include <QFont>
#include <QLocale>

#include "veltrane/distribution.h"

#include <array>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace veltrane {

// The lines' colours: Okabe and Ito's set, which readers with the common forms of colour blindness tell
// apart (the teaching view's colours come from it too), without its yellow, too pale for a line on white.
// The first two are those of a series chart's two lines. Every two of them, and the marks' grey, stay
// apart under simulated deuteranopia, protanopia and tritanopia (tests/plot/figure_look_test.cpp says by
// how much); past them, the dash and the marker tell lines apart.
inline const std::array<QColor, 7> kPalette = {
    QColor(0, 114, 178),    // blue
    QColor(213, 94, 0),     // vermilion
    QColor(0, 158, 115),    // bluish green
    QColor(204, 121, 167),  // reddish purple
    QColor(86, 180, 233),   // sky blue
    QColor(230, 159, 0),    // orange
    QColor(0, 0, 0)};       // black
// The dashed vertical marks (where a warm-up ends) and their legend sample.
inline const QColor kMarkColour(100, 100, 100);

// What a plot calls a distribution: "uniform space", "vertical gradient, random"…
const char* DistributionTitle(Distribution d);

// The charts' font (Carlito, installed with the program, so that a picture comes out the same anywhere).
QFont ChartFont();

// The numbers of every axis: English, the thousands grouped ("1,000,000"), as the program's other
// texts write them.
QLocale ChartLocale();

// No animation, square corners, the legend below, the program's font, the axes' numbers in
// ChartLocale.
void StyleChart(QChart& chart);

}  // namespace veltrane
