#include "render/zoom_view.h"

#include <QPainter>

namespace veltrane {

void DrawZoomed(const Simulation& sim, const StrikeMarks* marks, const FieldWindow& window, const ZoomLook& look,
                const QImage* legendFrom, QImage& out) {
  if (out.format() != QImage::Format_RGB32) out = out.convertToFormat(QImage::Format_RGB32);
  DrawZoomedPixels(sim, marks, window.Plain(), look, {reinterpret_cast<uint32_t*>(out.bits()), out.width(), out.height(), out.bytesPerLine() / 4});
  if (look.strikes && legendFrom && !legendFrom->isNull()) {
    // The legend as the teaching picture has it, at the size the whole field shows it.
    QPainter legend(&out);
    const double base = out.width() / 1000.0;
    legend.drawImage(QRectF(0, 0, kLegendWidth * base, kLegendHeight * base), *legendFrom, QRectF(0, 0, kLegendWidth, kLegendHeight));
  }
}

}  // namespace veltrane
