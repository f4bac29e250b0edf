#include "snapshot.h"

#include <QBuffer>
#include <QImageWriter>

#include "bmp_bytes.h"
#include "file_writer.h"

namespace veltrane {

bool SaveSnapshot(const QImage& field, const QString& fileName, QString* error, const QString& description,
                  WriteOptions options) {
  // BMP unless the name asks for PNG; both hold the same pixels. The BMP's bytes are those the page for
  // browsers saves too.
  const bool png = SavesAsPng(fileName);
  if (!png) {
    // 32-bit rows are never padded: the picture's bits are BmpBytes's pixels as they stand.
    const QImage rows = field.convertToFormat(QImage::Format_RGB32);
    const std::vector<uint8_t> bmp = BmpBytes(reinterpret_cast<const uint32_t*>(rows.constBits()), rows.width(), rows.height());
    return WriteWholeFile(fileName, QByteArray(reinterpret_cast<const char*>(bmp.data()), static_cast<qsizetype>(bmp.size())), error,
                          options);
  }
  QImage picture = field.convertToFormat(QImage::Format_RGB888);
  picture.setDotsPerMeterX(kSnapshotDotsPerMeter);
  picture.setDotsPerMeterY(kSnapshotDotsPerMeter);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!description.isEmpty()) writer.setText(QStringLiteral("provenance"), description);
  if (!writer.write(picture)) {
    if (error) *error = WriteFailure(fileName, writer.errorString());
    return false;
  }
  return WriteWholeFile(fileName, bytes, error, options);
}

}  // namespace veltrane
