#pragma once
// Whether a run's strike rate drifted over its measured window, and whether it drifted over the seeds
// of one combination.
//
// One run. The strikes of the window are counted in batches of one wrap period: the cycles a free
// granule takes from one wrap along x to the next (about (10 - 1.5 Diameter - Step) / Step). The field
// comes round, and the flux column rises through the world, once in that time, so shorter blocks see
// one part of that round and longer ones that are not whole periods beat with it; whole periods do not.
// The batches are still correlated (a flux granule that travels along with a free granule strikes it
// once every period, for many periods), so the test's error allows for their autocorrelation:
//
//   y_i       the logarithm of batch i's strikes (+ 0.5), so that a rate falling tenfold and one
//             falling by a tenth weigh alike
//   noise     y about its smooth course (a polynomial of degree 5 in time): its variance s^2 and its
//             integrated autocorrelation time tau = 1 + 2 sum rho_j, the autocorrelations summed while
//             consecutive pairs of them stay positive (Geyer's initial positive sequence), each lifted
//             by the share of the noise that the fitted course took with it (6 tau / batches of what
//             it left)
//   tests     the slope of y (Student's t) and its course to degree 3 (Fisher's F), each with the
//             error s^2 tau and min(batches / tau - 4, batches / (4 lags + 2)) degrees of freedom
//             (the second the spread of an estimate of tau from that many lags); each at 2.5 %
//   p-value   the smaller of the two p-values, doubled (at most 1): drift when it is below 0.05
//
// Too short to tell: fewer than 32 whole wrap periods in the window, fewer than 100 strikes in them,
// or fewer than 8 batches' worth of independent information (batches / tau). A drifting window says
// how far (the fitted change over the window, with its 95 % interval) and the rate's batch-means error
// is given only where no drift was detected: under a drift the batches are not draws of one rate.
//
// Over seeds. For the runs of one combination, the second half's rate against the first half's, paired
// by seed: the mean change, its 95 % interval and the paired t test's p-value (drift when below 0.05),
// beside the sign test's p-value.
//
// The false alarms and the power of both, on series whose truth is known, are measured by
// tests/runs/verdict_test.cpp and stated in the README.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/time_blocks.h"

namespace veltrane::runs {

// The cycles a free granule takes from one wrap along x to the next: it is put at X = Diameter and
// moves one Step a cycle until it passes 10 - Diameter / 2 - Step, counted in the engine's own
// additions. At least 1.
int64_t WrapPeriod(double diameter, double step);

inline constexpr std::size_t kMostWrapBatches = 4096;  // a longer window doubles its batches' length

// A window's strikes in consecutive batches of one wrap period, or of a power of two of them once
// more than kMostWrapBatches would be needed. Made once per run: adding a cycle allocates nothing.
class WrapBatches {
 public:
  explicit WrapBatches(int64_t period, std::size_t most = kMostWrapBatches);
  void Add(int64_t strikes);  // one cycle's
  int64_t BatchCycles() const { return batchCycles_; }
  const std::vector<int64_t>& Strikes() const { return full_; }  // each whole batch's, in order

 private:
  int64_t batchCycles_;
  std::size_t most_;
  std::vector<int64_t> full_;
  int64_t current_ = 0, cyclesInCurrent_ = 0;
};

inline constexpr int64_t kLeastWrapBatches = 32;
inline constexpr int64_t kLeastStrikes = 100;
inline constexpr double kLeastIndependentBatches = 8;
inline constexpr double kDriftLevel = 0.05;

// What the test says of one run's window.
struct RunVerdict {
  Verdict verdict = Verdict::TooShort;
  const char* tooShort = nullptr;  // why it could not tell, in words ("fewer than 32 wrap periods")
  int64_t batchCycles = 0;         // the batches' length
  int64_t batches = 0;             // whole batches in the window
  std::optional<double> autocorrelationTime;  // tau, in batches
  std::optional<double> pValue;
  // The trend fitted to y, as the rate's change from the window's start to its end: exp(slope x batches)
  // - 1, with its 95 % interval.
  std::optional<double> change, changeLow, changeHigh;
  // The batch-means error of strikes per 1,000 cycles: the batches' standard deviation x sqrt(tau' /
  // batches), tau' their autocorrelation time as rates; only where no drift was detected.
  std::optional<double> per1000Se;
};

// `strikes` of consecutive batches of `batchCycles` cycles each.
RunVerdict JudgeRun(std::span<const int64_t> strikes, int64_t batchCycles);
inline RunVerdict JudgeRun(const WrapBatches& b) { return JudgeRun(b.Strikes(), b.BatchCycles()); }

// What the seeds of one combination say: each run's first-half and second-half rate, in pairs.
struct SeedsVerdict {
  Verdict verdict = Verdict::TooShort;  // too short with fewer than two pairs
  int64_t pairs = 0;
  int64_t fell = 0, rose = 0;             // runs whose second half was lower, higher
  std::optional<double> change, changeLow, changeHigh;  // mean of second - first, its 95 % interval
  std::optional<double> relativeChange, relativeLow, relativeHigh;  // the same over the mean first half
  std::optional<double> pValue;           // paired t, two-sided
  std::optional<double> signPValue;       // sign test, two-sided
};

SeedsVerdict JudgeSeeds(std::span<const double> first, std::span<const double> second);

}  // namespace veltrane::runs
