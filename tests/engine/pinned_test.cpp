// Pinned runs: a fingerprint of every particle's X, Y and Angle bits and of Collisions after a few
// hundred cycles, for a table of configurations. The differential test holds the engine to the literal
// reference; this table also catches a change that moves both alike, such as a change to the engine's
// own sin, cos or atan (veltrane/maths.h) or to the reference itself. The test command runs this table
// a second time with the C library held to its code for processors without AVX2 and FMA, and once
// more in WebAssembly where that build is made: the same fingerprints everywhere.
//
// After a deliberate change of results, print the new table with VELTRANE_PRINT_FINGERPRINTS=1 (it is
// taken from the literal reference, slowly) and say in the commit why the numbers moved.

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "literal_simulation.h"
#include "veltrane/grid_view.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

// FNV-1a over 64-bit words.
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
    f.Add(std::bit_cast<uint64_t>(p.X));
    f.Add(std::bit_cast<uint64_t>(p.Y));
    f.Add(std::bit_cast<uint64_t>(p.Angle));
  }
  f.Add(static_cast<uint64_t>(collisions));
  return f.Value();
}
uint64_t FingerprintOf(const Simulation& sim) {
  return FingerprintOf(sim.TotalCount, sim.Collisions, [&](int32_t i) { return sim.Particles().Record(i); });
}
uint64_t FingerprintOf(const literal::LiteralSimulation& ref) {
  return FingerprintOf(ref.TotalCount, ref.Collisions,
                       [&](int32_t i) { return ref.Particles[static_cast<std::size_t>(i)]; });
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

const Pinned kPinned[] = {
    {Distribution::Uniform, 0.01, 0.005, 500, 10000, 400, 1, 861, 0x6d915f3c4917e2cf},
    {Distribution::Uniform, 0.05, 0.025, 500, 1000, 400, 2, 604, 0xdbfe97704b43c38c},
    {Distribution::GradientRandom, 0.01, 0.005, 500, 49500, 300, 3, 1913, 0x5466552323259d4a},
    {Distribution::GradientRandom, 0.02, 0.001, 300, 5000, 400, 4, 95, 0x9069270465c2bc31},
    {Distribution::GradientLinear, 0.01, 0.0005, 500, 10000, 400, 5, 106, 0x2aadcbd2d83f219f},
    {Distribution::GradientLinear, 0.05, 0.025, 100, 49500, 300, 6, 1795, 0xe6e373790ddd3163},
    {Distribution::GradientRandom2, 0.005, 0.0025, 500, 20000, 400, 7, 74, 0x28531a0d469dd725},
    {Distribution::GradientRandom2, 0.03, 0.015, 500, 1000, 400, 8, 511, 0x1d69a966785dafe8},
};

TEST(Pinned, RunsEndWithTheirFingerprints) {
  const bool print = std::getenv("VELTRANE_PRINT_FINGERPRINTS") != nullptr;
  if (print) std::printf("the table, from the literal reference:\n");
  for (const Pinned& c : kPinned) {
    const Parameters p = ValidateParameters({c.diameter, c.step, c.flux, c.free});
    ASSERT_EQ(p.FreeCount, c.free);
    ASSERT_EQ(p.Step, c.step);
    if (print) {
      literal::LiteralSimulation* const ref = &literal::Fresh();
      ref->Distribution = NumberOf(c.distribution);
      ref->Rng.Seed(c.seed);
      ref->InitializeSimulation(p);
      for (int32_t k = 0; k < c.cycles; ++k) ref->RunCycle();
      std::printf("    {Distribution::%s, %g, %g, %d, %d, %d, %" PRIu64 ", %" PRId64 ", 0x%016" PRIx64 "},\n",
                  NumberOf(c.distribution) == 1   ? "Uniform"
                  : NumberOf(c.distribution) == 2 ? "GradientRandom"
                  : NumberOf(c.distribution) == 3 ? "GradientLinear"
                                                  : "GradientRandom2",
                  c.diameter, c.step, c.flux, c.free, c.cycles, c.seed, ref->Collisions, FingerprintOf(*ref));
      continue;
    }
    for (const int32_t threads : {1, 2}) {
      auto sim = std::make_unique<Simulation>();
      sim->SetThreads(threads);
      testing::GridView(*sim).SetSmallestShare(1);
      sim->Layout({p, c.distribution, c.seed});
      for (int32_t k = 0; k < c.cycles; ++k) sim->RunCycle();
      const uint64_t fingerprint = FingerprintOf(*sim);
      EXPECT_EQ(sim->Collisions, c.collisions) << "seed " << c.seed << ", " << threads << " threads";
      EXPECT_EQ(fingerprint, c.fingerprint) << "seed " << c.seed << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace veltrane
