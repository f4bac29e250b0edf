#pragma once
// The tails of the distributions the drift tests read their p-values from: Student's t, Fisher's F
// (both through the regularized incomplete beta function, for any positive degrees of freedom, whole
// or not) and the fair coin's binomial of the sign test.

#include <cstdint>

namespace veltrane::runs {

// P(T > t) for Student's t with `degrees` > 0 degrees of freedom (any t).
double StudentTUpper(double t, double degrees);
// P(|T| > |t|): the two-sided p-value of a t statistic.
inline double StudentTTwoSided(double t, double degrees) { return 2.0 * StudentTUpper(t < 0 ? -t : t, degrees); }
// The t that leaves `tail` (in (0, 0.5]) above it: 12.706... for 0.025 and 1 degree of freedom.
double StudentTUpperQuantile(double tail, double degrees);

// P(F > f) for Fisher's F with d1, d2 > 0 degrees of freedom.
double FisherFUpper(double f, double d1, double d2);

// The two-sided p-value of the sign test: of `fewer` + `more` fair tosses, a split at least as uneven
// as `fewer` against `more` (1 when they are equal; 1 without a toss).
double SignTestTwoSided(int64_t fewer, int64_t more);

}  // namespace veltrane::runs
