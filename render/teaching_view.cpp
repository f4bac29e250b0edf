/*
 * Paints the strike marks onto a field picture and, where asked, a legend box explaining their
 * colours. DrawTeachingView fills a second picture from the plain one through StrikeMarks and then
 * puts the legend on top at scale 1, so the marks must come first. DrawMarksOver instead writes
 * into the picture it is given, with marks sized from that picture's height.
 */
#include "render/teaching_view.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace veltrane {

void DrawLegend(QPainter& painter, double scale) {
  // Each coordinate is scaled and rounded on its own, so at scale 1.5 the text's left edge of 40
  // lands on 60.
  const auto at = [scale](double v) { return static_cast<int>(std::lround(v * scale)); };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRect(0, 0, at(kLegendWidth), at(kLegendHeight)), QColor(0, 0, 0, 200));
  painter.setPen(QColor(120, 120, 120));
  // A one-pixel outline covers one pixel more than its rectangle's size, hence the - 1 to stay
  // inside the box.
  painter.drawRect(QRect(0, 0, at(kLegendWidth) - 1, at(kLegendHeight) - 1));
  QFont font = painter.font();
  font.setPixelSize(at(18));
  painter.setFont(font);
  const struct {
    QRgb colour;
    int half;
    QString text;
  } rows[] = {{kStruckColour, 4, QStringLiteral("struck since it last wrapped")},
              {kFreshColour, 0, QStringLiteral("struck in the last %1 cycles").arg(kFreshCycles)},
              {kFluxMarkColour, 0, QStringLiteral("flux granule")}};
  for (int k = 0; k < 3; ++k) {
    const int y = 18 + k * 28;
    const int half = rows[k].half;
    // The colour picks the ring sample; otherwise a positive half gives a square (4 gives 9
    // pixels, 14 to 22) and zero a flat bar.
    if (rows[k].colour == kFreshColour) {
      // A ring around a struck granule's square, as the field shows a fresh strike.
      QImage ring(at(26), at(26), QImage::Format_ARGB32_Premultiplied);
      // A new QImage holds uninitialised pixels, so it is cleared before the ring is drawn.
      ring.fill(Qt::transparent);
      DrawRing({reinterpret_cast<uint32_t*>(ring.bits()), ring.width(), ring.height(), ring.bytesPerLine() / 4}, ring.width() / 2.0,
               ring.height() / 2.0, ring.width(), std::max(2.0, ring.width() / 7.0), kFreshColour);
      painter.drawImage(QPoint(at(18) - ring.width() / 2, at(y) - ring.height() / 2), ring);
      painter.fillRect(QRect(at(18 - 2), at(y - 2), at(5), at(5)), QColor(kStruckColour));
    } else if (half > 0) {
      painter.fillRect(QRect(at(18 - half), at(y - half), at(2 * half + 1), at(2 * half + 1)), QColor(rows[k].colour));
    } else {
      painter.fillRect(QRect(at(8), at(y - 1), at(20), at(3)), QColor(rows[k].colour));
    }
    painter.setPen(QColor(235, 235, 235));
    painter.drawText(QPoint(at(40), at(y + 6)), rows[k].text);
  }
  painter.restore();
}

void DrawMarksOver(const StrikeMarks& marks, const Simulation& sim, QImage& shown, MarkSize size, int32_t ringed) {
  // The pixels are written below as 32-bit words, so any other format is converted first.
  if (shown.format() != QImage::Format_RGB32) shown = shown.convertToFormat(QImage::Format_RGB32);
  marks.DrawOver({reinterpret_cast<uint32_t*>(shown.bits()), shown.width(), shown.height(), shown.bytesPerLine() / 4}, sim,
                 MarkLookFor(shown.height(), size), ringed);
}

void DrawTeachingView(const StrikeMarks& marks, const QImage& plain, const Simulation& sim, QImage& out, bool legend, MarkSize size) {
  // The buffer is kept between calls while size and format match.
  if (out.size() != plain.size() || out.format() != plain.format()) out = QImage(plain.size(), plain.format());
  marks.DrawPixels(reinterpret_cast<const uint32_t*>(plain.constBits()), sim, reinterpret_cast<uint32_t*>(out.bits()), size);
  // Drawing text needs a QGuiApplication; without one the marks are still drawn and only the
  // legend is left out.
  if (!legend || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  QPainter painter(&out);
  DrawLegend(painter, 1.0);
}

}  // namespace veltrane
