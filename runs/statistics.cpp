#include "runs/statistics.h"

#include <algorithm>
#include <cmath>

namespace veltrane::runs {
namespace {

// The continued fraction of the regularized incomplete beta function (modified Lentz).
double BetaFraction(double a, double b, double x) {
  constexpr double kTiny = 1e-300;
  double c = 1, d = 1 - (a + b) * x / (a + 1);
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1 / d;
  double h = d;
  for (int m = 1; m <= 1000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
    d = 1 + aa * d;
    c = 1 + aa / c;
    d = 1 / (std::fabs(d) < kTiny ? kTiny : d);
    c = std::fabs(c) < kTiny ? kTiny : c;
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
    d = 1 + aa * d;
    c = 1 + aa / c;
    d = 1 / (std::fabs(d) < kTiny ? kTiny : d);
    c = std::fabs(c) < kTiny ? kTiny : c;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < 1e-16) break;
  }
  return h;
}

// I_x(a, b).
double IncompleteBeta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
  return x < (a + 1) / (a + b + 2) ? front * BetaFraction(a, b, x) / a : 1 - front * BetaFraction(b, a, 1 - x) / b;
}

// P(T > t) for t >= 0 with v degrees of freedom.
double UpperTail(double t, double v) { return 0.5 * IncompleteBeta(v / 2, 0.5, v / (v + t * t)); }

}  // namespace

double StudentT975(int64_t degrees) {
  const double v = static_cast<double>(degrees);
  // The tail falls as t grows: halve the bracket until it holds 0.025 to the last bit.
  double lo = 0, hi = 1;
  while (UpperTail(hi, v) > 0.025) hi *= 2;
  for (int k = 0; k < 200 && hi - lo > 1e-15 * hi; ++k) {
    const double mid = (lo + hi) / 2;
    (UpperTail(mid, v) > 0.025 ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

Spread Summarize(const std::vector<double>& values) {
  Spread s;
  s.n = static_cast<int64_t>(values.size());
  if (values.empty()) return s;
  s.least = s.most = values.front();
  for (const double v : values) {
    s.least = std::min(s.least, v);
    s.most = std::max(s.most, v);
  }
  // The sums are taken of the values scaled by a power of two that brings the largest below 1, so that
  // neither the sum nor the squares overflow however large the values are (from about 1.3e154 their
  // squares would). Such a scaling is exact: below that size the results are the same bits as without it.
  int exponent = 0;
  std::frexp(std::max(std::fabs(s.least), std::fabs(s.most)), &exponent);
  auto scaled = [exponent](double v) { return std::ldexp(v, -exponent); };
  // Equal values have their own value as the mean, and no spread. Otherwise a second pass corrects
  // the rounding of the sum (the mean of values near each other is then right to about one unit in the
  // last place, where the sum alone may be off by several).
  double mean = scaled(s.least);
  if (s.least != s.most) {
    double sum = 0;
    for (const double v : values) sum += scaled(v);
    mean = sum / static_cast<double>(s.n);
    double residual = 0;
    for (const double v : values) residual += scaled(v) - mean;
    mean += residual / static_cast<double>(s.n);
  }
  // Within the values (the rounding of a mean of values next to the largest double may pass it).
  s.mean = s.least == s.most ? s.least : std::clamp(std::ldexp(mean, exponent), s.least, s.most);
  if (s.n < 2) return s;
  double squares = 0;
  for (const double v : values) squares += (scaled(v) - mean) * (scaled(v) - mean);
  const double sd = std::sqrt(squares / static_cast<double>(s.n - 1));
  const double se = sd / std::sqrt(static_cast<double>(s.n));
  const double half = StudentT975(s.n - 1) * se;
  // Each in the values' own size; one that no double holds (values near the largest double, of both
  // signs or far apart) is left empty rather than infinite.
  auto fits = [exponent](double v) -> std::optional<double> {
    const double back = std::ldexp(v, exponent);
    return std::isfinite(back) ? std::optional<double>(back) : std::nullopt;
  };
  s.sd = fits(sd);
  s.se = fits(se);
  s.low = fits(mean - half);
  s.high = fits(mean + half);
  if (!s.low || !s.high) s.low = s.high = std::nullopt;
  return s;
}

}  // namespace veltrane::runs
