// Correctly rounded sine, cosine and arc tangent of a double, in IEEE double arithmetic and integer
// arithmetic only, the same bits on every processor and in WebAssembly.
//
// Each function follows Ziv's strategy (A. Ziv, "Fast evaluation of elementary mathematical functions
// with correctly rounded last bit", ACM TOMS 17(3), 1991), as CRlibm and CORE-MATH do: a fast path
// computes the result as a double-double with a known bound on its relative error, and returns the
// double nearest it when every value within that bound rounds to the same double (the rounding test of
// F. de Dinechin, C. Lauter and J.-M. Muller, "Fast and correctly rounded logarithms in double
// precision", RAIRO-ITA 41, 2007); where it cannot decide, an accurate path computes the value to about
// 400 bits in fixed-point integer arithmetic and rounds that. No case is known where 400 bits do not
// decide: the hardest arguments of these functions need fewer than 160 (V. Lefèvre and J.-M. Muller,
// "Worst cases for correct rounding of the elementary functions in double precision", ARITH-15, 2001).
//
// - Sine and cosine reduce the argument by multiples of pi/2: on the fast path, for |x| <= 2^20, by
//   Cody and Waite's method with pi/2 in four parts (W. J. Cody and W. Waite, Software Manual for the
//   Elementary Functions, 1980), k * part exact for the first three; on the accurate path, for any x,
//   by Payne and Hanek's method with 2/pi to 2,048 bits (M. H. Payne and R. N. Hanek, "Radian
//   reduction for trigonometric functions", SIGNUM Newsletter 18(1), 1983; J.-M. Muller, Elementary
//   Functions, 3rd ed., 2016, ch. 11). The reduced argument |r| <= pi/4 then goes through the Taylor
//   series, the leading terms in double-double.
// - Arc tangent takes 1/x for |x| > 1 (atan x = pi/2 - atan(1/x)), then t = c + d with c = j/64 and
//   atan t = atan c + atan((t - c) / (1 + t c)), atan(j/64) from a table (Muller, ch. 6; the
//   tabulated-value method of S. Gal); the accurate path refines the fast result by Newton's method on
//   x cos y - sin y = 0, with sine and cosine from their series in fixed point.
//
// The constants (pi/2, 2/pi, atan(j/64), 1/n!) are MPFR's at 2,000 bits, rounded once: see
// maths_tables.h and the program that made it. The tests compare all three functions with MPFR.

#include "veltrane/maths.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>

#include "maths_double_double.h"
#include "maths_fixed.h"
#include "maths_tables.h"
#include "veltrane/maths_paths.h"

