/*
 * Draws the program's pictures in code: a shaded, grainy backdrop, a small box with or without a
 * tick, and the icon that main sets for the windows. Each function builds and returns its own
 * image and shares no state, so they can be called in any order.
 */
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
  // The start must not be zero: the shifts and xors below would then give zero for good, and the
  // grain would vanish.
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
        // At x = 73, a third of the way across, red is 61 - 59/3 = 41.33, rounded to 41, and the
        // noise makes it 39 to 43.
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

namespace veltrane {

QImage AppIcon(int size) {
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The end colours are those of PanelBackground in hexadecimal; change them together to keep icon
  // and panel alike.
  QLinearGradient panel(8, 0, 248, 0);
  panel.setColorAt(0, QColor(0x3d, 0x4c, 0x6c));
  panel.setColorAt(1, QColor(0x02, 0x2c, 0x4f));
  p.setPen(Qt::NoPen);
  p.setBrush(panel);
  p.drawRoundedRect(QRectF(8, 8, 240, 240), 36, 36);
  p.setBrush(QColor(0x38, 0x38, 0x38));
  p.drawRect(118, 20, 10, 216);
  p.drawRect(136, 20, 10, 216);
  p.setBrush(QColor(0x9b, 0x9b, 0xbc));
  const QPoint free[] = {{44, 60},  {78, 60},  {176, 60}, {210, 60},  {60, 100}, {94, 100}, {192, 100}, {44, 140},
                         {78, 140}, {176, 140}, {210, 140}, {60, 180}, {94, 180}, {192, 180}, {44, 216}, {210, 216}};
  for (const QPoint& c : free) p.drawEllipse(QPointF(c), 6, 6);
  p.setBrush(QColor(0xdf, 0xdf, 0x40));
  for (const QRectF& stroke : {QRectF(136, 118, 30, 9), QRectF(138, 140, 30, 9), QRectF(142, 162, 30, 9)}) {
    p.drawRoundedRect(stroke, 3, 3);
  }
  // The origin moves to about the middle of the stroke so that it turns in place, and the
  // rectangle is given relative to it. The transform would tilt anything drawn later, so this
  // stroke comes last.
  p.translate(151, 100);
  p.rotate(-10);
  p.drawRoundedRect(QRectF(136 - 151, 96 - 100, 30, 9), 3, 3);
  p.end();
  return size == 256 ? image : image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace veltrane
