#include "snapshot.h"

#include <QBuffer>
#include <QImageWriter>

#include "bmp_bytes.h"
#include "file_writer.h"

namespace veltrane {

bool SaveSnapshot(const QImage& field, const QString& fileName, QString* error, const QString& description) {
  // BMP unless the name asks for PNG; both hold the same pixels. The BMP's bytes are those the page for
  // browsers saves too.
  const bool png = SavesAsPng(fileName);
  if (!png) {
    const QImage rows = field.convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(rows.width()) * static_cast<std::size_t>(rows.height()));
    for (int y = 0; y < rows.height(); ++y) {
      const auto* line = reinterpret_cast<const uint32_t*>(rows.constScanLine(y));
      pixels.insert(pixels.end(), line, line + rows.width());
    }
    const std::vector<uint8_t> bmp = BmpBytes(pixels.data(), rows.width(), rows.height());
    return WriteWholeFile(fileName, QByteArray(reinterpret_cast<const char*>(bmp.data()), static_cast<qsizetype>(bmp.size())), error);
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
  return WriteWholeFile(fileName, bytes, error);
}

}  // namespace veltrane
