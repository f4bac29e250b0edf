#pragma once
// Signed fixed-point numbers of 448 bits for the accurate path of the engine's sine, cosine and arc
// tangent: one 32-bit word of integer part and 13 of fraction (2^-416 the last bit), in integer
// arithmetic only, the same on every processor. Products keep the words down to 2^-416 (each loses at
// most 14 units of the last word); sums are exact while they fit.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace veltrane::maths {

struct Fixed {
  static constexpr int kWords = 14;  // w[0] the integer part, w[1 ..] the fraction, most significant first
  bool negative = false;
  uint32_t w[kWords] = {};

  bool IsZero() const {
    for (const uint32_t v : w) {
      if (v != 0) return false;
    }
    return true;
  }
};

namespace fixed {

// |a| compared with |b|: -1, 0, 1.
inline int CompareMagnitudes(const Fixed& a, const Fixed& b) {
  for (int k = 0; k < Fixed::kWords; ++k) {
    if (a.w[k] != b.w[k]) return a.w[k] < b.w[k] ? -1 : 1;
  }
  return 0;
}

inline void AddMagnitudes(const Fixed& a, const Fixed& b, Fixed& out) {
  uint64_t carry = 0;
  for (int k = Fixed::kWords - 1; k >= 0; --k) {
    const uint64_t s = uint64_t{a.w[k]} + b.w[k] + carry;
    out.w[k] = static_cast<uint32_t>(s);
    carry = s >> 32U;
  }
}

// |a| - |b|, where |a| >= |b|.
inline void SubtractMagnitudes(const Fixed& a, const Fixed& b, Fixed& out) {
  int64_t borrow = 0;
  for (int k = Fixed::kWords - 1; k >= 0; --k) {
    int64_t d = int64_t{a.w[k]} - b.w[k] - borrow;
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += int64_t{1} << 32U;
    out.w[k] = static_cast<uint32_t>(d);
  }
}

inline Fixed Add(const Fixed& a, const Fixed& b) {
  Fixed out;
  if (a.negative == b.negative) {
    AddMagnitudes(a, b, out);
    out.negative = a.negative;
  } else if (CompareMagnitudes(a, b) >= 0) {
    SubtractMagnitudes(a, b, out);
    out.negative = a.negative;
  } else {
    SubtractMagnitudes(b, a, out);
    out.negative = b.negative;
  }
  if (out.IsZero()) out.negative = false;
  return out;
}

inline Fixed Negate(Fixed a) {
  a.negative = !a.negative && !a.IsZero();
  return a;
}

inline Fixed Subtract(const Fixed& a, const Fixed& b) { return Add(a, Negate(b)); }

// a * b, the fraction cut after its last word (the integer parts' product must fit in 32 bits).
inline Fixed Multiply(const Fixed& a, const Fixed& b) {
  constexpr int n = Fixed::kWords;
  uint64_t acc[n + 1] = {};
  for (int i = 0; i < n; ++i) {
    if (a.w[i] == 0) continue;
    for (int j = 0; i + j <= n && j < n; ++j) {
      const uint64_t p = uint64_t{a.w[i]} * b.w[j];
      acc[i + j] += p & 0xffffffffU;
      if (i + j > 0) acc[i + j - 1] += p >> 32U;
    }
  }
  Fixed out;
  uint64_t carry = 0;
  for (int k = n; k >= 0; --k) {
    const uint64_t s = acc[k] + carry;
    if (k < n) out.w[k] = static_cast<uint32_t>(s);
    carry = s >> 32U;
  }
  out.negative = (a.negative != b.negative) && !out.IsZero();
  return out;
}

// a / d, cut after the last word.
inline Fixed DivideBy(const Fixed& a, uint32_t d) {
  Fixed out;
  uint64_t rest = 0;
  for (int k = 0; k < Fixed::kWords; ++k) {
    const uint64_t cur = (rest << 32U) | a.w[k];
    out.w[k] = static_cast<uint32_t>(cur / d);
    rest = cur % d;
  }
  out.negative = a.negative && !out.IsZero();
  return out;
}

// a * 2^-bits, cut after the last word.
inline Fixed ShiftRight(const Fixed& a, int bits) {
  Fixed out;
  out.negative = a.negative;
  const int words = bits / 32, rest = bits % 32;
  for (int k = Fixed::kWords - 1; k >= 0; --k) {
    const int from = k - words;
    if (from < 0) continue;
    uint64_t v = uint64_t{a.w[from]} >> rest;
    if (rest > 0 && from > 0) v |= (uint64_t{a.w[from - 1]} << (32 - rest)) & 0xffffffffU;
    out.w[k] = static_cast<uint32_t>(v);
  }
  if (out.IsZero()) out.negative = false;
  return out;
}

// A double (|v| < 2^32), its bits from 2^-416 up: a bit below that (the last corrections of a Newton
// step can have some) is beyond the numbers' precision and left out.
inline Fixed FromDouble(double v) {
  Fixed out;
  if (v == 0) return out;
  out.negative = v < 0;
  int e = 0;
  const double m = std::frexp(std::fabs(v), &e);          // |v| = m * 2^e, 0.5 <= m < 1
  uint64_t bits = static_cast<uint64_t>(std::ldexp(m, 53));  // |v| = bits * 2^(e - 53), exactly
  // Bit b of `bits` has the weight 2^(e - 53 + b); word k holds the weights 2^(-32k) ... 2^(31 - 32k).
  for (int b = 0; b < 53; ++b) {
    if (((bits >> b) & 1U) == 0) continue;
    const int weight = e - 53 + b;           // 31 down
    const int k = weight >= 0 ? 0 : (-weight + 31) / 32;
    if (k >= Fixed::kWords) continue;
    const int at = weight - (-32 * k);       // the bit within word k, 0 ... 31
    out.w[k] |= uint32_t{1} << at;
  }
  return out;
}

// The double nearest a (ties to even), from its words: the first 53 bits, then the rounding bit and
// whether any bit below it is set.
inline double ToDouble(const Fixed& a) {
  int top = -1;  // the first word that is not zero
  for (int k = 0; k < Fixed::kWords && top < 0; ++k) {
    if (a.w[k] != 0) top = k;
  }
  if (top < 0) return 0.0;
  int lead = 31;
  while (((a.w[top] >> lead) & 1U) == 0) --lead;
  // Bits in order from the leading one: bit i has the weight 2^(lead - 32 top - i).
  auto bit = [&](int i) {
    const int position = (31 - lead) + i;  // counted from the top of word `top`
    const int k = top + position / 32;
    if (k >= Fixed::kWords) return 0U;
    return (a.w[k] >> (31 - position % 32)) & 1U;
  };
  uint64_t m = 0;
  for (int i = 0; i < 53; ++i) m = (m << 1U) | bit(i);
  const bool half = bit(53) != 0;
  // Whether any bit below the rounding bit is set: the rest of its word, then the words after.
  bool below = false;
  const int first = (31 - lead) + 54;  // counted from the top of word `top`
  const int k = top + first / 32;
  if (k < Fixed::kWords) {
    const int offset = first % 32;
    below = (a.w[k] & (0xffffffffU >> offset)) != 0;
    for (int kk = k + 1; kk < Fixed::kWords && !below; ++kk) below = a.w[kk] != 0;
  }
  if (half && (below || (m & 1U) != 0)) ++m;  // m may become 2^53: still exact as a double
  const double v = std::ldexp(static_cast<double>(m), lead - 32 * top - 52);
  return a.negative ? -v : v;
}

}  // namespace fixed
}  // namespace veltrane::maths
