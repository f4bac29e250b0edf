/*
 * Builds a PNG in memory from 0xAARRGGBB pixels. Each row drops its alpha, is filtered and joins
 * one buffer, which zlib then compresses as a whole into a single IDAT chunk. Compression comes
 * before any of the file is put together, so a zlib failure returns an empty vector and never a
 * partial file.
 */
#include "render/png_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace veltrane {
namespace {

// Most significant byte first, the order PNG uses for its integers.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> static_cast<unsigned>(shift)));
}

// The length counts the data alone, while the CRC covers the kind and the data but not the length.
// The kind's terminating zero is not written.
void Chunk(std::vector<uint8_t>& out, const char (&kind)[5], const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const std::size_t from = out.size();
  out.insert(out.end(), kind, kind + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + from, static_cast<uInt>(out.size() - from));
  Put32(out, static_cast<uint32_t>(crc));
}

// Each row's filter: the one whose bytes, read as signed, add up to the least (the usual heuristic);
// None, Sub or Up.
void FilterRow(const uint8_t* row, const uint8_t* above, std::size_t bytes, std::vector<uint8_t>& out) {
  std::vector<uint8_t> best, trial(bytes);
  long bestCost = -1;
  for (uint8_t filter = 0; filter <= 2; ++filter) {
    long cost = 0;
    for (std::size_t k = 0; k < bytes; ++k) {
      // Three bytes back is the same colour of the pixel to the left; neighbours outside the
      // picture count as 0.
      const uint8_t left = k >= 3 ? row[k - 3] : 0, up = above != nullptr ? above[k] : 0;
      const uint8_t value = static_cast<uint8_t>(row[k] - (filter == 1 ? left : filter == 2 ? up : 0));
      trial[k] = value;
      // A small step down stays cheap: 8 after 10 is stored as 254, read as -2, and costs 2.
      cost += std::labs(static_cast<long>(static_cast<int8_t>(value)));
    }
    // On a tie the lower filter number stays, so on the first row, where Up changes nothing, None
    // wins over Up.
    if (bestCost < 0 || cost < bestCost) {
      bestCost = cost;
      best = trial;
      best.insert(best.begin(), filter);
    }
  }
  out.insert(out.end(), best.begin(), best.end());
}

}  // namespace

std::vector<uint8_t> PngBytes(const uint32_t* pixels, int32_t width, int32_t height, int32_t dotsPerMeter,
                              const std::vector<std::pair<std::string, std::string>>& texts) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
  std::vector<uint8_t> row(rowBytes), above(rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* from = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      row[static_cast<std::size_t>(x) * 3] = static_cast<uint8_t>(from[x] >> 16U);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<uint8_t>(from[x] >> 8U);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<uint8_t>(from[x]);
    }
    FilterRow(row.data(), y > 0 ? above.data() : nullptr, rowBytes, raw);
    // Filters work on the unfiltered bytes of the row above, so the plain row is kept; the other
    // buffer is wholly overwritten in the next round.
    std::swap(row, above);
  }
  // The worst-case size goes in, and compress2 replaces it with the length really used, to which
  // the buffer is then cut.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, not interlaced
  Chunk(out, "IHDR", header);
  std::vector<uint8_t> resolution;
  Put32(resolution, static_cast<uint32_t>(dotsPerMeter));
  Put32(resolution, static_cast<uint32_t>(dotsPerMeter));
  resolution.push_back(1);  // the unit: the metre
  Chunk(out, "pHYs", resolution);
  for (const auto& [keyword, text] : texts) {
    std::vector<uint8_t> data(keyword.begin(), keyword.end());
    data.push_back(0);
    // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 could be negative and
    // pass as ASCII.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      data.insert(data.end(), text.begin(), text.end());
      Chunk(out, "tEXt", data);
    } else {
      data.insert(data.end(), {0, 0, 0, 0});  // not compressed, its method, no language, no translated keyword
      data.insert(data.end(), text.begin(), text.end());
      Chunk(out, "iTXt", data);
    }
  }
  // The resolution chunk has to stand before the picture data, so this comes after it.
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace veltrane
