#pragma once
// The two paths of the engine's sine, cosine and arc tangent, for the tests: the accurate path alone
// (what the functions fall back on where the fast one cannot decide the rounding), and how often the
// fast path has fallen back in this process.

#include <cstdint>

namespace veltrane::maths {

double SinAccurate(double x);
double CosAccurate(double x);
double AtanAccurate(double x);
// The fast path's double-double before its rounding test (hi + lo), for measuring its error; for the
// arguments it takes (sine and cosine: 2^-26 <= |x| <= 2^20, nothing where the reduced argument is below
// 2^-60; arc tangent: 2^-27 <= |x| <= 2^60); {0, 0} elsewhere.
struct FastValue {
  double hi = 0, lo = 0;
};
// The quick path's value, which comes first (bound 2^-65), and the closer fast path's (bound 2^-67
// for sine and cosine, 2^-73 for arc tangent), each before its rounding test.
FastValue SinQuick(double x);
FastValue CosQuick(double x);
FastValue AtanQuick(double x);
FastValue SinFast(double x);
FastValue CosFast(double x);
FastValue AtanFastValue(double x);
// Calls that took the accurate path since the process began (all three functions).
uint64_t AccuratePathCalls();

}  // namespace veltrane::maths
