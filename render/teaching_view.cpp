#include "teaching_view.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace veltrane {

void DrawLegend(QPainter& painter, double scale) {
  const auto at = [scale](double v) { return static_cast<int>(std::lround(v * scale)); };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRect(0, 0, at(kLegendWidth), at(kLegendHeight)), QColor(0, 0, 0, 200));
  painter.setPen(QColor(120, 120, 120));
  painter.drawRect(QRect(0, 0, at(kLegendWidth) - 1, at(kLegendHeight) - 1));
  QFont font = painter.font();
  font.setPixelSize(at(18));
  painter.setFont(font);
  const struct {
    QRgb colour;
    int half;
    QString text;
  } rows[] = {{kStruckColour, 4, QStringLiteral("struck since it last wrapped")},
              {kFreshColour, 6, QStringLiteral("struck in the last %1 cycles").arg(kFreshCycles)},
              {kFluxMarkColour, 0, QStringLiteral("flux granule")}};
  for (int k = 0; k < 3; ++k) {
    const int y = 18 + k * 28;
    const int half = rows[k].half;
    if (half > 0) {
      painter.fillRect(QRect(at(18 - half), at(y - half), at(2 * half + 1), at(2 * half + 1)), QColor(rows[k].colour));
      if (rows[k].colour == kFreshColour) painter.fillRect(QRect(at(18 - 2), at(y - 2), at(5), at(5)), QColor(kStruckColour));
    } else {
      painter.fillRect(QRect(at(8), at(y - 1), at(20), at(3)), QColor(rows[k].colour));
    }
    painter.setPen(QColor(235, 235, 235));
    painter.drawText(QPoint(at(40), at(y + 6)), rows[k].text);
  }
  painter.restore();
}

void DrawTeachingView(const StrikeMarks& marks, const QImage& plain, const Simulation& sim, QImage& out, bool legend) {
  if (out.size() != plain.size() || out.format() != plain.format()) out = QImage(plain.size(), plain.format());
  marks.DrawPixels(reinterpret_cast<const uint32_t*>(plain.constBits()), sim, reinterpret_cast<uint32_t*>(out.bits()));
  if (!legend || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  QPainter painter(&out);
  DrawLegend(painter, 1.0);
}

}  // namespace veltrane
