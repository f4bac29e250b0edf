#pragma once
// The field as the bytes of a PNG file, without Qt: 8-bit RGB, the rows compressed by zlib, the
// resolution of a Shot (96 dots per inch) and text chunks (the record of how the picture was made).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

// The pixels are 0xAARRGGBB, `width` x `height`, rows from the top (field_pixels.h); each text is a
// keyword (Latin letters, 1 to 79 characters) and its UTF-8 text: a tEXt chunk where the text is ASCII,
// an iTXt chunk otherwise. Nothing where zlib fails (it does not, short of memory).
std::vector<uint8_t> PngBytes(const uint32_t* pixels, int32_t width, int32_t height, int32_t dotsPerMeter,
                              const std::vector<std::pair<std::string, std::string>>& texts = {});

}  // namespace veltrane
