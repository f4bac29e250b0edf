/*
 * Encodes the field picture in memory, as PNG or BMP by its name, and only then hands the bytes to
 * WriteWholeFile, so a failed encoding never touches the named file.
 */
#include "snapshot.h"

#include <QBuffer>
#include <QImageWriter>

#include "file_writer.h"

namespace veltrane {

bool SaveSnapshot(const QImage& field, const QString& fileName, QString* error, const QString& description) {
  // The resolution is set on this copy; the caller's picture keeps its own.
  QImage picture = field.convertToFormat(QImage::Format_RGB888);
  picture.setDotsPerMeterX(kSnapshotDotsPerMeter);
  picture.setDotsPerMeterY(kSnapshotDotsPerMeter);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // BMP unless the name asks for PNG; both hold the same pixels.
  const bool png = SavesAsPng(fileName);
  QImageWriter writer(&buffer, png ? "png" : "bmp");
  if (png && !description.isEmpty()) writer.setText(QStringLiteral("provenance"), description);
  if (!writer.write(picture)) {
    if (error) *error = WriteFailure(fileName, writer.errorString());
    return false;
  }
  return WriteWholeFile(fileName, bytes, error);
}

}  // namespace veltrane
