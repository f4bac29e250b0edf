#pragma once
// The drawing's kernels: the pixel column and row of world positions, written once for every lane type
// (see veltrane/lanes.h): trunc((pixels - 1) * (v - 0.0) / world), INT32_MIN for NaN and values beyond
// int32; and the offsets of pixels in the picture.

#include <cstddef>
#include <cstdint>

#include "veltrane/geometry.h"
#include "veltrane/lanes.h"

namespace veltrane::kernels {
namespace {

// Does granules i = 0.. L::kWidth at a time and returns how many it did, a multiple of the width.
template <class L>
std::size_t Pixels(const double* X, const double* Y, int32_t* column, int32_t* row, std::size_t n) {
  using D = typename L::D;
  const D spanX = L::Set(FieldWidthPx - 1);
  const D spanY = L::Set(FieldHeightPx - 1);
  const D width = L::Set(WorldWidth);
  const D height = L::Set(WorldHeight);
  const D zero = L::Set(0.0);
  std::size_t i = 0;
  for (; i + L::kWidth <= n; i += L::kWidth) {
    L::StoreInt32(column + i, L::Div(L::Mul(spanX, L::Sub(L::Load(X + i), zero)), width));
    L::StoreInt32(row + i, L::Div(L::Mul(spanY, L::Sub(L::Load(Y + i), zero)), height));
  }
  return i;
}

// Offset of pixel (column, row counted from the bottom), or -1 when it lies off the picture.
inline int32_t OffsetOf(int32_t column, int32_t rowFromBottom) {
  if (column < 0 || column >= FieldWidthPx || rowFromBottom < 0 || rowFromBottom >= FieldHeightPx) return -1;
  return (FieldHeightPx - 1 - rowFromBottom) * FieldWidthPx + column;
}

// Offsets of n pixels (column, row), one at a time.
inline void OffsetsScalar(const int32_t* column, const int32_t* row, int32_t* offset, std::size_t n) {
  for (std::size_t t = 0; t < n; ++t) offset[t] = OffsetOf(column[t], row[t]);
}

}  // namespace

// The versions for AVX2, built in a file of their own; same contracts as Pixels and OffsetsScalar
// (OffsetsAvx2 does all n).
std::size_t PixelsAvx2(const double* X, const double* Y, int32_t* column, int32_t* row, std::size_t n);
void OffsetsAvx2(const int32_t* column, const int32_t* row, int32_t* offset, std::size_t n);

}  // namespace veltrane::kernels
