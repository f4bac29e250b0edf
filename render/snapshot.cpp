#include "render/snapshot.h"

#include <QImage>

namespace veltrane {

bool SaveSnapshot(const QImage& field, const QString& fileName, QString* error, const QString& description,
                  WriteOptions options) {
  // 32-bit rows are never padded: the picture's bits are the pixels as they stand.
  const QImage rows = field.convertToFormat(QImage::Format_RGB32);
  return SaveSnapshot(reinterpret_cast<const uint32_t*>(rows.constBits()), rows.width(), rows.height(), fileName, error,
                      description, options);
}

}  // namespace veltrane
