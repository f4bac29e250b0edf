// The drawing's kernels of every vector path, in this one process, against the mapping written out one
// granule at a time: positions around every pixel bound that matters, the edges of the picture and of
// int32, zeros, infinities and NaN; and pixel offsets for every pair of columns and rows on and beyond
// the picture's edges.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "render/pixels_kernel.h"
#include "veltrane/simd.h"

namespace veltrane::kernels {
namespace {

using PixelsFn = std::size_t (*)(const double*, const double*, int32_t*, int32_t*, std::size_t);
using OffsetsFn = void (*)(const int32_t*, const int32_t*, int32_t*, std::size_t);

struct Path {
  const char* name;
  std::size_t width;
  PixelsFn pixels;
  OffsetsFn offsets;
  bool runsHere;
};

std::vector<Path> Paths() {
  std::vector<Path> paths = {{"scalar", 1, Pixels<lanes::Scalar>, OffsetsScalar, true}};
#if VELTRANE_X86_VECTORS
  paths.push_back({"sse2", 2, Pixels<lanes::Sse2>, OffsetsScalar, true});
  paths.push_back({"avx2", 4, PixelsAvx2, OffsetsAvx2, __builtin_cpu_supports("avx2") != 0});
#endif
  return paths;
}

// trunc((pixels - 1) * (v - 0.0) / world), toward zero; INT32_MIN where that is NaN or beyond int32.
int32_t ExpectedPixel(double v, int32_t pixels, double world) {
  const double q = (pixels - 1) * (v - 0.0) / world;
  const double t = std::trunc(q);
  if (std::isnan(t) || t < -2147483648.0 || t > 2147483647.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}

std::vector<double> Positions() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {0.0, -0.0, 1e-310, -1e-310, -1e-9, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e300};
  // The positions whose pixel is a whole number: the picture's first, middle and last pixels and the
  // bounds of int32, and the doubles either side of each.
  for (const double pixel : {1.0, 500.0, 998.0, 999.0, 1000.0, -1.0, 2147483647.0, 2147483648.0, -2147483648.0,
                             -2147483649.0}) {
    const double at = pixel * WorldWidth / (FieldWidthPx - 1);
    for (const double p : {std::nextafter(at, -inf), at, std::nextafter(at, inf)}) v.push_back(p);
  }
  return v;
}

class DrawingKernel : public ::testing::TestWithParam<Path> {};

TEST_P(DrawingKernel, PixelsTruncateTowardZeroAndMarkWhatHasNoPixel) {
  const Path& path = GetParam();
  if (!path.runsHere) GTEST_SKIP() << "this processor has no " << path.name;
  const std::vector<double> values = Positions();
  std::vector<double> X, Y;
  for (const double x : values) {
    for (const double y : values) {
      X.push_back(x);
      Y.push_back(y);
    }
  }
  const std::size_t n = X.size();
  std::vector<int32_t> column(n, -7), row(n, -7);
  const std::size_t done = path.pixels(X.data(), Y.data(), column.data(), row.data(), n);
  ASSERT_EQ(done, n - n % path.width);
  Pixels<lanes::Scalar>(X.data() + done, Y.data() + done, column.data() + done, row.data() + done, n - done);
  int failures = 0;
  for (std::size_t t = 0; t < n && failures < 5; ++t) {
    const int32_t c = ExpectedPixel(X[t], FieldWidthPx, WorldWidth), r = ExpectedPixel(Y[t], FieldHeightPx, WorldHeight);
    if (column[t] == c && row[t] == r) continue;
    ++failures;
    ADD_FAILURE() << "(" << X[t] << ", " << Y[t] << "): got pixel (" << column[t] << ", " << row[t] << "), expected ("
                  << c << ", " << r << ")";
  }
}

TEST_P(DrawingKernel, OffsetsCountFromTheTopLeftAndMarkWhatIsOffThePicture) {
  const Path& path = GetParam();
  if (!path.runsHere) GTEST_SKIP() << "this processor has no " << path.name;
  const std::vector<int32_t> values = {INT32_MIN, -1000, -1, 0, 1, 500, 998, 999, 1000, 1001, INT32_MAX};
  std::vector<int32_t> column, row;
  for (const int32_t c : values) {
    for (const int32_t r : values) {
      column.push_back(c);
      row.push_back(r);
    }
  }
  std::vector<int32_t> offset(column.size(), -7);
  path.offsets(column.data(), row.data(), offset.data(), column.size());
  for (std::size_t t = 0; t < column.size(); ++t) {
    const bool on = column[t] >= 0 && column[t] < FieldWidthPx && row[t] >= 0 && row[t] < FieldHeightPx;
    // Rows count from the bottom; offsets from the top left, a row of FieldWidthPx pixels at a time.
    const int32_t expected = on ? (FieldHeightPx - 1 - row[t]) * FieldWidthPx + column[t] : -1;
    EXPECT_EQ(offset[t], expected) << "pixel (" << column[t] << ", " << row[t] << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, DrawingKernel, ::testing::ValuesIn(Paths()),
                         [](const ::testing::TestParamInfo<Path>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace veltrane::kernels
