#include "runs/distributions.h"

#include <algorithm>
#include <cmath>

namespace veltrane::runs {
namespace {

// The continued fraction of the regularized incomplete beta function (modified Lentz).
double BetaFraction(double a, double b, double x) {
  constexpr double kTiny = 1e-300;
  auto guard = [](double v) { return std::fabs(v) < kTiny ? kTiny : v; };
  double c = 1, d = 1 / guard(1 - (a + b) * x / (a + 1));
  double h = d;
  for (int m = 1; m <= 1000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
    d = 1 / guard(1 + aa * d);
    c = guard(1 + aa / c);
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
    d = 1 / guard(1 + aa * d);
    c = guard(1 + aa / c);
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < 1e-16) break;
  }
  return h;
}

// I_x(a, b), from whichever side its continued fraction converges fast.
double IncompleteBeta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const double front =
      std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
  return x < (a + 1) / (a + b + 2) ? front * BetaFraction(a, b, x) / a : 1 - front * BetaFraction(b, a, 1 - x) / b;
}

}  // namespace

double StudentTUpper(double t, double degrees) {
  const double tail = 0.5 * IncompleteBeta(degrees / 2, 0.5, degrees / (degrees + t * t));
  return t >= 0 ? tail : 1 - tail;
}

double StudentTUpperQuantile(double tail, double degrees) {
  // The tail falls as t grows: widen the bracket until it holds the tail, then halve it to the last bits.
  double lo = 0, hi = 1;
  while (StudentTUpper(hi, degrees) > tail && hi < 1e300) hi *= 2;
  for (int k = 0; k < 200 && hi - lo > 1e-15 * hi; ++k) {
    const double mid = (lo + hi) / 2;
    (StudentTUpper(mid, degrees) > tail ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

double FisherFUpper(double f, double d1, double d2) {
  if (f <= 0) return 1;
  // P(F > f) = I_{d2 / (d2 + d1 f)}(d2 / 2, d1 / 2)
  return IncompleteBeta(d2 / 2, d1 / 2, d2 / (d2 + d1 * f));
}

double SignTestTwoSided(int64_t fewer, int64_t more) {
  const int64_t n = fewer + more, low = std::min(fewer, more);
  if (n == 0) return 1;
  // 2 P(X <= low) for X ~ Binomial(n, 1/2): exactly, in whole numbers, up to 62 tosses (the binomials
  // and their sum stay below 2^63); beyond, the terms summed in logarithms so that large n stay finite.
  if (n <= 62) {
    uint64_t choose = 1, count = 0;  // C(n, k), and the sum of them for k <= low
    for (int64_t k = 0; k <= low; ++k) {
      if (k > 0) choose = choose / static_cast<uint64_t>(k) * static_cast<uint64_t>(n - k + 1) +
                          choose % static_cast<uint64_t>(k) * static_cast<uint64_t>(n - k + 1) / static_cast<uint64_t>(k);
      count += choose;
    }
    return std::min(1.0, std::ldexp(static_cast<double>(count), static_cast<int>(1 - n)));
  }
  double sum = 0;
  const double logHalfN = static_cast<double>(n) * std::log(0.5);
  for (int64_t k = 0; k <= low; ++k) {
    const double logChoose = std::lgamma(static_cast<double>(n) + 1) - std::lgamma(static_cast<double>(k) + 1) -
                             std::lgamma(static_cast<double>(n - k) + 1);
    sum += std::exp(logChoose + logHalfN);
  }
  return std::min(1.0, 2 * sum);
}

}  // namespace veltrane::runs
