// The generator: bounded, unbiased, and reproducible from its seed alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <array>
#include <vector>

#include "veltrane/random.h"
#include "veltrane/simd.h"

namespace veltrane {
namespace {

TEST(Random, OneAlwaysGivesZeroAndEveryDrawStaysInRange) {
  Random rng(99);
  for (int k = 0; k < 1000; ++k) EXPECT_EQ(rng(1), 0);
  for (const int32_t bound : {2, 3, 7, 100, 224, 49999, 50000, INT32_MAX}) {
    for (int k = 0; k < 2000; ++k) {
      const int32_t v = rng(bound);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, bound);
    }
  }
}

TEST(Random, SameSeedSameSequenceOtherSeedOtherSequence) {
  Random a(12345);
  Random b(12345);
  Random c(12346);
  int differ = 0;
  for (int k = 0; k < 1000; ++k) {
    const int32_t va = a(50000);
    ASSERT_EQ(va, b(50000));
    differ += va != c(50000);
  }
  EXPECT_GT(differ, 990);
  a.Seed(12345);
  Random fresh(12345);
  EXPECT_EQ(a(1000), fresh(1000)) << "re-seeding restarts the sequence";
  EXPECT_EQ(a.CurrentSeed(), 12345U);
}

// Chi-square over every residue for small bounds. Bias from a plain "x % k" reduction hides at small k,
// so a bound of 3 * 2^29 checks it where it would be plain: modulo would give values below 2^30 three
// chances in four instead of two in three.
TEST(Random, DrawsAreUniform) {
  Random rng(2024);
  for (const int32_t bound : {3, 4, 10}) {
    std::vector<int> counts(static_cast<std::size_t>(bound));
    const int draws = 100000;
    for (int k = 0; k < draws; ++k) ++counts[static_cast<std::size_t>(rng(bound))];
    const double expected = double(draws) / bound;
    double chi2 = 0;
    for (const int n : counts) chi2 += (n - expected) * (n - expected) / expected;
    EXPECT_LT(chi2, 30.0) << "bound " << bound;  // far beyond the 99.9% point for <= 9 degrees
  }
  const int32_t big = 3 << 29;
  int low = 0;
  const int draws = 60000;
  for (int k = 0; k < draws; ++k) low += rng(big) < (1 << 30);
  EXPECT_NEAR(double(low) / draws, 2.0 / 3.0, 0.01);
}

TEST(Random, ClockSeedsDiffer) {
  EXPECT_NE(ClockSeed(), ClockSeed());
}

}  // namespace
// Skipping n draws lands where n draws land, for any n, and the count of draws says how far a generator
// has gone since its seeding.
TEST(Random, SkipLandsWhereTheDrawsLand) {
  for (const uint64_t n : {0ULL, 1ULL, 2ULL, 3ULL, 10ULL, 1000ULL, 65537ULL}) {
    Random drawn(42), skipped(42);
    for (uint64_t k = 0; k < n; ++k) drawn.NextU32();
    skipped.Skip(n);
    EXPECT_EQ(drawn.Draws(), n);
    EXPECT_EQ(skipped.Draws(), n);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(skipped.NextU32(), drawn.NextU32()) << "after " << n;
  }
  Random r(7);
  r(10);
  r(1);
  EXPECT_EQ(r.Draws(), 2u);
  r.Seed(7);
  EXPECT_EQ(r.Draws(), 0u);
}

// The vector code in use is the one the environment asks for (where the processor runs it), so that
// the runs of the test command under VELTRANE_VECTORS=scalar, sse2 and avx2 really take those paths.
TEST(VectorPath, IsTheOneAsked) {
  const char* asked = std::getenv("VELTRANE_VECTORS");
  if (asked == nullptr) GTEST_SKIP() << "no path asked for: the widest one runs";
  const std::string name = VectorPathName(ChosenVectorPath());
#if VELTRANE_X86_VECTORS
  const bool avx2 = __builtin_cpu_supports("avx2");
  if (std::string(asked) == "avx2" && !avx2) GTEST_SKIP() << "this processor has no AVX2";
  EXPECT_EQ(name, asked);
#else
  EXPECT_EQ(name, "scalar");
#endif
}

}  // namespace veltrane
