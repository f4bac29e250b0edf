#pragma once
// Whether x86 vector code can be compiled here, and which vector code runs. Each routine that has such
// code also keeps a plain version, and all of them follow ChosenVectorPath(); every version gives the
// same bits.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELTRANE_X86_VECTORS 1
#include <immintrin.h>
#else
#define VELTRANE_X86_VECTORS 0
#endif

// WebAssembly's 128-bit vectors, where the build asks for them (-msimd128): no choice at run time, a
// WebAssembly engine either has them or refuses the module.
#if defined(__wasm_simd128__)
#define VELTRANE_WASM_VECTORS 1
#include <wasm_simd128.h>
#else
#define VELTRANE_WASM_VECTORS 0
#endif

namespace veltrane {

enum class VectorPath { Scalar, Sse2, Avx2 };

// The widest vector code this processor runs, or the narrower one that the environment variable
// VELTRANE_VECTORS names ("scalar", "sse2" or "avx2"), so that tests can run every path on any
// machine. Decided once, the first time it is asked.
VectorPath ChosenVectorPath();
const char* VectorPathName(VectorPath path);

// The version of a routine for the chosen path; a routine without a version for some path passes
// its next narrower one there.
template <class Fn>
Fn ForVectorPath(Fn scalar, Fn sse2, Fn avx2) {
  switch (ChosenVectorPath()) {
    case VectorPath::Avx2:
      return avx2;
    case VectorPath::Sse2:
      return sse2;
    case VectorPath::Scalar:
      break;
  }
  return scalar;
}

}  // namespace veltrane
