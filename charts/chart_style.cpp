/*
 * Gives a chart its shared look and supplies the names, font and number locale that go with it,
 * keeping no state between calls.
 */
#include "charts/chart_style.h"

#include <QChart>
#include <QLegend>

namespace veltrane {

const char* DistributionTitle(Distribution d) {
  switch (d) {
    case Distribution::Uniform:
      return "uniform space";
    case Distribution::GradientRandom:
      return "vertical gradient, random";
    case Distribution::GradientLinear:
      return "vertical gradient, linear";
    case Distribution::GradientRandom2:
      return "vertical gradient, random2";
  }
  // A value that matches no case yields an empty string, never null.
  return "";
}

QFont ChartFont() {
  QFont font(QStringLiteral("Carlito"));
  // Steers Qt to another sans serif face where Carlito is missing.
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QLocale ChartLocale() { return QLocale(QLocale::English); }

// The title grows from its current font, so repeated calls compound (10, 15, 22.5 points) unless
// the caller sets the title font afterwards, as FillPanel does.
void StyleChart(QChart& chart) {
  chart.setAnimationOptions(QChart::NoAnimation);
  chart.setLocalizeNumbers(true);
  chart.setLocale(ChartLocale());
  chart.legend()->setAlignment(Qt::AlignBottom);
  chart.setBackgroundRoundness(0);
  QFont titleFont = chart.titleFont();
  // A font sized in pixels has no point size (pointSizeF() is -1): it grows in its own unit.
  if (titleFont.pixelSize() > 0) {
    // The cast truncates, so adding 0.5 rounds to nearest: 13 pixels give 20, not 19.
    titleFont.setPixelSize(static_cast<int>(titleFont.pixelSize() * 1.5 + 0.5));
  } else {
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  }
  titleFont.setBold(true);
  chart.setTitleFont(titleFont);
}

}  // namespace veltrane