namespace veltrane {
namespace maths {
namespace {

std::atomic<uint64_t> accurateCalls{0};

// The double nearest y.hi + y.lo when every value within |y.hi| * bound of it rounds to that double;
// nothing otherwise. `bound` is twice the proven bound on the relative error, which also covers the
// rounding of y.lo +- err (a few units of 2^-106 |y.hi|).
std::optional<double> Rounded(DoubleDouble y, double bound) {
  const double err = std::fabs(y.hi) * bound;
  const double up = y.hi + (y.lo + err), down = y.hi + (y.lo - err);
  if (up == down) return up;
  return std::nullopt;
}

// Relative error bounds of the paths (see each), doubled for the test: a quick one first, then a
// closer one, then the accurate path.
constexpr double kQuickBound = 0x1p-64;
constexpr double kSinCosBound = 0x1p-76;
constexpr double kAtanBound = 0x1p-72;

// Nearest integer to v, |v| < 2^51, by the rounding of an addition (not by the C library).
double NearestInteger(double v) {
  constexpr double kShift = 0x1.8p52;
  return v >= 0 ? (v + kShift) - kShift : (v - kShift) + kShift;
}

// ---- Fast path: sine and cosine ----

struct Reduction {
  DoubleDouble r;  // x - k pi/2, |r| <= pi/4 (and a little)
  int quadrant;    // k mod 4
};

// x = k pi/2 + r for |x| <= 2^20. With pi/2 = P1 + P2 + P3 + P4 (P1 to P3 of 33 bits or fewer), x - k P1
// is exact (Sterbenz: k P1 lies within a factor 2 of x), k P2 and k P3 are exact, k P4 is an exact
// double (its rounding below 2^-136); the remainder |pi/2 - (P1 + ... + P4)| < 2^-157 adds |k| 2^-157 < 2^-137 to r, and
// the additions about 2^-104 |r|. A result with |r| < 2^-60 is left to the accurate path, so that r is
// right to 2^-77 of itself (the headings' pi/2, whose r is 2^-54, stays on the fast path).
std::optional<Reduction> ReduceFast(double x) {
  const double k = NearestInteger(x * kTwoOverPi);
  const double t1 = x - k * kHalfPiParts[0];
  DoubleDouble r = TwoSum(t1, -(k * kHalfPiParts[1]));
  r = Add(r, -(k * kHalfPiParts[2]));
  r = Add(r, -(k * kHalfPiParts[3]));  // |k P4| < 2^-83: its rounding, below 2^-136, is lost
  if (std::fabs(r.hi) < 0x1p-60) return std::nullopt;
  return Reduction{r, static_cast<int>(static_cast<int64_t>(k) & 3)};
}

// The Taylor coefficients from the sixth on, as doubles; the first five are double-doubles.
constexpr double kSinTail[] = {1.0 / 6227020800.0,          -1.0 / 1307674368000.0,  1.0 / 355687428096000.0,
                               -1.0 / 121645100408832000.0, 1.0 / 51090942171709440000.0, -1.0 / 25852016738884976640000.0};
constexpr double kCosTail[] = {1.0 / 479001600.0,            -1.0 / 87178291200.0,     1.0 / 20922789888000.0,
                               -1.0 / 6402373705728000.0,    1.0 / 2432902008176640000.0, -1.0 / 1124000727777607680000.0};

// sum of tail[n] z^n in double, by Horner.
template <std::size_t N>
double Tail(const double (&tail)[N], double z) {
  double v = tail[N - 1];
  for (std::size_t n = N - 1; n-- > 0;) v = tail[n] + z * v;
  return v;
}

// sin r = r + r z (-1/3! + z (1/5! + z (-1/7! + z (1/9! + z (-1/11! + z T(z)))))), z = r^2, |r| <=
// pi/4 + 2^-40: the terms from r^25 on are below 2^-80 r; T (from 1/13!, in double, with z's high part)
// weighs at most z^6/13! < 2^-37 of r, so its rounding adds less than 2^-86 r; the double-double steps
// about 2^-100 each.
DoubleDouble SinOfReduced(DoubleDouble r) {
  const DoubleDouble z = Mul(r, r);
  DoubleDouble u = Mul(z, Tail(kSinTail, z.hi));
  u = Add(Negate(kInv11Factorial), u);
  u = Add(kInv9Factorial, Mul(z, u));
  u = Add(Negate(kInv7Factorial), Mul(z, u));
  u = Add(kInv5Factorial, Mul(z, u));
  u = Add(Negate(kInv3Factorial), Mul(z, u));
  u = Mul(z, u);
  return Add(r, Mul(r, u));
}

// cos r = 1 + z (-1/2 + z (1/4! + z (-1/6! + z (1/8! + z (-1/10! + z T(z)))))): T (from 1/12!)
// weighs at most z^6/12! < 2^-33, its rounding less than 2^-83 of cos r >= 0.7.
DoubleDouble CosOfReduced(DoubleDouble r) {
  const DoubleDouble z = Mul(r, r);
  DoubleDouble u = Mul(z, Tail(kCosTail, z.hi));
  u = Add(Negate(kInv10Factorial), u);
  u = Add(kInv8Factorial, Mul(z, u));
  u = Add(Negate(kInv6Factorial), Mul(z, u));
  u = Add(kInv4Factorial, Mul(z, u));
  u = Add(Mul(z, u), -0.5);
  return Add(Mul(z, u), 1.0);
}

// sin or cos of x from its reduction: the quadrant picks the function and the sign.
DoubleDouble SinCosOfQuadrant(const Reduction& red, bool cosine) {
  const int q = (red.quadrant + (cosine ? 1 : 0)) & 3;
  const DoubleDouble v = (q & 1) != 0 ? CosOfReduced(red.r) : SinOfReduced(red.r);
  return (q & 2) != 0 ? Negate(v) : v;
}

// ---- Quick path: sine and cosine ----

// sin r and cos r for |r| <= pi/4 + 2^-40 (r a double-double right to 2^-77), each right to 2^-65.5 of
// itself: r = a + b with a = j/128 and |b| <= 1/256; sin r = S + C b + S (cos b - 1) + C (sin b - b),
// cos r = C - S b + C (cos b - 1) - S (sin b - b), with S = sin a and C = cos a from the table. The
// terms S and C b are kept exactly (TwoProduct, TwoSum); cos b - 1 (at most 7.7e-6) and sin b - b (at
// most 2.6e-6 b) are series in double to z^3 (the first term left out is below 2^-78), right to 2^-51 of
// themselves, so that they add at most 2^-67 (sine, whose value is at least half of S) and 2^-68; the
// remaining products and sums about 2^-70.
struct SinCosPair {
  DoubleDouble sin, cos;
};
SinCosPair QuickSinCos(DoubleDouble r) {
  const bool negative = r.hi < 0;
  if (negative) r = Negate(r);
  const int j = static_cast<int>(NearestInteger(r.hi * 128.0));
  const DoubleDouble b = TwoSum(r.hi - j / 128.0, r.lo);  // r.hi - j/128 is exact (Sterbenz)
  const DoubleDouble& S = kSinOf128ths[j];
  const DoubleDouble& C = kCosOf128ths[j];
  const double z = b.hi * b.hi;
  const double sm = b.hi * z * (-1.0 / 6.0 + z * (1.0 / 120.0 - z * (1.0 / 5040.0)));
  const double cm = z * (-0.5 + z * (1.0 / 24.0 - z * (1.0 / 720.0)));
  const DoubleDouble cb = TwoProduct(C.hi, b.hi), sb = TwoProduct(S.hi, b.hi);
  DoubleDouble sine = TwoSum(S.hi, cb.hi);
  sine = FastTwoSum(sine.hi, sine.lo + (((cb.lo + S.lo) + (C.hi * b.lo + C.lo * b.hi)) + (S.hi * cm + C.hi * sm)));
  DoubleDouble cosine = TwoSum(C.hi, -sb.hi);
  cosine = FastTwoSum(cosine.hi, cosine.lo + (((C.lo - sb.lo) - (S.hi * b.lo + S.lo * b.hi)) + (C.hi * cm - S.hi * sm)));
  return {negative ? Negate(sine) : sine, cosine};
}

// sin x and cos x from the reduction's quadrant: sin(k pi/2 + r) is sin r, cos r, -sin r, -cos r.
SinCosPair OfQuadrant(const SinCosPair& v, int quadrant) {
  switch (quadrant & 3) {
    case 0:
      return v;
    case 1:
      return {v.cos, Negate(v.sin)};
    case 2:
      return {Negate(v.sin), Negate(v.cos)};
    default:
      return {Negate(v.cos), v.sin};
  }
}

// ---- Accurate path ----

Fixed HalfPiFixed() {
  Fixed h;
  for (int k = 0; k < Fixed::kWords; ++k) h.w[k] = kHalfPiWords[k];
  return h;
}

// sin y and cos y for |y| <= 2, to within about 2^-405, by their series.
void SeriesSinCos(const Fixed& y, Fixed& sine, Fixed& cosine) {
  const Fixed z = fixed::Multiply(y, y);
  Fixed term = y;
  sine = y;
  for (uint32_t n = 1; !term.IsZero(); ++n) {
    term = fixed::DivideBy(fixed::Multiply(term, z), (2 * n) * (2 * n + 1));
    sine = (n & 1U) != 0 ? fixed::Subtract(sine, term) : fixed::Add(sine, term);
  }
  Fixed one;
  one.w[0] = 1;
  term = one;
  cosine = one;
  for (uint32_t n = 1; !term.IsZero(); ++n) {
    term = fixed::DivideBy(fixed::Multiply(term, z), (2 * n - 1) * (2 * n));
    cosine = (n & 1U) != 0 ? fixed::Subtract(cosine, term) : fixed::Add(cosine, term);
  }
}

// |x| = k pi/2 + r with r in [-pi/4, pi/4], for any finite |x| >= pi/4 (Payne and Hanek): |x| = m 2^e
// with m an integer of 53 bits; of 2/pi only the words whose product with m is not a multiple of 4
// count; 16 words after them give x 2/pi mod 4 to within 2^-425.
void ReduceAccurate(double ax, int& quadrant, Fixed& r) {
  int e2 = 0;
  const double fraction = std::frexp(ax, &e2);
  const uint64_t m = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const int e = e2 - 53;  // ax = m 2^e
  int j0 = 0;
  while (e - 32 * (j0 + 1) >= 2) ++j0;
  constexpr int kUsed = 16;
  // P = m * (the words j0 ... j0 + 15 as one integer), least significant word first.
  uint32_t p[kUsed + 2] = {};
  const uint64_t mLow = m & 0xffffffffU, mHigh = m >> 32U;
  for (int i = 0; i < kUsed; ++i) {
    const uint64_t word = kTwoOverPiWords[j0 + kUsed - 1 - i];
    uint64_t carry = 0;
    for (int part = 0; part < 2; ++part) {
      const uint64_t product = word * (part == 0 ? mLow : mHigh);
      int at = i + part;
      uint64_t add = product;
      while (add != 0 || carry != 0) {
        const uint64_t s = uint64_t{p[at]} + (add & 0xffffffffU) + carry;
        p[at] = static_cast<uint32_t>(s);
        carry = s >> 32U;
        add >>= 32U;
        ++at;
      }
    }
  }
  // x 2/pi = P 2^s; the bit of P at position b has the weight 2^(b + s).
  const int s = e - 32 * (j0 + kUsed);
  auto bit = [&](int b) -> uint32_t { return b < 0 || b >= 32 * (kUsed + 2) ? 0U : (p[b / 32] >> (b % 32)) & 1U; };
  quadrant = static_cast<int>(bit(-s) | (bit(1 - s) << 1U));
  Fixed f;
  for (int k = 1; k < Fixed::kWords; ++k) {
    uint32_t word = 0;
    for (int i = 0; i < 32; ++i) word = (word << 1U) | bit(-s - 32 * (k - 1) - 1 - i);
    f.w[k] = word;
  }
  if ((f.w[1] >> 31U) != 0) {  // a fraction of a half or more belongs to the next multiple
    quadrant = (quadrant + 1) & 3;
    Fixed one;
    one.w[0] = 1;
    f = fixed::Negate(fixed::Subtract(one, f));
  }
  r = fixed::Multiply(f, HalfPiFixed());
}

double SinCosAccurate(double x, bool cosine) {
  accurateCalls.fetch_add(1, std::memory_order_relaxed);
  const double ax = std::fabs(x);
  int quadrant = 0;
  Fixed r;
  if (ax < 0.5 * kHalfPi.hi) {
    r = fixed::FromDouble(ax);
  } else {
    ReduceAccurate(ax, quadrant, r);
  }
  Fixed s, c;
  SeriesSinCos(r, s, c);
  const int q = (quadrant + (cosine ? 1 : 0)) & 3;
  Fixed v = (q & 1) != 0 ? c : s;
  if ((q & 2) != 0) v = fixed::Negate(v);
  if (!cosine && x < 0) v = fixed::Negate(v);
  return fixed::ToDouble(v);
}

DoubleDouble ToDoubleDouble(const Fixed& a) {
  const double hi = fixed::ToDouble(a);
  return {hi, fixed::ToDouble(fixed::Subtract(a, fixed::FromDouble(hi)))};
}

// atan x for 2^-27 <= |x| <= 2^60 from an approximation y0 (about 2^-70 of itself): three Newton steps
// on f(y) = x cos y - sin y, y <- y + (x cos y - sin y) / (x sin y + cos y), each doubling the bits
// right; sine and cosine in fixed point, the small quotient in double-double. For |x| > 1 the step is
// taken as (m cos y - 2^-E sin y) / (m sin y + 2^-E cos y) with x = m 2^E, so that nothing overflows.
double AtanAccurateFrom(double x, DoubleDouble y0) {
  accurateCalls.fetch_add(1, std::memory_order_relaxed);
  Fixed y = fixed::Add(fixed::FromDouble(y0.hi), fixed::FromDouble(y0.lo));
  int exponent = 0;
  const double m = std::frexp(x, &exponent);  // x = m 2^exponent, 0.5 <= |m| < 1
  const bool large = std::fabs(x) > 1;
  const Fixed scale = fixed::FromDouble(large ? m : x);
  for (int step = 0; step < 3; ++step) {
    Fixed s, c;
    SeriesSinCos(y, s, c);
    const Fixed sShifted = large ? fixed::ShiftRight(s, exponent) : s;
    const Fixed cShifted = large ? fixed::ShiftRight(c, exponent) : c;
    const Fixed num = fixed::Subtract(fixed::Multiply(scale, c), sShifted);
    const Fixed den = fixed::Add(fixed::Multiply(scale, s), cShifted);
    if (num.IsZero()) break;
    const DoubleDouble delta = Div(ToDoubleDouble(num), ToDoubleDouble(den));
    y = fixed::Add(y, fixed::Add(fixed::FromDouble(delta.hi), fixed::FromDouble(delta.lo)));
  }
  return fixed::ToDouble(y);
}

// ---- Arc tangent: the argument both fast paths take ----

// t = |x| for |x| <= 1, else 1/|x| as a double-double right to about 2^-104: a x q = p exactly, so
// that 1 - a q = (1 - p.hi) - p.lo, and the correction is that over a.
DoubleDouble AtanArgument(double a) {
  if (a <= 1) return {a, 0.0};
  const double q = 1.0 / a;
  const DoubleDouble p = TwoProduct(a, q);
  return FastTwoSum(q, ((1.0 - p.hi) - p.lo) / a);
}

// ---- Quick path: arc tangent ----

// atan x for 2^-27 <= |x| <= 2^60, right to 2^-65.5 of itself: t = |x| or 1/|x| (a double-double), c =
// j/64 nearest t, d = (t - c)/(1 + t c) as a double-double (t - c and t c exact, the quotient corrected
// once), atan t = atan c + d + d z (-1/3 + z (1/5 + z (-1/7 + z/9))) with z = d^2 <= 2^-14; the series
// part, at most 2^-15.6 d and right to 2^-51 of itself, adds at most 2^-66.6 d, and |d| is at most half
// of atan t where c > 0; for |x| > 1, pi/2 - atan t with atan t <= pi/4.
DoubleDouble QuickAtan(double x) {
  const double a = std::fabs(x);
  const DoubleDouble t = AtanArgument(a);
  const int j = static_cast<int>(NearestInteger(t.hi * 64.0));
  const double c = j / 64.0;
  const DoubleDouble num = TwoSum(t.hi - c, t.lo);  // t.hi - c is exact (Sterbenz)
  const DoubleDouble tc = TwoProduct(t.hi, c);
  DoubleDouble den = TwoSum(1.0, tc.hi);
  den.lo += tc.lo + t.lo * c;
  const double dh = num.hi / den.hi;
  const DoubleDouble e = TwoProduct(dh, den.hi);
  const double dl = ((((num.hi - e.hi) - e.lo) + num.lo) - dh * den.lo) / den.hi;
  const double z = dh * dh;
  const double series = dh * z * (-1.0 / 3.0 + z * (1.0 / 5.0 + z * (-1.0 / 7.0 + z * (1.0 / 9.0))));
  const DoubleDouble& A = kAtanOfSixtyFourths[j];
  DoubleDouble v = TwoSum(A.hi, dh);
  v = FastTwoSum(v.hi, v.lo + ((A.lo + dl) + series));
  if (a > 1) {
    DoubleDouble w = TwoSum(kHalfPi.hi, -v.hi);
    v = FastTwoSum(w.hi, w.lo + (kHalfPi.lo - v.lo));
  }
  return x < 0 ? Negate(v) : v;
}

// ---- Fast path: arc tangent ----

// atan x for 2^-27 <= |x| <= 2^60 as a double-double. t = |x| or 1/|x| (a double-double right to
// about 2^-104); c = j/64 nearest t, d = (t - c)/(1 + t c), |d| <= 1/128; atan d = d - d^3/3 + ... with
// -1/3 in double-double and the rest (up to d^13; the first term left out is below 2^-88 d) in double;
// atan t = atan(j/64) + atan d, whose parts have the same sign or |atan d| < atan(c)/2; for |x| > 1,
// pi/2 - atan t with atan t <= pi/4. Each step adds about 2^-100; the bound 2^-73 is kept.
DoubleDouble AtanFast(double x) {
  const double a = std::fabs(x);
  const DoubleDouble t = AtanArgument(a);
  const int j = static_cast<int>(NearestInteger(t.hi * 64.0));
  const double c = j / 64.0;
  const DoubleDouble d = Div(Add(t, -c), Add(Mul(t, c), 1.0));
  const DoubleDouble z = Mul(d, d);
  const double zh = z.hi;
  const double tail = 1.0 / 5.0 + zh * (-1.0 / 7.0 + zh * (1.0 / 9.0 + zh * (-1.0 / 11.0 + zh * (1.0 / 13.0))));
  DoubleDouble u = Add(Negate(kOneThird), Mul(z, tail));
  u = Mul(z, u);
  DoubleDouble v = Add(kAtanOfSixtyFourths[j], Add(d, Mul(d, u)));
  if (a > 1) v = Add(kHalfPi, Negate(v));
  return x < 0 ? Negate(v) : v;
}

}  // namespace

double SinAccurate(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) < 0x1p-26) return x;
  return SinCosAccurate(x, false);
}

