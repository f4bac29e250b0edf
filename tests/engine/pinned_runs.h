#pragma once
// The pinned runs: a table of {configuration, cycles, collisions, fingerprint of every particle's X, Y
// and Angle bits and of Collisions}, and the fingerprint itself. The engine's tests run the table
// (pinned_test.cpp), natively, with the C library held to other code, and built for other processors
// and systems (tests/cross); the WebAssembly build runs it under node (tests/wasm/pinned_wasm.cpp).
// Every run must end with its fingerprint everywhere.

#include <cstdint>
#include <cstring>

#include "veltrane/simulation.h"

namespace veltrane::pinned {

// The bits of a double, as std::bit_cast gives them (which some toolchains lack): a number, the same
// on a processor of either byte order.
inline uint64_t Bits(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// FNV-1a over 64-bit words, each from its least significant byte up: taken from the word's value, not
// from memory, so that the fingerprint does not depend on the processor's byte order.
class Fingerprint {
 public:
  void Add(uint64_t word) {
    for (int k = 0; k < 8; ++k) {
      hash_ ^= (word >> (8 * k)) & 0xffU;
      hash_ *= 0x100000001b3ULL;
    }
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// X, Y and Angle of particles 1..total as `record(i)` gives them, then the strike count.
template <class Record>
uint64_t FingerprintOf(int32_t total, int64_t collisions, Record record) {
  Fingerprint f;
  for (int32_t i = 1; i <= total; ++i) {
    const TParticle p = record(i);
    f.Add(Bits(p.X));
    f.Add(Bits(p.Y));
    f.Add(Bits(p.Angle));
  }
  f.Add(static_cast<uint64_t>(collisions));
  return f.Value();
}
inline uint64_t FingerprintOf(const Simulation& sim) {
  return FingerprintOf(sim.TotalCount, sim.Collisions, [&](int32_t i) { return sim.Particles().Record(i); });
}
struct Pinned {
  Distribution distribution;
  double diameter;
  double step;
  int32_t flux;
  int32_t free;
  int32_t cycles;
  uint64_t seed;
  int64_t collisions;
  uint64_t fingerprint;
};

inline constexpr Pinned kPinned[] = {
    {Distribution::Uniform, 0.01, 0.005, 500, 10000, 400, 1, 861, 0x6d915f3c4917e2cf},
    {Distribution::Uniform, 0.05, 0.025, 500, 1000, 400, 2, 604, 0xdbfe97704b43c38c},
    {Distribution::GradientRandom, 0.01, 0.005, 500, 49500, 300, 3, 1913, 0x5466552323259d4a},
    {Distribution::GradientRandom, 0.02, 0.001, 300, 5000, 400, 4, 95, 0x9069270465c2bc31},
    {Distribution::GradientLinear, 0.01, 0.0005, 500, 10000, 400, 5, 106, 0x2aadcbd2d83f219f},
    {Distribution::GradientLinear, 0.05, 0.025, 100, 49500, 300, 6, 1795, 0xe6e373790ddd3163},
    {Distribution::GradientRandom2, 0.005, 0.0025, 500, 20000, 400, 7, 74, 0x28531a0d469dd725},
    {Distribution::GradientRandom2, 0.03, 0.015, 500, 1000, 400, 8, 511, 0x1d69a966785dafe8},
};

}  // namespace veltrane::pinned
