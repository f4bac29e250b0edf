/*
 * Scales 0xAARRGGBB pictures down or up by copying whole source pixels, never blending them. Both
 * directions work out the column mapping once, before the row loop, since it is the same for every
 * row. Neither touches the target when one of its sides is zero or negative.
 */
#include "render/pixel_reduce.h"

#include <algorithm>
#include <vector>

namespace veltrane {

void ReduceKeepingBrightest(const uint32_t* source, int sw, int sh, uint32_t* target, int tw, int th) {
  if (tw <= 0 || th <= 0) return;
  const auto brightness = [](uint32_t c) { return static_cast<int>(((c >> 16U) & 0xffU) + ((c >> 8U) & 0xffU) + (c & 0xffU)); };
  // Target t covers the source columns [ceil(t * sw / tw), ceil((t + 1) * sw / tw)).
  const auto first = [](int t, int s, int n) { return static_cast<int>((static_cast<int64_t>(t) * s + n - 1) / n); };
  std::vector<int> x0(static_cast<std::size_t>(tw) + 1);
  // With sw = 10 and tw = 4 the edges are 0, 3, 5, 8, 10: blocks 3, 2, 3 and 2 columns wide. The
  // extra entry at tw closes the last block.
  for (int t = 0; t <= tw; ++t) x0[static_cast<std::size_t>(t)] = first(t, sw, tw);
  for (int ty = 0; ty < th; ++ty) {
    const int y0 = first(ty, sh, th);
    const int y1 = std::min(sh, std::max(y0 + 1, first(ty + 1, sh, th)));
    uint32_t* line = target + static_cast<std::size_t>(ty) * static_cast<std::size_t>(tw);
    for (int tx = 0; tx < tw; ++tx) {
      const int xa = x0[static_cast<std::size_t>(tx)];
      const int xb = std::min(sw, std::max(xa + 1, x0[static_cast<std::size_t>(tx) + 1]));
      uint32_t best = 0xff000000U;
      // Below black's brightness of 0, so a block's first pixel is always taken; among equally
      // bright pixels the first in row order stays.
      int bestValue = -1;
      for (int y = y0; y < y1; ++y) {
        const uint32_t* row = source + static_cast<std::size_t>(y) * static_cast<std::size_t>(sw);
        for (int x = xa; x < xb; ++x) {
          const int v = brightness(row[x]);
          if (v > bestValue) {
            bestValue = v;
            best = row[x];
          }
        }
      }
      line[tx] = best;
    }
  }
}

void EnlargeSharp(const uint32_t* source, int sw, int sh, uint32_t* target, int tw, int th) {
  if (tw <= 0 || th <= 0) return;
  std::vector<int> from(static_cast<std::size_t>(tw));
  // With sw = 2 and tw = 5 the columns are 0, 0, 0, 1, 1.
  for (int t = 0; t < tw; ++t) from[static_cast<std::size_t>(t)] = static_cast<int>(static_cast<int64_t>(t) * sw / tw);
  for (int ty = 0; ty < th; ++ty) {
    const uint32_t* row = source + static_cast<std::size_t>(static_cast<int64_t>(ty) * sh / th) * static_cast<std::size_t>(sw);
    uint32_t* line = target + static_cast<std::size_t>(ty) * static_cast<std::size_t>(tw);
    for (int tx = 0; tx < tw; ++tx) line[tx] = row[from[static_cast<std::size_t>(tx)]];
  }
}

}  // namespace veltrane
