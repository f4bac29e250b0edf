// The pixel kernel for AVX2. This file alone is built with AVX2 enabled; it is called only where the
// processor has it (see ChosenVectorPath).

#include "pixels_kernel.h"

namespace veltrane::kernels {

#if VELTRANE_X86_VECTORS && defined(__AVX2__)
std::size_t PixelsAvx2(const double* X, const double* Y, int32_t* column, int32_t* row, std::size_t n) {
  return Pixels<lanes::Avx2>(X, Y, column, row, n);
}
#else
std::size_t PixelsAvx2(const double*, const double*, int32_t*, int32_t*, std::size_t) { return 0; }
#endif

}  // namespace veltrane::kernels
