#pragma once
// Saving the field picture: an uncompressed 24-bit BMP file, or a PNG file with the same pixels.

#include <QString>

#include <cstdint>

#include "storage/file_writer.h"

class QImage;

namespace veltrane {

// 96 dots per inch, written into the file's resolution fields so that the same picture always gives
// the same bytes.
inline constexpr int kSnapshotDotsPerMeter = 3780;

// Whether a picture of that name is saved as PNG (its name ends in .png, any case); BMP otherwise. A
// PNG holds the record of how it was made inside; a BMP has it beside, NAME.json.
inline bool SavesAsPng(const QString& fileName) { return fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive); }

// Writes the picture to fileName as a BMP file (14 + 40 header bytes, then the rows bottom first, three
// bytes blue, green, red per pixel) or, by its name, a PNG file, written as every file of the program is
// (WriteWholeFile): a regular file appears whole or not at all, a device stays a device. On failure
// returns false and sets error to a message that names the full file name and the system's reason.
// A PNG also holds `description` (how the picture was made) in a text chunk under "provenance".
// `options` as WriteWholeFile takes them (the window accepts regular files only).
// The pixels are 0xAARRGGBB, width x height, rows from the top (field_pixels.h): no Qt Gui needed.
bool SaveSnapshot(const uint32_t* pixels, int width, int height, const QString& fileName, QString* error,
                  const QString& description = {}, WriteOptions options = {});
// The same of a QImage (Qt Gui).
bool SaveSnapshot(const QImage& field, const QString& fileName, QString* error, const QString& description = {},
                  WriteOptions options = {});

}  // namespace veltrane
