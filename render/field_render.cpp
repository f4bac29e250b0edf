#include "render/field_render.h"

namespace veltrane {

QImage NewField() {
  QImage field(FieldWidthPx, FieldHeightPx, QImage::Format_RGB32);
  field.fill(RgbOf(kBackgroundValue));
  return field;
}

uint32_t* FieldRenderer::Bits(QImage& field) {
  // The painter's pixels: RGB32 rows of the field's width, without padding, 0xAARRGGBB each.
  Q_ASSERT(field.format() == QImage::Format_RGB32 && field.width() == FieldWidthPx && field.height() == FieldHeightPx &&
           field.bytesPerLine() == FieldWidthPx * 4);
  return reinterpret_cast<uint32_t*>(field.bits());
}

}  // namespace veltrane
