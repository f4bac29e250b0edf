#pragma once
// The field reduced to a smaller size so that no granule vanishes: every target pixel shows the
// brightest pixel (red + green + blue) of the source block it covers. No colour is mixed, so a yellow
// flux stroke stays yellow. No Qt: the window reduces its picture with it, the page for browsers its
// canvas.

#include <cstdint>

namespace veltrane {

// Pixels 0xAARRGGBB, rows from the top, no padding. Source pixel x lands on target pixel
// floor(x * tw / sw): every source pixel is in exactly one block. The target must not be larger.
void ReduceKeepingBrightest(const uint32_t* source, int sw, int sh, uint32_t* target, int tw, int th);

// The field enlarged with sharp pixels: target pixel t shows source pixel floor(t * source / target), so
// every source pixel covers a whole block and none is blended.
void EnlargeSharp(const uint32_t* source, int sw, int sh, uint32_t* target, int tw, int th);

}  // namespace veltrane
