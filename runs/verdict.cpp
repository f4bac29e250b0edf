#include "runs/verdict.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "runs/distributions.h"
#include "runs/statistics.h"

namespace veltrane::runs {
namespace {

constexpr int kCourseDegree = 5;  // the smooth course the noise is measured about
constexpr int kTestedDegree = 3;  // the course the F test asks about
constexpr int kCourseTerms = kCourseDegree + 1;

// Polynomials of degree 0 to 5 over k equally spaced points, orthonormal over them (Gram-Schmidt twice
// over, which keeps them orthogonal to the last bits at a few thousand points).
class Course {
 public:
  explicit Course(std::size_t k) : k_(k) {
    for (int d = 0; d < kCourseTerms; ++d) {
      std::vector<double>& q = q_[static_cast<std::size_t>(d)];
      q.resize(k);
      for (std::size_t i = 0; i < k; ++i) {
        const double x = k > 1 ? 2.0 * static_cast<double>(i) / static_cast<double>(k - 1) - 1.0 : 0.0;
        q[i] = std::pow(x, d);
      }
      for (int pass = 0; pass < 2; ++pass) {
        for (int e = 0; e < d; ++e) {
          const std::vector<double>& p = q_[static_cast<std::size_t>(e)];
          const double c = Dot(q, p);
          for (std::size_t i = 0; i < k; ++i) q[i] -= c * p[i];
        }
      }
      const double norm = std::sqrt(Dot(q, q));
      for (double& v : q) v /= norm;
    }
  }
  // The coefficients of y on the polynomials, and y less its course.
  std::array<double, kCourseTerms> Fit(const std::vector<double>& y, std::vector<double>& residual) const {
    std::array<double, kCourseTerms> c{};
    residual = y;
    for (std::size_t d = 0; d < kCourseTerms; ++d) {
      c[d] = Dot(residual, q_[d]);  // against what is left: the same in exact arithmetic, closer in doubles
      for (std::size_t i = 0; i < k_; ++i) residual[i] -= c[d] * q_[d][i];
    }
    return c;
  }

  static double Dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
  }

 private:
  std::size_t k_;
  std::array<std::vector<double>, kCourseTerms> q_;
};

// The noise of a series about its smooth course.
struct Noise {
  std::array<double, kCourseTerms> coefficients{};
  double variance = 0;      // s^2: the residuals' sum of squares over (k - 6)
  double tau = 1;           // integrated autocorrelation time, in batches; infinite when it outgrows them
  int64_t lags = 0;         // the autocorrelations summed
  double degrees = 0;       // of the error s^2 tau
};

Noise NoiseOf(const std::vector<double>& y, const Course& course) {
  Noise n;
  const std::size_t k = y.size();
  std::vector<double> e;
  n.coefficients = course.Fit(y, e);
  double squares = Course::Dot(e, e);
  const double kd = static_cast<double>(k);
  // What a course leaves of a series that is all course is rounding, some 1e-16 of it at most.
  if (squares <= 1e-24 * Course::Dot(y, y)) squares = 0;
  n.variance = squares / static_cast<double>(k - kCourseTerms);
  if (squares == 0) {  // no noise at all: the tests decide on the course alone
    n.degrees = kd - (kTestedDegree + 1);
    return n;
  }
  auto rho = [&](std::size_t lag) {
    double s = 0;
    for (std::size_t i = 0; i + lag < k; ++i) s += e[i] * e[i + lag];
    return s / squares;
  };
  // Geyer's initial positive sequence: the pairs rho_2m + rho_2m+1 (rho_0 = 1) while positive.
  const std::size_t most = k / 4;
  std::vector<double> kept;
  double previous = 1;  // rho_0
  for (std::size_t lag = 1; lag <= most; lag += 2) {
    const double odd = rho(lag);
    if (previous + odd <= 0) break;
    if (lag > 1) kept.push_back(previous);
    kept.push_back(odd);
    if (lag + 1 > most) break;
    previous = rho(lag + 1);
  }
  n.lags = static_cast<int64_t>(kept.size());
  // The fitted course takes a share of about (terms x tau / k) of the noise's slowest part with it, and
  // every autocorrelation of what is left falls short by about that much (-6 / k for independent
  // noise): tau = 1 + 2 sum (rho_j + 6 tau / k (1 - rho_j)), solved for tau. Without a solution the
  // noise is correlated over more of the window than it can show.
  double sum = 0, shortfall = 0;
  for (const double r : kept) {
    sum += r;
    shortfall += 1 - r;
  }
  const double rest = 1 - 2.0 * kCourseTerms * shortfall / static_cast<double>(k);
  const double tau = rest > 0 ? std::max(1.0, (1 + 2 * sum) / rest) : std::numeric_limits<double>::infinity();
  n.tau = tau;
  n.degrees = std::min(kd / tau - (kTestedDegree + 1), kd / (4.0 * static_cast<double>(n.lags) + 2.0));
  return n;
}

}  // namespace

int64_t WrapPeriod(double diameter, double step) {
  if (!(step > 0) || !std::isfinite(diameter)) return 1;
  const double farLimit = 10.0 - diameter / 2 - step;  // in the engine's order of operations
  double x = 0.0 + diameter;
  int64_t cycles = 0;
  while (!(farLimit < x) && cycles < std::numeric_limits<int32_t>::max()) {
    x = x + step;
    ++cycles;
  }
  return std::max<int64_t>(1, cycles);
}

