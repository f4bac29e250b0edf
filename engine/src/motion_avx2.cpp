// The motion kernel for AVX2. This file alone is built with AVX2 enabled; it is called only where the
// processor has it (see ChosenVectorPath).

#include "motion_kernel.h"

namespace veltrane::kernels {

#if VELTRANE_X86_VECTORS && defined(__AVX2__)
// Tests each moved position against the whole world, so it takes any wrap rules. It returns how
// many granules it moved, a multiple of the lane width: at width 4, n = 10 gives 8, and granules 8
// and 9 are left to the caller.
std::size_t MoveBlockAvx2(double* X, double* Y, int32_t* codes, std::size_t n, double vx, double vy,
                          const Motion& m) {
  return MoveBlock<lanes::Avx2, false>(X, Y, codes, n, vx, vy, m);
}
// Needs KeepsInside(m) to hold: a number outside the world is not caught here and would get a
// garbage cell code.
std::size_t MoveBlockAvx2KeptInside(double* X, double* Y, int32_t* codes, std::size_t n, double vx, double vy,
                                    const Motion& m) {
  return MoveBlock<lanes::Avx2, true>(X, Y, codes, n, vx, vy, m);
}
// VX and VY are only read, and must not overlap the arrays written.
std::size_t MoveEachAvx2(double* X, double* Y, const double* VX, const double* VY, int32_t* codes, std::size_t n,
                         const Motion& m) {
  return MoveEach<lanes::Avx2, false>(X, Y, VX, VY, codes, n, m);
}
std::size_t MoveEachAvx2KeptInside(double* X, double* Y, const double* VX, const double* VY, int32_t* codes,
                                   std::size_t n, const Motion& m) {
  return MoveEach<lanes::Avx2, true>(X, Y, VX, VY, codes, n, m);
}
#else
// Built without AVX2, it moves nothing: 0 leaves every granule to the caller's scalar lanes.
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
#endif

}  // namespace veltrane::kernels
