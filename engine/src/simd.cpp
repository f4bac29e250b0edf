/*
 * Picks the vector path once per process: the widest the build and processor allow, unless an
 * environment variable names a narrower one.
 */
#include "veltrane/simd.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace veltrane {
namespace {

VectorPath Widest() {
#if VELTRANE_X86_VECTORS
  return __builtin_cpu_supports("avx2") ? VectorPath::Avx2 : VectorPath::Sse2;
#else
  return VectorPath::Scalar;
#endif
}

// An unknown name, or one too wide, is ignored: "avx2" on a processor limited to SSE2 gives Sse2.
// The comparison relies on the enumerators rising with width.
VectorPath Decide() {
  const VectorPath widest = Widest();
  const char* asked = std::getenv("VELTRANE_VECTORS");
  if (asked == nullptr) return widest;
  for (const VectorPath path : {VectorPath::Scalar, VectorPath::Sse2, VectorPath::Avx2}) {
    // Never wider than the processor runs.
    if (std::strcmp(asked, VectorPathName(path)) == 0 && static_cast<int>(path) <= static_cast<int>(widest)) return path;
  }
  return widest;
}

}  // namespace

VectorPath ChosenVectorPath() {
  // Initialised once, even with several threads calling; later changes to the variable have no
  // effect.
  static const VectorPath chosen = Decide();
  return chosen;
}

const char* VectorPathName(VectorPath path) {
  switch (path) {
    case VectorPath::Scalar:
      return "scalar";
    case VectorPath::Sse2:
      return "sse2";
    case VectorPath::Avx2:
      return "avx2";
  }
  return "scalar";
}

}  // namespace veltrane
