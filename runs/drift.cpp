/*
 * Turns a run's strike counts into a drift summary, and the flux granules' angles into one mean
 * heading. DriftOf takes its statistics from JudgeRun and adds rates per flux granule and per half
 * of the run; what cannot be computed stays unset.
 */
#include "runs/drift.h"

#include <cmath>

namespace veltrane::runs {

Drift DriftOf(const WrapBatches& batches, const Halves& halves, int64_t blockCycles, int32_t flux,
              std::optional<int64_t> repeatStrikes) {
  Drift d;
  d.blockCycles = blockCycles;
  d.repeatStrikes = repeatStrikes;
  const RunVerdict v = JudgeRun(batches);
  d.batchCycles = v.batchCycles;
  d.batches = v.batches;
  d.verdict = v.verdict;
  d.tooShort = v.tooShort;
  d.pValue = v.pValue;
  d.autocorrelationTime = v.autocorrelationTime;
  d.trend = v.change;
  d.trendLow = v.changeLow;
  d.trendHigh = v.changeHigh;
  d.per1000Se = v.per1000Se;
  // strikes per flux granule per cycle = strikes per 1,000 cycles / (1000 x flux granules)
  if (v.per1000Se && flux > 0) d.perFluxSe = *v.per1000Se / (1000.0 * static_cast<double>(flux));
  // Both halves need cycles, or neither rate is set. With 2 and then 3 strikes per 1,000 cycles
  // the change is 0.5; a first half without strikes gives no change, as it would divide by zero.
  if (halves.firstCycles > 0 && halves.secondCycles > 0) {
    d.firstHalf = static_cast<double>(halves.firstStrikes) * 1000.0 / static_cast<double>(halves.firstCycles);
    d.secondHalf = static_cast<double>(halves.secondStrikes) * 1000.0 / static_cast<double>(halves.secondCycles);
    if (*d.firstHalf > 0) d.change = (*d.secondHalf - *d.firstHalf) / *d.firstHalf;
  }
  return d;
}

std::optional<double> FluxHeading(const ParticleTable& p, int32_t total) {
  constexpr double kPi = 3.141592653589793, kTwoPi = 6.283185307179586;
  double sum = 0;
  int64_t n = 0;
  // Slots count from 1 up to and including total.
  for (std::size_t s = 1; s <= static_cast<std::size_t>(total); ++s) {
    if (p.IsFlux[s] == 0) continue;
    double a = std::remainder(p.Angle[s], kTwoPi);  // exact: in [-pi, pi]
    if (a <= -kPi) a += kTwoPi;
    // Taking the size stops left and right turns cancelling: an angle of 6.0 wraps to about -0.283
    // and adds 0.283.
    sum += std::fabs(a);
    ++n;
  }
  if (n == 0) return std::nullopt;
  return sum / static_cast<double>(n);
}

}  // namespace veltrane::runs
