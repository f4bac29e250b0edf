// The movie's frames of a QImage, for the window: the picture as the encoder's pixels (Qt Gui).

#include <QImage>

#include "render/movie_encoder.h"
#include "veltrane/geometry.h"

namespace veltrane {
namespace {

// The field's pixels, 0xAARRGGBB rows without padding: a picture of the field's size in RGB32.
QImage FieldPixels(const QImage& field) {
  Q_ASSERT(field.width() == FieldWidthPx && field.height() == FieldHeightPx);
  return field.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

bool MovieEncoder::AddFrame(const QImage& field, QString* error) {
  const QImage pixels = FieldPixels(field);
  return AddFrame(reinterpret_cast<const uint32_t*>(pixels.constBits()), error);
}

bool MovieEncoder::OfferFrame(const QImage& field) {
  const QImage pixels = FieldPixels(field);
  return OfferFrame(reinterpret_cast<const uint32_t*>(pixels.constBits()));
}

}  // namespace veltrane
