#include <QByteArray>

#include "render/bmp_bytes.h"
#include "render/png_bytes.h"
#include "render/snapshot.h"
#include "storage/file_writer.h"

namespace veltrane {

bool SaveSnapshot(const uint32_t* pixels, int width, int height, const QString& fileName, QString* error,
                  const QString& description, WriteOptions options) {
  // BMP unless the name asks for PNG; both hold the same pixels. The BMP's bytes are those the page for
  // browsers saves too.
  std::vector<uint8_t> bytes;
  if (!SavesAsPng(fileName)) {
    bytes = BmpBytes(pixels, width, height);
  } else {
    std::vector<std::pair<std::string, std::string>> texts;
    if (!description.isEmpty()) texts.emplace_back("provenance", description.toStdString());
    bytes = PngBytes(pixels, width, height, kSnapshotDotsPerMeter, texts);
    if (bytes.empty()) {
      if (error) *error = WriteFailure(fileName, QStringLiteral("the picture could not be compressed"));
      return false;
    }
  }
  return WriteWholeFile(fileName, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                        error, options);
}

}  // namespace veltrane
