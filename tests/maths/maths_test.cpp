// The engine's sine, cosine and arc tangent against MPFR: the same double as MPFR's correctly rounded
// result, bit for bit, on a million arguments per function in the engine's ranges and over every
// magnitude, on special values, on arguments near multiples of pi/2 and near the functions' thresholds,
// and on the hardest arguments met (those whose value lies nearest a rounding boundary); the accurate
// path alone on all of these; the fast path's error within the bound its rounding test assumes.

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "veltrane/maths.h"
#include "veltrane/maths_paths.h"

namespace veltrane {
namespace {

enum class Function { Sin, Cos, Atan };
const Function kFunctions[] = {Function::Sin, Function::Cos, Function::Atan};
const char* Name(Function f) { return f == Function::Sin ? "Sin" : f == Function::Cos ? "Cos" : "Atan"; }

double Engine(Function f, double x) { return f == Function::Sin ? Sin(x) : f == Function::Cos ? Cos(x) : Atan(x); }
double Accurate(Function f, double x) {
  return f == Function::Sin ? maths::SinAccurate(x) : f == Function::Cos ? maths::CosAccurate(x) : maths::AtanAccurate(x);
}
maths::FastValue Quick(Function f, double x) {
  return f == Function::Sin ? maths::SinQuick(x) : f == Function::Cos ? maths::CosQuick(x) : maths::AtanQuick(x);
}
maths::FastValue Fast(Function f, double x) {
  return f == Function::Sin ? maths::SinFast(x) : f == Function::Cos ? maths::CosFast(x) : maths::AtanFastValue(x);
}

// The exact value to 400 bits (MPFR), and its nearest double.
class Exact {
 public:
  Exact() { mpfr_init2(v_, 400); }
  ~Exact() { mpfr_clear(v_); }
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;
  void Of(Function f, double x) {
    mpfr_set_d(v_, x, MPFR_RNDN);
    if (f == Function::Sin) mpfr_sin(v_, v_, MPFR_RNDN);
    if (f == Function::Cos) mpfr_cos(v_, v_, MPFR_RNDN);
    if (f == Function::Atan) mpfr_atan(v_, v_, MPFR_RNDN);
  }
  double Rounded() const { return mpfr_get_d(v_, MPFR_RNDN); }
  // How near the value lies to the midpoint between two doubles, in units of the last place: 0 is a
  // midpoint, 0.5 a double.
  double FromMidpoint() const {
    if (mpfr_zero_p(v_) || !mpfr_number_p(v_)) return 0.5;
    mpfr_t t;
    mpfr_init2(t, 400);
    mpfr_abs(t, v_, MPFR_RNDN);
    const long exponent = mpfr_get_exp(t);  // |v| in [2^(e-1), 2^e)
    mpfr_mul_2si(t, t, 53 - exponent, MPFR_RNDN);
    mpfr_frac(t, t, MPFR_RNDN);
    const double f = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    return std::fabs(f - 0.5);
  }
  // |(hi + lo) - v| / |v|.
  double RelativeError(double hi, double lo) const {
    mpfr_t a;
    mpfr_init2(a, 400);
    mpfr_set_d(a, hi, MPFR_RNDN);
    mpfr_add_d(a, a, lo, MPFR_RNDN);
    mpfr_sub(a, a, v_, MPFR_RNDN);
    mpfr_div(a, a, v_, MPFR_RNDN);
    const double e = std::fabs(mpfr_get_d(a, MPFR_RNDN));
    mpfr_clear(a);
    return e;
  }

 private:
  mpfr_t v_;
};

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b)); }

std::string Shown(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", x);
  return buf;
}

