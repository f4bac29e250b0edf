// The motion kernel for AVX2. This file alone is built with AVX2 enabled; it is called only where the
// processor has it (see ChosenVectorPath).

#include "motion_kernel.h"

namespace veltrane::kernels {

#if VELTRANE_X86_VECTORS && defined(__AVX2__)
// Returns how many granules it moved, counted from 0 and rounded down to whole vectors of four:
// with n = 10 it moves 8 and returns 8, and granules 8 and 9 are still unmoved.
std::size_t MoveBlockAvx2(double* X, double* Y, int32_t* codes, std::size_t n, double vx, double vy,
                          const Motion& m) {
  return MoveBlock<lanes::Avx2, false>(X, Y, codes, n, vx, vy, m);
}
// Needs KeepsInside(m) to hold. The cell code is then guarded by a NaN test alone, so under other
// rules a position outside the world would get a meaningless code instead of kNoCellCode.
std::size_t MoveBlockAvx2KeptInside(double* X, double* Y, int32_t* codes, std::size_t n, double vx, double vy,
                                    const Motion& m) {
  return MoveBlock<lanes::Avx2, true>(X, Y, codes, n, vx, vy, m);
}
std::size_t MoveEachAvx2(double* X, double* Y, const double* VX, const double* VY, int32_t* codes, std::size_t n,
                         const Motion& m) {
  return MoveEach<lanes::Avx2, false>(X, Y, VX, VY, codes, n, m);
}
std::size_t MoveEachAvx2KeptInside(double* X, double* Y, const double* VX, const double* VY, int32_t* codes,
                                   std::size_t n, const Motion& m) {
  return MoveEach<lanes::Avx2, true>(X, Y, VX, VY, codes, n, m);
}
// Appends to b.events from b.eventCount on, so the caller sets that count beforehand. This form
// does not read b.bits, so the marks need not be ready.
std::size_t MoveSettledAvx2(SettledBlock& b, std::size_t n, double vx, const Motion& m) {
  return MoveSettled<lanes::Avx2, false>(b, 0, n, vx, m);
}
std::size_t MoveSettledAvx2Tested(SettledBlock& b, std::size_t n, double vx, const Motion& m) {
  return MoveSettled<lanes::Avx2, true>(b, 0, n, vx, m);
}
// Reads b.X as it stands, so it must run after the move: MoveSettledAvx2 and then this find the
// same granules as MoveSettledAvx2Tested does in one pass.
std::size_t FindMarkedAvx2(SettledBlock& b, std::size_t n) { return FindMarked<lanes::Avx2>(b, 0, n); }

void MarkRectsAvx2(const double* x, const double* y, const int32_t* cell, std::size_t n, const MarkRules& r,
                   const Marks& out) {
  // k carries over to the scalar call at the end, which starts where the vectors stop; with
  // r.whole it stays 0 and the scalar code does every granule.
  std::size_t k = 0;
  if (!r.whole) {
    const __m256d columnsPerUnit = _mm256_set1_pd(kColumnsPerUnit), rowsPerUnit = _mm256_set1_pd(kRowsPerUnit);
    const __m256d reachX = _mm256_set1_pd(r.reachX), reachY = _mm256_set1_pd(r.reachY);
    const __m128i none = _mm_set1_epi32(kNoCellCode);
    const __m128i one = _mm_set1_epi32(1);
    const __m256i allOnes = _mm256_set1_epi64x(-1);
    const __m256i zero = _mm256_setzero_si256();
    for (; k + 4 <= n; k += 4) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + k));
      // c / 21 for every c up to 1023, by a multiplication.
      const __m128i column = _mm_srli_epi32(_mm_mullo_epi32(c, _mm_set1_epi32(3121)), 16);
      // The remainder of that division: code 65 gives column 3 and row 65 - 63 = 2.
      const __m128i row = _mm_sub_epi32(c, _mm_mullo_epi32(column, _mm_set1_epi32(GridSize + 1)));
      const __m256d u = _mm256_mul_pd(_mm256_loadu_pd(x + k), columnsPerUnit);
      const __m256d v = _mm256_mul_pd(_mm256_loadu_pd(y + k), rowsPerUnit);
      const __m128i columns = _mm_set1_epi32(kColumnsPerCell), rowsPerCell = _mm_set1_epi32(kRowsPerCell);
      // Clips the reach to the granule's cell. For x = 1.2 (column 3, squares 64 to 96) and reachX
      // = 20, u is 76.8: 56 is raised to 64, and the upper end is 96.
      const __m128i u0 = _mm_max_epi32(_mm256_cvttpd_epi32(_mm256_sub_pd(u, reachX)),
                                       _mm_mullo_epi32(_mm_sub_epi32(column, one), columns));
      const __m128i u1 = _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(u, reachX)), _mm_mullo_epi32(column, columns));
      const __m128i v0 = _mm_max_epi32(_mm256_cvttpd_epi32(_mm256_sub_pd(v, reachY)),
                                       _mm_mullo_epi32(_mm_sub_epi32(row, one), rowsPerCell));
      const __m128i v1 = _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(v, reachY)), _mm_mullo_epi32(row, rowsPerCell));
      // u1 - u0 + 1 ones from bit 0: a span of 64 to 96 shifts by 31 and leaves 33. Lanes in no
      // cell may hold nonsense counts here, which the masks below discard.
      const __m256i bits = _mm256_srlv_epi64(allOnes, _mm256_cvtepu32_epi64(_mm_sub_epi32(_mm_set1_epi32(63), _mm_sub_epi32(u1, u0))));
      const __m256i shift = _mm256_cvtepu32_epi64(_mm_and_si128(u0, _mm_set1_epi32(63)));
      // A shift of 64 or more gives 0: so hi is 0 where the shift is.
      const __m256i lo = _mm256_sllv_epi64(bits, shift);
      // The bits that spill into the next word: squares 32 to 64 have shift 32, so lo takes 32 of
      // the 33 ones and hi keeps one, for square 64.
      const __m256i hi = _mm256_andnot_si256(_mm256_cmpeq_epi64(shift, zero),
                                             _mm256_srlv_epi64(bits, _mm256_sub_epi64(_mm256_set1_epi64x(64), shift)));
      const __m128i inCell = _mm_andnot_si128(_mm_cmpeq_epi32(c, none), _mm_set1_epi32(-1));
      // Sign extension keeps -1 as all ones across 64 bits; zero extension would clear the upper
      // half of lo and hi.
      const __m256i inCellWide = _mm256_cvtepi32_epi64(inCell);
      const __m128i wide = _mm_add_epi32(_mm_mullo_epi32(v0, _mm_set1_epi32(kWidesPerRow)), _mm_srli_epi32(u0, 6));
      const __m128i rows = _mm_add_epi32(_mm_sub_epi32(v1, v0), one);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out.wide + k), _mm_and_si128(wide, inCell));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out.rows + k), _mm_and_si128(rows, inCell));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.lo + k), _mm256_and_si256(lo, inCellWide));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.hi + k), _mm256_and_si256(hi, inCellWide));
    }
  }
  MarkRectsScalar(x, y, cell, k, n, r, out);
}
#else
// A result of 0 says that nothing was moved, so a caller that finishes from the returned index
// handles the whole block.
std::size_t MoveBlockAvx2(double*, double*, int32_t*, std::size_t, double, double, const Motion&) { return 0; }
std::size_t MoveBlockAvx2KeptInside(double*, double*, int32_t*, std::size_t, double, double, const Motion&) {
  return 0;
}
std::size_t MoveEachAvx2(double*, double*, const double*, const double*, int32_t*, std::size_t, const Motion&) {
  return 0;
}
std::size_t MoveEachAvx2KeptInside(double*, double*, const double*, const double*, int32_t*, std::size_t,
                                   const Motion&) {
  return 0;
}
std::size_t MoveSettledAvx2(SettledBlock&, std::size_t, double, const Motion&) { return 0; }
std::size_t MoveSettledAvx2Tested(SettledBlock&, std::size_t, double, const Motion&) { return 0; }
std::size_t FindMarkedAvx2(SettledBlock&, std::size_t) { return 0; }
// Has no count to return, so it must do all n granules itself.
void MarkRectsAvx2(const double* x, const double* y, const int32_t* cell, std::size_t n, const MarkRules& r,
                   const Marks& out) {
  MarkRectsScalar(x, y, cell, 0, n, r, out);
}
#endif

}  // namespace veltrane::kernels
