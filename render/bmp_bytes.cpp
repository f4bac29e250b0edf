#include "render/bmp_bytes.h"

namespace veltrane {
namespace {

constexpr int32_t kDotsPerMeter = 3780;  // 96 dots per inch, as every Shot says

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8U));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffffU);
  Put16(out, v >> 16U);
}

}  // namespace

std::vector<uint8_t> BmpBytes(const uint32_t* pixels, int32_t width, int32_t height) {
  const uint32_t row = (static_cast<uint32_t>(width) * 3U + 3U) & ~3U;
  const uint32_t image = row * static_cast<uint32_t>(height);
  std::vector<uint8_t> out;
  out.reserve(54 + image);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + image);  // the file's size
  Put32(out, 0);           // reserved
  Put32(out, 54);          // where the pixels begin
  Put32(out, 40);          // the information header's size
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));  // positive: the bottom row first
  Put16(out, 1);                              // planes
  Put16(out, 24);                             // bits a pixel
  Put32(out, 0);                              // no compression
  Put32(out, image);
  Put32(out, kDotsPerMeter);
  Put32(out, kDotsPerMeter);
  Put32(out, 0);  // colours used
  Put32(out, 0);  // colours that matter
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint32_t* line = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      out.push_back(static_cast<uint8_t>(line[x]));        // blue
      out.push_back(static_cast<uint8_t>(line[x] >> 8U));  // green
      out.push_back(static_cast<uint8_t>(line[x] >> 16U));  // red
    }
    for (uint32_t pad = static_cast<uint32_t>(width) * 3U; pad < row; ++pad) out.push_back(0);
  }
  return out;
}

}  // namespace veltrane