// Each argument through the function and its accurate path, against MPFR; failures are counted and the
// first few shown.
struct Checker {
  Exact exact;
  int failures = 0;
  void Check(Function f, double x, bool accurateToo = true) {
    exact.Of(f, x);
    const double want = exact.Rounded();
    const double got = Engine(f, x);
    if (!SameBits(got, want) && ++failures <= 10) {
      ADD_FAILURE() << Name(f) << "(" << Shown(x) << ") = " << Shown(got) << ", MPFR: " << Shown(want);
    }
    if (f != Function::Atan) {
      double sine = 0, cosine = 0;
      SinCos(x, &sine, &cosine);
      const double both = f == Function::Sin ? sine : cosine;
      if (!SameBits(both, want) && ++failures <= 10) {
        ADD_FAILURE() << "SinCos, " << Name(f) << "(" << Shown(x) << ") = " << Shown(both) << ", MPFR: " << Shown(want);
      }
    }
    if (accurateToo) {
      const double accurate = Accurate(f, x);
      if (!SameBits(accurate, want) && ++failures <= 10) {
        ADD_FAILURE() << "accurate path: " << Name(f) << "(" << Shown(x) << ") = " << Shown(accurate) << ", MPFR: " << Shown(want);
      }
    }
  }
};

// Special values: the signs of zero, subnormals, infinities, NaN, the largest and smallest doubles.
TEST(Maths, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double x, sin, cos, atan;
  } cases[] = {
      {0.0, 0.0, 1.0, 0.0},
      {-0.0, -0.0, 1.0, -0.0},
      {DBL_TRUE_MIN, DBL_TRUE_MIN, 1.0, DBL_TRUE_MIN},
      {-DBL_TRUE_MIN, -DBL_TRUE_MIN, 1.0, -DBL_TRUE_MIN},
      {DBL_MIN, DBL_MIN, 1.0, DBL_MIN},
      {inf, nan, nan, 0x1.921fb54442d18p+0},
      {-inf, nan, nan, -0x1.921fb54442d18p+0},
      {nan, nan, nan, nan},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(SameBits(Sin(c.x), c.sin)) << Shown(c.x) << ": " << Shown(Sin(c.x));
    EXPECT_TRUE(SameBits(Cos(c.x), c.cos)) << Shown(c.x) << ": " << Shown(Cos(c.x));
    EXPECT_TRUE(SameBits(Atan(c.x), c.atan)) << Shown(c.x) << ": " << Shown(Atan(c.x));
  }
  Checker checker;
  for (const double x : {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0), DBL_MIN, 0x1p-1022 * 3, 1.0, -1.0}) {
    for (const Function f : kFunctions) checker.Check(f, x);
  }
}

// The edges of each path: the thresholds below which a function is its argument (or 1), the largest
// argument of the fast reductions, and the neighbours of each.
TEST(Maths, ArgumentsAtTheThresholds) {
  Checker checker;
  for (const double edge : {0x1p-27, 0x1p-26, 0x1p20, 0x1p60, 1.0, 0.5, 0x1.921fb54442d18p-1, 0x1.921fb54442d18p+0}) {
    double x = edge;
    for (int k = 0; k < 4; ++k) x = std::nextafter(x, 0.0);
    for (int k = 0; k < 9; ++k, x = std::nextafter(x, 2 * edge)) {
      for (const Function f : kFunctions) {
        checker.Check(f, x);
        checker.Check(f, -x);
      }
    }
  }
}