double CosAccurate(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) < 0x1p-27) return 1.0;
  return SinCosAccurate(x, true);
}

double AtanAccurate(double x) {
  if (std::isnan(x)) return x + x;
  if (std::fabs(x) < 0x1p-27) return x;
  if (std::fabs(x) > 0x1p60) return std::copysign(kHalfPi.hi, x);
  return AtanAccurateFrom(x, AtanFast(x));
}

namespace {

// A fast path's value of sin x or cos x before its rounding test, where that path takes x.
FastValue Probe(double x, bool cosine, bool quick) {
  if (!(std::fabs(x) >= (cosine ? 0x1p-27 : 0x1p-26) && std::fabs(x) <= 0x1p20)) return {};
  const std::optional<Reduction> red = ReduceFast(x);
  if (!red) return {};
  const SinCosPair q = quick ? OfQuadrant(QuickSinCos(red->r), red->quadrant) : SinCosPair{};
  const DoubleDouble v = quick ? (cosine ? q.cos : q.sin) : SinCosOfQuadrant(*red, cosine);
  return {v.hi, v.lo};
}

FastValue ProbeAtan(double x, bool quick) {
  if (!(std::fabs(x) >= 0x1p-27 && std::fabs(x) <= 0x1p60)) return {};
  const DoubleDouble v = quick ? QuickAtan(x) : AtanFast(x);
  return {v.hi, v.lo};
}

}  // namespace