WrapBatches::WrapBatches(int64_t period, std::size_t most)
    : batchCycles_(std::max<int64_t>(1, period)), most_(std::max<std::size_t>(2, most - most % 2)) {
  full_.reserve(most_);
}

void WrapBatches::Add(int64_t strikes) {
  current_ += strikes;
  if (++cyclesInCurrent_ < batchCycles_) return;
  full_.push_back(current_);
  current_ = 0;
  cyclesInCurrent_ = 0;
  if (full_.size() < most_) return;
  // Full: pairs become batches twice as long, and the one under way goes on to that length.
  for (std::size_t i = 0; i < most_ / 2; ++i) full_[i] = full_[2 * i] + full_[2 * i + 1];
  full_.resize(most_ / 2);
  batchCycles_ *= 2;
}

RunVerdict JudgeRun(std::span<const int64_t> strikes, int64_t batchCycles) {
  RunVerdict v;
  v.batchCycles = batchCycles;
  v.batches = static_cast<int64_t>(strikes.size());
  int64_t total = 0;
  for (const int64_t s : strikes) total += s;
  if (v.batches < kLeastWrapBatches) {
    v.tooShort = "fewer than 32 wrap periods";
    return v;
  }
  if (total < kLeastStrikes) {
    v.tooShort = "fewer than 100 strikes";
    return v;
  }
  const std::size_t k = strikes.size();
  const Course course(k);
  std::vector<double> y(k), rate(k);
  for (std::size_t i = 0; i < k; ++i) {
    y[i] = std::log(static_cast<double>(strikes[i]) + 0.5);
    rate[i] = static_cast<double>(strikes[i]) * 1000.0 / static_cast<double>(batchCycles);
  }
  const Noise noise = NoiseOf(y, course);
  v.autocorrelationTime = noise.tau;
  if (!(static_cast<double>(k) / noise.tau >= kLeastIndependentBatches) || !(noise.degrees >= 1)) {
    v.tooShort = "its batches are correlated over too much of it";
    return v;
  }
  const double error = noise.variance * noise.tau;  // of each coefficient
  const double slope = noise.coefficients[1], curved = noise.coefficients[2], cubic = noise.coefficients[3];
  double pSlope = 1, pCourse = 1;
  if (error > 0) {
    pSlope = StudentTTwoSided(slope / std::sqrt(error), noise.degrees);
    pCourse = FisherFUpper((slope * slope + curved * curved + cubic * cubic) / kTestedDegree / error, kTestedDegree,
                           noise.degrees);
  } else if (slope * slope + curved * curved + cubic * cubic > 1e-24 * noise.coefficients[0] * noise.coefficients[0]) {
    pSlope = pCourse = 0;  // a course without noise about it
  }
  v.pValue = std::min(1.0, 2 * std::min(pSlope, pCourse));
  v.verdict = *v.pValue < kDriftLevel ? Verdict::Drift : Verdict::NoDrift;
  // The linear polynomial is (i - mean) / sqrt(k (k^2 - 1) / 12): its coefficient over that norm is the
  // slope per batch, and k batches span the window.
  const double kd = static_cast<double>(k), norm = std::sqrt(kd * (kd * kd - 1) / 12);
  const double half = StudentTUpperQuantile(0.025, noise.degrees) * std::sqrt(error);
  v.change = std::expm1(slope / norm * kd);
  v.changeLow = std::expm1((slope - half) / norm * kd);
  v.changeHigh = std::expm1((slope + half) / norm * kd);
  if (v.verdict == Verdict::NoDrift) {
    const Noise asRates = NoiseOf(rate, course);
    const Spread spread = Summarize(rate);
    if (spread.sd && std::isfinite(asRates.tau)) v.per1000Se = *spread.sd * std::sqrt(asRates.tau / kd);
  }
  return v;
}

SeedsVerdict JudgeSeeds(std::span<const double> first, std::span<const double> second) {
  SeedsVerdict v;
  const std::size_t n = std::min(first.size(), second.size());
  v.pairs = static_cast<int64_t>(n);
  std::vector<double> d(n), before(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    d[i] = second[i] - first[i];
    if (d[i] < 0) ++v.fell;
    if (d[i] > 0) ++v.rose;
  }
  if (n < 2) return v;
  const Spread change = Summarize(d);
  v.change = change.mean;
  v.changeLow = change.low;
  v.changeHigh = change.high;
  if (*change.se > 0) {
    v.pValue = StudentTTwoSided(change.mean / *change.se, static_cast<double>(n - 1));
  } else {
    v.pValue = change.mean == 0 ? 1.0 : 0.0;  // every seed changed by the same amount
  }
  v.signPValue = SignTestTwoSided(std::min(v.fell, v.rose), std::max(v.fell, v.rose));
  const double base = Summarize(before).mean;
  if (base > 0) {
    v.relativeChange = change.mean / base;
    v.relativeLow = *change.low / base;
    v.relativeHigh = *change.high / base;
  }
  v.verdict = *v.pValue < kDriftLevel ? Verdict::Drift : Verdict::NoDrift;
  return v;
}

}  // namespace veltrane::runs
