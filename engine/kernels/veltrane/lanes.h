#pragma once
// Lane types, so that each vector kernel is written once: the same few operations over one double
// (Scalar), two (Sse2, Wasm128) or four (Avx2). Every operation is the IEEE operation of the plain C++ code —
// additions, multiplications, divisions, ordered quiet comparisons, selections and truncating
// conversions — so every lane type gives the same bits.
//
// A kernel is a template over its lane type in a header of this folder, inside an unnamed namespace:
// each source file that instantiates it gets its own copy, so the AVX2 copy, compiled in a file of its
// own with AVX2 enabled, is never merged with the others by the linker. Nothing here may be used from
// such a file except through these types.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "veltrane/simd.h"

namespace veltrane::lanes {
namespace {

// A truncating conversion to int32 that gives INT32_MIN for NaN and for values beyond int32, as the
// processor's vector conversion does.
inline int32_t TruncateToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

struct Scalar {
  using D = double;
  using M = bool;
  static constexpr std::size_t kWidth = 1;
  static D Set(double v) { return v; }
  static D Load(const double* p) { return *p; }
  static void Store(double* p, D v) { *p = v; }
  static D Add(D a, D b) { return a + b; }
  static D Sub(D a, D b) { return a - b; }
  static D Mul(D a, D b) { return a * b; }
  static D Div(D a, D b) { return a / b; }
  static M Less(D a, D b) { return a < b; }
  static M Greater(D a, D b) { return a > b; }
  static M LessEq(D a, D b) { return a <= b; }
  static M Equal(D a, D b) { return a == b; }
  static M And(M a, M b) { return a && b; }
  static M Or(M a, M b) { return a || b; }
  static D Select(M m, D yes, D no) { return m ? yes : no; }
  static int Mask(M m) { return m ? 1 : 0; }  // bit t for lane t where m holds
  // ceil(v) for v in (0, 2^31); other lanes get some value that the caller must not use.
  static D CeilPositive(D v) { return std::ceil(v); }
  static void StoreInt32(int32_t* p, D v) { *p = TruncateToInt32(v); }
};

#if VELTRANE_X86_VECTORS
// SSE2 is part of every x86-64 processor: no target switch needed.
struct Sse2 {
  using D = __m128d;
  using M = __m128d;  // all bits set in a lane where the comparison holds
  static constexpr std::size_t kWidth = 2;
  static D Set(double v) { return _mm_set1_pd(v); }
  static D Load(const double* p) { return _mm_loadu_pd(p); }
  static void Store(double* p, D v) { _mm_storeu_pd(p, v); }
  static D Add(D a, D b) { return _mm_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm_mul_pd(a, b); }
  static D Div(D a, D b) { return _mm_div_pd(a, b); }
  static M Less(D a, D b) { return _mm_cmplt_pd(a, b); }
  static M Greater(D a, D b) { return _mm_cmpgt_pd(a, b); }
  static M LessEq(D a, D b) { return _mm_cmple_pd(a, b); }
  static M Equal(D a, D b) { return _mm_cmpeq_pd(a, b); }
  static M And(M a, M b) { return _mm_and_pd(a, b); }
  static M Or(M a, M b) { return _mm_or_pd(a, b); }
  static D Select(M m, D yes, D no) { return _mm_or_pd(_mm_and_pd(m, yes), _mm_andnot_pd(m, no)); }
  static int Mask(M m) { return _mm_movemask_pd(m); }
  static D Truncate(D v) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); }
  static D CeilPositive(D v) {  // SSE2 has no rounding instruction: the truncation, plus one below v
    const D t = Truncate(v);
    return _mm_add_pd(t, _mm_and_pd(_mm_cmplt_pd(t, v), _mm_set1_pd(1.0)));
  }
  static void StoreInt32(int32_t* p, D v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_cvttpd_epi32(v)); }
};
#endif

#if VELTRANE_X86_VECTORS && defined(__AVX2__)
// Only in the files built with AVX2 enabled.
struct Avx2 {
  using D = __m256d;
  using M = __m256d;
  static constexpr std::size_t kWidth = 4;
  static D Set(double v) { return _mm256_set1_pd(v); }
  static D Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static D Add(D a, D b) { return _mm256_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D Div(D a, D b) { return _mm256_div_pd(a, b); }
  static M Less(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M Greater(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static M LessEq(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static M Equal(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static M And(M a, M b) { return _mm256_and_pd(a, b); }
  static M Or(M a, M b) { return _mm256_or_pd(a, b); }
  static D Select(M m, D yes, D no) { return _mm256_blendv_pd(no, yes, m); }
  static int Mask(M m) { return _mm256_movemask_pd(m); }
  static D CeilPositive(D v) { return _mm256_ceil_pd(v); }
  static void StoreInt32(int32_t* p, D v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvttpd_epi32(v)); }
};
#endif

#if VELTRANE_WASM_VECTORS
// WebAssembly's f64x2: the same IEEE operations two at a time.
struct Wasm128 {
  using D = v128_t;
  using M = v128_t;  // all bits set in a lane where the comparison holds
  static constexpr std::size_t kWidth = 2;
  static D Set(double v) { return wasm_f64x2_splat(v); }
  static D Load(const double* p) { return wasm_v128_load(p); }
  static void Store(double* p, D v) { wasm_v128_store(p, v); }
  static D Add(D a, D b) { return wasm_f64x2_add(a, b); }
  static D Sub(D a, D b) { return wasm_f64x2_sub(a, b); }
  static D Mul(D a, D b) { return wasm_f64x2_mul(a, b); }
  static D Div(D a, D b) { return wasm_f64x2_div(a, b); }
  static M Less(D a, D b) { return wasm_f64x2_lt(a, b); }
  static M Greater(D a, D b) { return wasm_f64x2_gt(a, b); }
  static M LessEq(D a, D b) { return wasm_f64x2_le(a, b); }
  static M Equal(D a, D b) { return wasm_f64x2_eq(a, b); }
  static M And(M a, M b) { return wasm_v128_and(a, b); }
  static M Or(M a, M b) { return wasm_v128_or(a, b); }
  static D Select(M m, D yes, D no) { return wasm_v128_bitselect(yes, no, m); }
  static int Mask(M m) { return static_cast<int>(wasm_i64x2_bitmask(m)); }
  static D CeilPositive(D v) { return wasm_f64x2_ceil(v); }
  // WebAssembly's conversion saturates (and gives 0 for NaN): INT32_MIN where TruncateToInt32 gives it.
  static void StoreInt32(int32_t* p, D v) {
    const M valid = wasm_v128_and(wasm_f64x2_gt(v, wasm_f64x2_splat(-2147483649.0)), wasm_f64x2_lt(v, wasm_f64x2_splat(2147483648.0)));
    const v128_t valid32 = wasm_i32x4_shuffle(valid, valid, 0, 2, 0, 2);
    const v128_t t = wasm_v128_bitselect(wasm_i32x4_trunc_sat_f64x2_zero(v), wasm_i32x4_splat(INT32_MIN), valid32);
    wasm_v128_store64_lane(p, t, 0);
  }
};
#endif

}  // namespace
}  // namespace veltrane::lanes
