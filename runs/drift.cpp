/*
 * Judges from a run's blocks and its two halves whether the rate held still, and averages how far
 * the flux granules' headings lie from 0. DriftOf fills its result in stages and leaves a field
 * empty where the blocks or halves are too few for it; the verdict comes last because it needs
 * both the slope and the change between the halves.
 */
#include "runs/drift.h"

#include <cmath>

#include "runs/statistics.h"

namespace veltrane::runs {

Drift DriftOf(const std::vector<Block>& blocks, int64_t blockCycles, const Halves& halves, double tolerance) {
  Drift d;
  d.blockCycles = blockCycles;
  d.tolerance = tolerance;
  std::vector<double> x, rate, perFlux;
  for (const Block& b : blocks) {
    // A shorter last block would weigh as much as a full one though its rate rests on fewer
    // cycles, so it stays out of the fit and the errors.
    if (b.Cycles() != blockCycles || !b.per1000) continue;
    x.push_back((static_cast<double>(b.firstCycle) + static_cast<double>(b.lastCycle)) / 2.0);
    rate.push_back(*b.per1000);
    if (b.perFlux) perFlux.push_back(*b.perFlux);
  }
  d.fullBlocks = static_cast<int64_t>(x.size());
  const std::size_t k = x.size();
  if (k >= 2) {
    d.per1000Se = Summarize(rate).se;
    if (perFlux.size() == k) d.perFluxSe = Summarize(perFlux).se;
  }
  if (k >= 3) {
    const double mx = Summarize(x).mean, my = Summarize(rate).mean;
    double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < k; ++i) {
      sxx += (x[i] - mx) * (x[i] - mx);
      sxy += (x[i] - mx) * (rate[i] - my);
    }
    const double b = sxy / sxx;
    double residuals = 0;
    for (std::size_t i = 0; i < k; ++i) {
      const double r = rate[i] - my - b * (x[i] - mx);
      residuals += r * r;
    }
    const double se = std::sqrt(residuals / static_cast<double>(k - 2) / sxx);
    const double half = StudentT975(static_cast<int64_t>(k) - 2) * se;
    // b is the change of the rate per cycle, so 0.002 becomes 2 per 1,000 cycles.
    d.slope = b * 1000.0;
    d.slopeLow = (b - half) * 1000.0;
    d.slopeHigh = (b + half) * 1000.0;
  }
  if (halves.firstCycles > 0 && halves.secondCycles > 0) {
    d.firstHalf = static_cast<double>(halves.firstStrikes) * 1000.0 / static_cast<double>(halves.firstCycles);
    d.secondHalf = static_cast<double>(halves.secondStrikes) * 1000.0 / static_cast<double>(halves.secondCycles);
    if (*d.firstHalf > 0) d.change = (*d.secondHalf - *d.firstHalf) / *d.firstHalf;
  }
  if (d.slope && d.change) {
    // A slope alone is not enough: an interval of 0.1 to 0.5 with a change of 0.03 under a
    // tolerance of 0.05 still counts as settled.
    const bool slopeIsNotZero = *d.slopeLow > 0 || *d.slopeHigh < 0;
    d.settled = !(slopeIsNotZero && std::fabs(*d.change) > tolerance);
  }
  return d;
}

std::optional<double> FluxHeading(const ParticleTable& p, int32_t total) {
  constexpr double kPi = 3.141592653589793, kTwoPi = 6.283185307179586;
  double sum = 0;
  int64_t n = 0;
  for (std::size_t s = 1; s <= static_cast<std::size_t>(total); ++s) {
    if (p.IsFlux[s] == 0) continue;
    // A heading of 3 pi / 2 comes back as -pi / 2 and so adds pi / 2 to the sum.
    double a = std::remainder(p.Angle[s], kTwoPi);  // exact: in [-pi, pi]
    if (a <= -kPi) a += kTwoPi;
    sum += std::fabs(a);
    ++n;
  }
  if (n == 0) return std::nullopt;
  return sum / static_cast<double>(n);
}

}  // namespace veltrane::runs
