#pragma once
// The engine's sine, cosine and arc tangent: correctly rounded (to nearest, ties to even) for every
// double, by the same code on every processor and in WebAssembly, so that a run gives the same bits
// wherever it runs. The C library's functions are not used: their last bit differs between
// processors and libraries. See engine/src/maths.cpp for the methods.

namespace veltrane {

double Sin(double x);
double Cos(double x);
double Atan(double x);
// Sin(x) and Cos(x), the same bits, from one reduction of x.
void SinCos(double x, double* sine, double* cosine);

}  // namespace veltrane
