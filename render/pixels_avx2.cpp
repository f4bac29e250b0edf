// The drawing's kernels for AVX2. This file alone is built with AVX2 enabled; it is called only where the
// processor has it (see ChosenVectorPath).

#include "render/pixels_kernel.h"

namespace veltrane::kernels {

#if VELTRANE_X86_VECTORS && defined(__AVX2__)
// Stops at the last full group of lanes; the caller must do the pixels from the returned count up
// to n.
std::size_t PixelsAvx2(const double* X, const double* Y, int32_t* column, int32_t* row, std::size_t n) {
  return Pixels<lanes::Avx2>(X, Y, column, row, n);
}

void OffsetsAvx2(const int32_t* column, const int32_t* row, int32_t* offset, std::size_t n) {
  const __m256i minusOne = _mm256_set1_epi32(-1);
  const __m256i width = _mm256_set1_epi32(FieldWidthPx);
  const __m256i height = _mm256_set1_epi32(FieldHeightPx);
  const __m256i topRow = _mm256_set1_epi32(FieldHeightPx - 1);
  std::size_t t = 0;
  for (; t + 8 <= n; t += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + t));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + t));
    // The comparisons are signed and strictly greater, so c > -1 stands for c >= 0. INT32_MIN,
    // which marks NaN and overflow, fails here.
    const __m256i inside =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(c, minusOne), _mm256_cmpgt_epi32(width, c)),
                         _mm256_and_si256(_mm256_cmpgt_epi32(r, minusOne), _mm256_cmpgt_epi32(height, r)));
    // Computed for off-picture lanes too, where the product may wrap; the blend below replaces
    // those lanes with -1.
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(topRow, r), width), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(offset + t), _mm256_blendv_epi8(minusOne, at, inside));
  }
  // The 0 to 7 pixels left over: for n = 19 the loop does 16 and this does 3.
  OffsetsScalar(column + t, row + t, offset + t, n - t);
}
#else
// Without AVX2 in the build, 0 means no pixel was done, so all n remain for the caller.
std::size_t PixelsAvx2(const double*, const double*, int32_t*, int32_t*, std::size_t) { return 0; }
void OffsetsAvx2(const int32_t* column, const int32_t* row, int32_t* offset, std::size_t n) {
  OffsetsScalar(column, row, offset, n);
}
#endif

}  // namespace veltrane::kernels