// Arguments near multiples of pi/2, where the reduced argument is smallest and sine or cosine nearest
// 0: the doubles nearest k pi/2 and their neighbours, for k up to 2^20 and at powers of 2 beyond; and the
// double nearest any multiple of pi/2 of all, 6381956970095103 * 2^797 (J.-M. Muller, Elementary
// Functions, ch. 11).
TEST(Maths, ArgumentsNearMultiplesOfHalfPi) {
  Checker checker;
  mpfr_t halfPi, m;
  mpfr_inits2(400, halfPi, m, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(halfPi, MPFR_RNDN);
  mpfr_div_ui(halfPi, halfPi, 2, MPFR_RNDN);
  std::vector<double> ks;
  for (int k = 1; k <= 3000; ++k) ks.push_back(k);
  for (int e = 12; e <= 1000; e += 7) ks.push_back(std::ldexp(1.0, e) + 1);
  for (const double k : ks) {
    mpfr_mul_d(m, halfPi, k, MPFR_RNDN);
    double x = mpfr_get_d(m, MPFR_RNDN);
    if (!std::isfinite(x)) continue;
    for (int step = 0; step < 3; ++step, x = std::nextafter(x, 0.0)) {
      checker.Check(Function::Sin, x, k < 100 || step == 0);
      checker.Check(Function::Cos, x, k < 100 || step == 0);
    }
  }
  mpfr_clears(halfPi, m, static_cast<mpfr_ptr>(nullptr));
  for (const double x : {0x1.6ac5b262ca1ffp+849, -0x1.6ac5b262ca1ffp+849}) {
    checker.Check(Function::Sin, x);
    checker.Check(Function::Cos, x);
  }
  EXPECT_EQ(checker.failures, 0);
}

// A million arguments for each function: the engine's own ranges (headings a few turns either way;
// arc tangent's quotients over every magnitude) and doubles of every exponent. The accurate path is
// checked on a tenth of them and on the hardest met; the fast path's error is measured against the
// bound its rounding test assumes.
TEST(Maths, AgreesWithMpfrOnAMillionArgumentsEach) {
  constexpr int kArguments = 1'000'000;
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> heading(-8.0, 8.0), unit(0.5, 1.0);
  for (const Function f : kFunctions) {
    Checker checker;
    struct Hard {
      double fromMidpoint, x;
    };
    std::vector<Hard> hardest;
    double worstFast = 0, worstQuick = 0;
    const uint64_t accurateBefore = maths::AccuratePathCalls();
    for (int i = 0; i < kArguments; ++i) {
      double x = 0;
      switch (i % 4) {
        case 0:
        case 1:
          x = heading(random);
          break;
        case 2:  // any exponent the fast paths take, and beyond
          x = std::ldexp(unit(random), static_cast<int>(random() % 160) - 80) * ((random() & 1U) != 0 ? 1 : -1);
          break;
        default:  // any double
          x = std::bit_cast<double>(random());
          if (!std::isfinite(x)) x = heading(random);
      }
      checker.Check(f, x, i % 10 == 0);
      const double fromMidpoint = checker.exact.FromMidpoint();
      if (hardest.size() < 64 || fromMidpoint < hardest.back().fromMidpoint) {
        hardest.push_back({fromMidpoint, x});
        std::sort(hardest.begin(), hardest.end(), [](const Hard& a, const Hard& b) { return a.fromMidpoint < b.fromMidpoint; });
        if (hardest.size() > 64) hardest.pop_back();
      }
      const maths::FastValue fast = Fast(f, x);
      if (fast.hi != 0) worstFast = std::max(worstFast, checker.exact.RelativeError(fast.hi, fast.lo));
      const maths::FastValue quick = Quick(f, x);
      if (quick.hi != 0) worstQuick = std::max(worstQuick, checker.exact.RelativeError(quick.hi, quick.lo));
      if (checker.failures > 10) break;
    }
    EXPECT_EQ(checker.failures, 0) << Name(f);
    // The hardest arguments met lie within 2^-15 of a unit of a midpoint; each goes through both paths.
    EXPECT_LT(hardest.front().fromMidpoint, 0x1p-15) << Name(f);
    for (const Hard& h : hardest) checker.Check(f, h.x);
    EXPECT_EQ(checker.failures, 0) << Name(f) << ", the hardest arguments";
    // The rounding tests assume 2^-65 for the quick paths, then 2^-77 (sine, cosine) and 2^-73 (arc
    // tangent) for the closer ones; what is measured stays inside.
    EXPECT_LT(worstQuick, 0x1p-65) << Name(f) << ": 2^" << std::log2(worstQuick);
    EXPECT_LT(worstFast, f == Function::Atan ? 0x1p-75 : 0x1p-79) << Name(f) << ": 2^" << std::log2(worstFast);
    EXPECT_GT(maths::AccuratePathCalls(), accurateBefore) << Name(f) << ": the accurate path was taken";
    EXPECT_GT(worstQuick, 0.0) << Name(f) << ": the quick path was measured";
  }
}

}  // namespace
}  // namespace veltrane
