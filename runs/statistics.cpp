#include "runs/statistics.h"

#include <algorithm>
#include <cmath>

#include "runs/distributions.h"

namespace veltrane::runs {

double StudentT975(int64_t degrees) { return StudentTUpperQuantile(0.025, static_cast<double>(degrees)); }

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
