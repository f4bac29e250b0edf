#pragma once
// Double-double arithmetic: a number as the unevaluated sum hi + lo of two doubles, |lo| <= ulp(hi)/2,
// about 106 bits. Every operation is a fixed sequence of IEEE double additions and multiplications,
// rounded to nearest, so it gives the same bits on every processor (the build keeps -ffp-contract=off:
// no fused multiply-add may merge them).
//
// The error-free transformations are Knuth's TwoSum, Dekker's FastTwoSum, Veltkamp's splitting and
// Dekker's TwoProduct (T. J. Dekker, "A floating-point technique for extending the available precision",
// Numerische Mathematik 18, 1971); the double-double operations follow Y. Hida, X. S. Li and D. H.
// Bailey, "Algorithms for quad-double precision floating point arithmetic", ARITH-15, 2001.

namespace veltrane::maths {

struct DoubleDouble {
  double hi = 0, lo = 0;
};

// a + b = s + e exactly.
inline DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b = s + e exactly, where |a| >= |b| (or a = 0).
inline DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a = hi + lo, each of at most 26 significant bits (|a| < 2^996).
inline DoubleDouble Split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// a * b = p + e exactly (|a|, |b| < 2^996, no underflow).
inline DoubleDouble TwoProduct(double a, double b) {
  const double p = a * b;
  const DoubleDouble as = Split(a), bs = Split(b);
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

inline DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}

inline DoubleDouble Add(DoubleDouble a, double b) {
  DoubleDouble s = TwoSum(a.hi, b);
  s.lo += a.lo;
  return FastTwoSum(s.hi, s.lo);
}

inline DoubleDouble Negate(DoubleDouble a) { return {-a.hi, -a.lo}; }

inline DoubleDouble Mul(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = TwoProduct(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

inline DoubleDouble Mul(DoubleDouble a, double b) {
  DoubleDouble p = TwoProduct(a.hi, b);
  p.lo += a.lo * b;
  return FastTwoSum(p.hi, p.lo);
}

// a / b, by two corrections of the quotient of the high parts.
inline DoubleDouble Div(DoubleDouble a, DoubleDouble b) {
  const double q1 = a.hi / b.hi;
  DoubleDouble r = Add(a, Negate(Mul(b, q1)));
  const double q2 = r.hi / b.hi;
  r = Add(r, Negate(Mul(b, q2)));
  const double q3 = r.hi / b.hi;
  return Add(FastTwoSum(q1, q2), q3);
}

}  // namespace veltrane::maths
