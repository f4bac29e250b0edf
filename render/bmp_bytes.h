#pragma once
// The field as the bytes of the BMP file that Shot saves, without Qt (the page for browsers saves the
// same file): a 14-byte file header, a 40-byte information header (24 bits a pixel, no compression,
// 96 dots per inch), then the rows from the bottom up, each pixel blue, green, red, each row padded to
// four bytes.

#include <cstdint>
#include <vector>

namespace veltrane {

// The pixels are 0xAARRGGBB, `width` x `height`, rows from the top (field_pixels.h).
std::vector<uint8_t> BmpBytes(const uint32_t* pixels, int32_t width, int32_t height);

}  // namespace veltrane
