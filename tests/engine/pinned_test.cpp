// Pinned runs: a fingerprint of every particle's X, Y and Angle bits and of Collisions after a few
// hundred cycles, for a table of configurations. The differential test holds the engine to the literal
// reference; this table also catches a change that moves both alike, such as a change to the engine's
// own sin, cos or atan (veltrane/maths.h) or to the reference itself. The test command runs this table
// a second time with the C library held to its code for processors without AVX2 and FMA, once more in
// WebAssembly where that build is made, and built for 64-bit ARM, big-endian IBM Z and Windows
// (tests/cross): the same fingerprints everywhere.
//
// After a deliberate change of results, print the new table with VELTRANE_PRINT_FINGERPRINTS=1 (it is
// taken from the literal reference, slowly) and say in the commit why the numbers moved.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "reference/literal_simulation.h"
#include "pinned_runs.h"
#include "veltrane/grid_view.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

using pinned::FingerprintOf;
using pinned::kPinned;
using pinned::Pinned;

uint64_t FingerprintOf(const literal::LiteralSimulation& ref) {
  return FingerprintOf(ref.TotalCount, ref.Collisions,
                       [&](int32_t i) { return ref.Particles[static_cast<std::size_t>(i)]; });
}

// The fingerprint is defined on values: a double's IEEE bits as a 64-bit number, hashed from its least
// significant byte up, whatever order the processor keeps the bytes in memory. Hashing the bytes as
// they lie in memory would give these values on a little-endian processor only: the big-endian cross
// build (s390x) holds the definition.
TEST(Pinned, FingerprintIsOfValuesWhateverTheByteOrder) {
  const struct {
    double value;
    uint64_t bits;
  } doubles[] = {{1.0, 0x3ff0000000000000}, {-0.0, 0x8000000000000000}, {0.1, 0x3fb999999999999a}};
  for (const auto& d : doubles) EXPECT_EQ(pinned::Bits(d.value), d.bits) << d.value;

  const struct {
    std::vector<uint64_t> words;
    uint64_t hash;
  } hashes[] = {{{}, 0xcbf29ce484222325},  // FNV-1a's offset basis
                {{0x0123456789abcdef}, 0x37eb3f3347761c55},
                {{0x3ff0000000000000, 0x8000000000000000, 0x3fb999999999999a, 42}, 0xd81f0ce7f393890f}};
  for (const auto& h : hashes) {
    pinned::Fingerprint f;
    for (const uint64_t w : h.words) f.Add(w);
    EXPECT_EQ(f.Value(), h.hash) << h.words.size() << " words";
  }
}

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
