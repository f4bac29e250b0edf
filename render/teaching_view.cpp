#include "teaching_view.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

namespace veltrane {

void DrawTeachingView(const StrikeMarks& marks, const QImage& plain, const Simulation& sim, QImage& out, bool legend) {
  if (out.size() != plain.size() || out.format() != plain.format()) out = QImage(plain.size(), plain.format());
  marks.DrawPixels(reinterpret_cast<const uint32_t*>(plain.constBits()), sim, reinterpret_cast<uint32_t*>(out.bits()));
  if (!legend || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRect(0, 0, kLegendWidth, kLegendHeight), QColor(0, 0, 0, 200));
  painter.setPen(QColor(120, 120, 120));
  painter.drawRect(QRect(0, 0, kLegendWidth - 1, kLegendHeight - 1));
  QFont font = painter.font();
  font.setPixelSize(18);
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
    if (rows[k].half > 0) {
      painter.fillRect(QRect(18 - rows[k].half, y - rows[k].half, 2 * rows[k].half + 1, 2 * rows[k].half + 1), QColor(rows[k].colour));
      if (rows[k].colour == kFreshColour) painter.fillRect(QRect(18 - 2, y - 2, 5, 5), QColor(kStruckColour));
    } else {
      painter.fillRect(QRect(8, y - 1, 20, 3), QColor(rows[k].colour));
    }
    painter.setPen(QColor(235, 235, 235));
    painter.drawText(QPoint(40, y + 6), rows[k].text);
  }
}

}  // namespace veltrane