FastValue SinQuick(double x) { return Probe(x, false, true); }
FastValue CosQuick(double x) { return Probe(x, true, true); }
FastValue AtanQuick(double x) { return ProbeAtan(x, true); }
FastValue SinFast(double x) { return Probe(x, false, false); }
FastValue CosFast(double x) { return Probe(x, true, false); }
FastValue AtanFastValue(double x) { return ProbeAtan(x, false); }

uint64_t AccuratePathCalls() { return accurateCalls.load(std::memory_order_relaxed); }

}  // namespace maths

// sin x rounds to x for |x| < 2^-26 (x^3/6 < 2^-54 x, less than half a unit below x, also where x is
// a power of 2); cos x to 1 for |x| < 2^-27 (x^2/2 < 2^-55); atan x to x for |x| < 2^-27 and to
// +-pi/2 (its nearest double) for |x| > 2^60, where 1/|x| < 2^-60 lies far inside the half unit of 1.1e-16
// between that double and the next.

namespace maths {
namespace {

// *out gets the double nearest v where the bound decides it; false where it does not.
bool Settle(double* out, DoubleDouble v, double bound) {
  const std::optional<double> y = Rounded(v, bound);
  if (y) *out = *y;
  return y.has_value();
}

// sin x into *sine and cos x into *cosine, each where asked (not null): the thresholds first, then the
// quick and the closer paths from one reduction, then the accurate path for what they leave.
void SinCosAsked(double x, double* sine, double* cosine) {
  if (!std::isfinite(x)) {  // NaN, also for +-inf
    if (sine) *sine = x - x;
    if (cosine) *cosine = x - x;
    return;
  }
  const double ax = std::fabs(x);
  bool sineLeft = sine != nullptr, cosineLeft = cosine != nullptr;
  if (sineLeft && ax < 0x1p-26) *sine = x, sineLeft = false;
  if (cosineLeft && ax < 0x1p-27) *cosine = 1.0, cosineLeft = false;
  if ((sineLeft || cosineLeft) && ax <= 0x1p20) {
    if (const std::optional<Reduction> red = ReduceFast(x)) {
      const SinCosPair quick = OfQuadrant(QuickSinCos(red->r), red->quadrant);
      sineLeft = sineLeft && !Settle(sine, quick.sin, kQuickBound);
      cosineLeft = cosineLeft && !Settle(cosine, quick.cos, kQuickBound);
      sineLeft = sineLeft && !Settle(sine, SinCosOfQuadrant(*red, false), kSinCosBound);
      cosineLeft = cosineLeft && !Settle(cosine, SinCosOfQuadrant(*red, true), kSinCosBound);
    }
  }
  if (sineLeft) *sine = SinCosAccurate(x, false);
  if (cosineLeft) *cosine = SinCosAccurate(x, true);
}

}  // namespace
}  // namespace maths

double Sin(double x) {
  double s = 0;
  maths::SinCosAsked(x, &s, nullptr);
  return s;
}

double Cos(double x) {
  double c = 0;
  maths::SinCosAsked(x, nullptr, &c);
  return c;
}

void SinCos(double x, double* sine, double* cosine) { maths::SinCosAsked(x, sine, cosine); }

double Atan(double x) {
  if (std::isnan(x)) return x + x;
  const double ax = std::fabs(x);
  if (ax < 0x1p-27) return x;
  if (ax > 0x1p60) return std::copysign(maths::kHalfPi.hi, x);
  if (const std::optional<double> r = maths::Rounded(maths::QuickAtan(x), maths::kQuickBound)) return *r;
  const maths::DoubleDouble y = maths::AtanFast(x);
  if (const std::optional<double> r = maths::Rounded(y, maths::kAtanBound)) return *r;
  return maths::AtanAccurateFrom(x, y);
}

}  // namespace veltrane
