#pragma once
// Statistics over the seeds of one combination: the mean, the sample standard deviation, the standard
// error and the 95 % confidence interval of the mean (Student's t with n - 1 degrees of freedom).
// With one value there is no spread: the spread's fields are empty, never 0. Any finite values are
// taken, without overflow; a spread that no double holds (values near the largest double) is empty.

#include <cstdint>
#include <optional>
#include <vector>

namespace veltrane::runs {

struct Spread {
  int64_t n = 0;
  double mean = 0, least = 0, most = 0;
  std::optional<double> sd, se, low, high;  // from two values on
};

Spread Summarize(const std::vector<double>& values);

// The t value that leaves 2.5 % above it for `degrees` degrees of freedom (12.706… for 1, 1.95996… for
// very many): the half-width of a 95 % interval in standard errors.
double StudentT975(int64_t degrees);

}  // namespace veltrane::runs
