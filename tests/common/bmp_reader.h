#pragma once
// Reading a saved picture back without Qt's BMP reader: the little-endian header fields, and pixels
// of an uncompressed 24-bit, bottom-up, 1000 x 1000 file.

#include <QByteArray>
#include <QColor>

#include <cstdint>

namespace veltrane::testing {

inline uint32_t U32(const QByteArray& b, int at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8U | static_cast<uint8_t>(b[at + k]);
  return v;
}

inline uint16_t U16(const QByteArray& b, int at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8U);
}

// Pixel (column, row counted from the top) of the picture.
inline QRgb BmpPixel(const QByteArray& b, int column, int row) {
  const int at = 54 + (999 - row) * 3000 + column * 3;
  return qRgb(static_cast<uint8_t>(b[at + 2]), static_cast<uint8_t>(b[at + 1]), static_cast<uint8_t>(b[at]));
}

}  // namespace veltrane::testing
