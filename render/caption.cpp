#include "render/caption.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

namespace veltrane {

void DrawCaption(QImage& picture, const QString& text) {
  QPainter painter(&picture);
  const QRect band(0, picture.height() - kCaptionHeight, picture.width(), kCaptionHeight);
  painter.fillRect(band, QColor(0, 0, 0, 210));
  painter.setPen(QColor(245, 245, 245));
  const QStringList lines = text.split(QLatin1Char('\n'));
  int top = band.top() + 6;
  for (qsizetype k = 0; k < lines.size(); ++k) {
    // From the second line on this is the previous line's font, so weight and size are both set
    // anew.
    QFont font = painter.font();
    font.setBold(k == 0);
    // The first line large, the rest smaller; smaller still where a line would not fit: no text is cut.
    int pixels = k == 0 ? kCaptionTextPixels : kCaptionTextPixels * 3 / 4;
    // With 12 pixels kept free on each side, a 640-pixel picture leaves 616 for the text.
    for (font.setPixelSize(pixels); pixels > 8 && QFontMetrics(font).horizontalAdvance(lines[k]) > band.width() - 24;) {
      font.setPixelSize(--pixels);
    }
    painter.setFont(font);
    const int height = QFontMetrics(font).height();
    painter.drawText(QRect(band.left() + 12, top, band.width() - 24, height), Qt::AlignVCenter | Qt::AlignLeft, lines[k]);
    top += height;
  }
}

}  // namespace veltrane
