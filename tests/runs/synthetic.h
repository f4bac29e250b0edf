#pragma once
// Strike series whose truth is set: counts in grains of 200 cycles over a window of wrap periods of
// 4,000 cycles (100 of them unless told), about 100 strikes per 1,000 cycles, stationary or falling
// linearly, drawn from a seeded generator (libstdc++'s distributions, so the same draws on every run).
//
//   independent   each grain's count overdispersed: a gamma mixture of Poisson counts with variance
//                 four times the mean
//   ar1           the rate in steps of 1,000 cycles follows an AR(1) process, phi = 0.7, with a
//                 standard deviation of 20 % of the mean (the correlation of neighbouring 1,000-cycle
//                 blocks in real runs); Poisson counts about it
//   periodic      the rate swings by +-50 % over each wrap period, from a phase drawn anew; Poisson
//                 counts about it
//
// `fall` multiplies the rate by (1 - fall x t / window): 0.3 is a linear fall of 30 % over the window.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace veltrane::testing {

enum class Kind { Independent, Ar1, Periodic };

struct SyntheticWindow {
  static constexpr int64_t kGrain = 200, kPeriod = 4000, kPeriods = 100;
  static constexpr double kRate = 0.1;  // strikes per cycle
};

// Strikes per grain over `periods` wrap periods.
inline std::vector<int64_t> SyntheticGrains(Kind kind, double fall, uint64_t seed,
                                            int64_t periods = SyntheticWindow::kPeriods) {
  using W = SyntheticWindow;
  const int64_t cycles = W::kPeriod * periods;
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform(0, 2 * std::numbers::pi);
  const int64_t grains = cycles / W::kGrain;
  std::vector<double> level(static_cast<std::size_t>(grains), 1.0);
  if (kind == Kind::Ar1) {
    constexpr double kPhi = 0.7, kSd = 0.2;
    constexpr int64_t kStep = 1000 / W::kGrain;
    double x = kSd * normal(rng);
    for (int64_t g = 0; g < grains; ++g) {
      if (g > 0 && g % kStep == 0) x = kPhi * x + kSd * std::sqrt(1 - kPhi * kPhi) * normal(rng);
      level[static_cast<std::size_t>(g)] = std::max(0.0, 1 + x);
    }
  } else if (kind == Kind::Periodic) {
    const double phase = uniform(rng);
    for (int64_t g = 0; g < grains; ++g) {
      const double t = (static_cast<double>(g) + 0.5) * W::kGrain;
      level[static_cast<std::size_t>(g)] = 1 + 0.5 * std::sin(2 * std::numbers::pi * t / W::kPeriod + phase);
    }
  }
  std::vector<int64_t> counts(static_cast<std::size_t>(grains));
  for (int64_t g = 0; g < grains; ++g) {
    const double t = (static_cast<double>(g) + 0.5) * W::kGrain;
    double mean = W::kRate * W::kGrain * level[static_cast<std::size_t>(g)] * (1 - fall * t / static_cast<double>(cycles));
    if (kind == Kind::Independent) {
      constexpr double kVarianceOverMean = 4;
      std::gamma_distribution<double> gamma(mean / (kVarianceOverMean - 1), kVarianceOverMean - 1);
      mean = gamma(rng);
    }
    std::poisson_distribution<int64_t> poisson(std::max(mean, 1e-12));
    counts[static_cast<std::size_t>(g)] = poisson(rng);
  }
  return counts;
}

// The grains summed into whole batches of `grainsPerBatch`.
inline std::vector<int64_t> Batched(const std::vector<int64_t>& grains, std::size_t grainsPerBatch) {
  std::vector<int64_t> out(grains.size() / grainsPerBatch, 0);
  for (std::size_t i = 0; i < out.size() * grainsPerBatch; ++i) out[i / grainsPerBatch] += grains[i];
  return out;
}

}  // namespace veltrane::testing
