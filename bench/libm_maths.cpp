// The C library's sine, cosine and arc tangent under the engine's names, for the benchmark that
// measures what the engine's own, correctly rounded ones cost a cycle (veltrane-maths-cost): never in
// the program, whose bits would then depend on the processor.

#include <cmath>

#include "veltrane/maths.h"

namespace veltrane {

double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Atan(double x) { return std::atan(x); }
void SinCos(double x, double* sine, double* cosine) {
  *sine = std::sin(x);
  *cosine = std::cos(x);
}

}  // namespace veltrane
