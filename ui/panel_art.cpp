#include "panel_art.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace veltrane {

QImage PanelBackground() {
  constexpr int kWidth = 220;
  constexpr int kHeight = 1000;
  constexpr int kLeft[3] = {61, 76, 108};
  constexpr int kRight[3] = {2, 44, 79};
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  uint32_t grain = 0x9E3779B9U;  // a fixed pattern: the same picture at every start
  for (int y = 0; y < kHeight; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      grain ^= grain << 13U;
      grain ^= grain >> 17U;
      grain ^= grain << 5U;
      const int noise = static_cast<int>(grain % 5U) - 2;  // -2..2: a slight grain
      int c[3];
      for (int k = 0; k < 3; ++k) {
        const double v = kLeft[k] + (kRight[k] - kLeft[k]) * (x / double(kWidth - 1));
        c[k] = std::clamp(static_cast<int>(std::lround(v)) + noise, 0, 255);
      }
      line[x] = qRgb(c[0], c[1], c[2]);
    }
  }
  return image;
}

QImage TickBox(bool ticked) {
  QImage image(15, 15, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(QColor(112, 112, 112));
  p.drawRect(0, 0, 14, 14);
  if (ticked) {
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(55, 52, 53), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath tick;
    tick.moveTo(3.5, 7.5);
    tick.lineTo(6.0, 10.5);
    tick.lineTo(11.5, 4.0);
    p.drawPath(tick);
  }
  return image;
}

}  // namespace veltrane
