#include "veltrane/random.h"

#include <chrono>

namespace veltrane {

void Random::Seed(uint64_t seed) {
  seed_ = seed;
  state_ = 0;
  NextU32();
  state_ += seed;
  NextU32();
  draws_ = 0;
}

void Random::Skip(uint64_t n) {
  // n steps of the LCG at once: state * mul^n + inc * (mul^(n-1) + ... + 1), by squaring.
  uint64_t mul = 6364136223846793005ULL, inc = kIncrement, accMul = 1, accInc = 0;
  draws_ += n;
  while (n > 0) {
    if (n & 1U) {
      accMul *= mul;
      accInc = accInc * mul + inc;
    }
    inc = (mul + 1) * inc;
    mul *= mul;
    n >>= 1U;
  }
  state_ = accMul * state_ + accInc;
}

uint32_t Random::NextU32() {
  ++draws_;
  const uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + kIncrement;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18U) ^ old) >> 27U);
  const auto rot = static_cast<uint32_t>(old >> 59U);
  return (xorshifted >> rot) | (xorshifted << ((32U - rot) & 31U));
}

int32_t Random::operator()(int32_t k) {
  // Multiply-and-reject (Lemire): the high half of x * k is uniform on 0..k-1 once the low half is
  // outside the short, biased stretch [0, 2^32 mod k).
  const auto bound = static_cast<uint32_t>(k);
  uint64_t m = static_cast<uint64_t>(NextU32()) * bound;
  auto low = static_cast<uint32_t>(m);
  if (low < bound) {
    const uint32_t threshold = (0U - bound) % bound;
    while (low < threshold) {
      m = static_cast<uint64_t>(NextU32()) * bound;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<int32_t>(m >> 32U);
}

uint64_t ClockSeed() {
  const auto wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const auto steady = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // splitmix64 finaliser, so that seeds taken a moment apart differ in every bit
  uint64_t z = wall ^ (steady * 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
  // 53 bits: a seed that programs reading JSON numbers as doubles (most do) still read exactly.
  return (z ^ (z >> 31U)) >> 11U;
}

}  // namespace veltrane
