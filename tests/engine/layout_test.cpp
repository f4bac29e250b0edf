// The initial layout: the positions the formulas give, the column of flux granules, the grid entries,
// and what a new layout does to slots that held something else before.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "veltrane/simulation.h"

namespace veltrane {
namespace {

Parameters Params(int32_t free, int32_t flux, double diameter = 0.01, double step = 0.005) {
  return ValidateParameters({diameter, step, flux, free});
}

int32_t GridEntries(const Simulation& sim) {
  int32_t total = 0;
  for (int32_t i = 1; i <= GridSize; ++i) {
    for (int32_t j = 1; j <= GridSize; ++j) total += sim.GridCount[i][j];
  }
  return total;
}

int32_t InsideWorld(const Simulation& sim) {
  int32_t inside = 0;
  for (int32_t i = 1; i <= sim.TotalCount; ++i) {
    const double x = sim.Particles().X[i];
    const double y = sim.Particles().Y[i];
    inside += x > 0 && x <= 10 && y > 0 && y <= 10;
  }
  return inside;
}

TEST(Layout, UniformLatticeCorners) {
  Simulation sim;
  sim.Layout({Params(10000, 500), Distribution::Uniform, std::nullopt});
  EXPECT_NEAR(sim.Particles().X[1], 0.0998, 1e-15);
  EXPECT_NEAR(sim.Particles().Y[1], 0.02, 1e-15);
  EXPECT_EQ(sim.Particles().X[100], 0.0);
  EXPECT_NEAR(sim.Particles().Y[100], 0.1198, 1e-15);
  EXPECT_EQ(sim.Particles().X[10000], 0.0);
  EXPECT_EQ(sim.Particles().Y[10000], 10.0);
  // Granules at x = 0 stand in no cell: 100 of them (i = 100, 200, ..., 10000).
  EXPECT_EQ(GridEntries(sim), InsideWorld(sim));
  EXPECT_EQ(GridEntries(sim), 10500 - 100);
}

TEST(Layout, LinearGradientRows) {
  Simulation sim;
  sim.Layout({Params(10000, 0), Distribution::GradientLinear, std::nullopt});
  const double F = 10.0 / (101 * 102);
  EXPECT_NEAR(sim.Particles().Y[1], 10 - 3 * F, 1e-14);
  EXPECT_NEAR(sim.Particles().Y[10000], -F, 1e-14);
  EXPECT_NEAR(sim.Particles().X[1], 0.02 + 9.98 / 100, 1e-14);
  // Rows are whole: granules 100..199 share row q = 1.
  EXPECT_EQ(sim.Particles().Y[100], sim.Particles().Y[199]);
  EXPECT_LT(sim.Particles().Y[200], sim.Particles().Y[199]);
  EXPECT_EQ(GridEntries(sim), InsideWorld(sim));
}

TEST(Layout, ColumnCountFollowsTheNearestSquareRoot) {
  struct Case {
    int32_t free;
    int32_t lastRowStart;  // first granule of the last row q = FreeCount div n
  };
  // 1000: n = 32, last granule 1000 in row 31 (from 992); 1050: n = 32, granules 1024..1050 in row 32.
  for (const Case c : {Case{1000, 992}, Case{1050, 1024}, Case{50000, 49952}}) {
    Simulation sim;
    sim.Layout({Params(c.free, 0), sim.Distribution, std::nullopt});
    const double lastY = sim.Particles().Y[c.free];
    EXPECT_EQ(sim.Particles().Y[c.lastRowStart], lastY) << c.free;
    EXPECT_LT(sim.Particles().Y[c.lastRowStart - 1], lastY) << c.free;
  }
}

TEST(Layout, RandomGradientsStartAtTheTopAndUseTheirDraws) {
  for (const int32_t dist : {2, 4}) {
    Simulation sim;
    sim.Layout({Params(10000, 0, 0.05, 0.01), *DistributionNumbered(dist), 5});
    EXPECT_EQ(sim.Particles().Y[1], 10 - 2 * 0.05) << dist;
    double maxX = 0;
    double minY = 10;
    for (int32_t i = 1; i <= 10000; ++i) {
      maxX = std::max(maxX, sim.Particles().X[i]);
      minY = std::min(minY, sim.Particles().Y[i]);
      ASSERT_LE(sim.Particles().Y[i], 10 - 2 * 0.05);
    }
    EXPECT_GT(maxX, 10.0) << "six diameters of shift push the last columns past the edge";
    EXPECT_LT(minY, dist == 2 ? 1.0 : 3.0);

    Simulation again;
    again.Layout({Params(10000, 0, 0.05, 0.01), *DistributionNumbered(dist), 5});
    for (int32_t i = 1; i <= 10000; ++i) ASSERT_EQ(sim.Particles().X[i], again.Particles().X[i]);
  }
}

TEST(Layout, LatticesDrawNothingFromTheGenerator) {
  for (const int32_t dist : {1, 3}) {
    Simulation sim;
    sim.Layout({Params(2000, 100), *DistributionNumbered(dist), 77});
    Random fresh(77);
    EXPECT_EQ(sim.Rng(1 << 30), fresh(1 << 30)) << dist;
  }
}

TEST(Layout, FluxColumnAboveTheTopStandsInNoCell) {
  Simulation sim;
  sim.Layout({Params(1000, 500, 0.05, 0.025), sim.Distribution, std::nullopt});
  const int32_t last = sim.TotalCount;
  EXPECT_NEAR(sim.Particles().Y[last], 26.95, 1e-12);
  EXPECT_EQ(sim.Particles().X[1001], 0.05 + 4.9);
  EXPECT_EQ(sim.Particles().Y[1001], 2.0);
  EXPECT_EQ(sim.Particles().Angle[1001], std::numbers::pi / 2);
  EXPECT_EQ(sim.Particles().VX[1001], 0.0);
  EXPECT_EQ(sim.Particles().VY[1001], 0.025);
  EXPECT_EQ(GridEntries(sim), InsideWorld(sim));
  // Column granules up to y = 10: 2 + k * 0.05 <= 10 for k = 0..160.
  int32_t columnInGrid = 0;
  for (int32_t i = 1001; i <= last; ++i) columnInGrid += sim.Particles().Y[i] <= 10.0;
  EXPECT_EQ(columnInGrid, 161);
}

TEST(Layout, NewLayoutRewritesEverySlotInUseAndLeavesTheRest) {
  Simulation sim;
  sim.Layout({Params(1000, 500), sim.Distribution, std::nullopt});
  for (int k = 0; k < 400; ++k) sim.RunCycle();
  ASSERT_GT(sim.Collisions, 0);
  const TParticle beyond = sim.Particles().Record(1400);

  sim.Layout({Params(1200, 100), Distribution::GradientRandom2, std::nullopt});
  EXPECT_EQ(sim.Cycles, 0);
  EXPECT_EQ(sim.Collisions, 0);
  // Slots 1001..1200 held flux granules, most of them deflected; they are free granules now.
  for (int32_t i = 1; i <= 1200; ++i) {
    const TParticle p = sim.Particles().Record(i);
    ASSERT_EQ(p.IsFlux, 0) << i;
    ASSERT_EQ(p.Hit, 0) << i;
    ASSERT_EQ(p.Angle, 0.0) << i;
    ASSERT_EQ(p.VX, 0.005) << i;
    ASSERT_EQ(p.VY, 0.0) << i;
    ASSERT_EQ(p.DrawnX, 0) << i;
  }
  for (int32_t i = 1201; i <= 1300; ++i) ASSERT_EQ(sim.Particles().IsFlux[i], 1) << i;
  const TParticle after = sim.Particles().Record(1400);
  EXPECT_EQ(after.X, beyond.X);
  EXPECT_EQ(after.Angle, beyond.Angle);
  EXPECT_EQ(after.IsFlux, beyond.IsFlux);
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// The same seed gives the same layout everywhere: the generator and the formulas use nothing that
// depends on the platform or the standard library. A change of either shows here first.
TEST(Layout, SeededLayoutsHaveTheirKnownFingerprint) {
  const struct {
    int32_t distribution;
    uint64_t fingerprint;
  } cases[] = {
      {1, 17037940035205837638ULL}, {2, 2463769354569938862ULL}, {3, 8392568464329652809ULL}, {4, 482952991856075759ULL}};
  for (const auto& c : cases) {
    Simulation sim;
    sim.Layout({Params(1100, 200, 0.02, 0.004), *DistributionNumbered(c.distribution), 20261215});
    uint64_t h = 14695981039346656037ULL;  // FNV-1a over the bits of every position
    for (int32_t i = 1; i <= sim.TotalCount; ++i) {
      for (const double v : {sim.Particles().X[i], sim.Particles().Y[i]}) {
        h = (h ^ std::bit_cast<uint64_t>(v)) * 1099511628211ULL;
      }
    }
    EXPECT_EQ(h, c.fingerprint) << "distribution " << c.distribution;
  }
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// Every distribution is named by its number and by nothing else; a text that is not one is refused,
// never read as some distribution.
TEST(Distributions, ReadFromTheirNumberAndNothingElse) {
  const struct {
    const char* text;
    std::optional<Distribution> read;
  } cases[] = {
      {"1", Distribution::Uniform},
      {"2", Distribution::GradientRandom},
      {"3", Distribution::GradientLinear},
      {"4", Distribution::GradientRandom2},
      {"04", Distribution::GradientRandom2},  // a whole number in decimal, as every count is read
      {"0", std::nullopt},
      {"5", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+2", std::nullopt},
      {" 2", std::nullopt},
      {"2 ", std::nullopt},
      {"2.0", std::nullopt},
      {"2x", std::nullopt},
      {"uniform", std::nullopt},
      {"4294967298", std::nullopt},  // 2^32 + 2: not 2 once cut to 32 bits
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDistribution(c.text), c.read) << '"' << c.text << '"';
  for (const Distribution d : kDistributions) {
    EXPECT_EQ(DistributionNumbered(NumberOf(d)), d);
    EXPECT_EQ(ParseDistribution(std::to_string(NumberOf(d))), d);
  }
  for (const int64_t k : {int64_t{0}, int64_t{5}, int64_t{-3}, int64_t{1} << 32 | 1}) {
    EXPECT_EQ(DistributionNumbered(k), std::nullopt) << k;
  }
}

// The engine's answer to whether a distribution draws from the generator is what its layout does: two
// seeds lay out the same where it draws nothing, and differently where it draws.
TEST(Distributions, DrawFromTheGeneratorExactlyWhereTheEngineSaysSo) {
  for (const Distribution d : kDistributions) {
    Simulation a, b;
    a.Layout({Params(1100, 200, 0.02, 0.004), d, 1});
    b.Layout({Params(1100, 200, 0.02, 0.004), d, 2});
    bool same = true;
    for (int32_t i = 1; i <= a.TotalCount; ++i) {
      same = same && a.Particles().X[i] == b.Particles().X[i] && a.Particles().Y[i] == b.Particles().Y[i];
    }
    EXPECT_EQ(!same, DrawsFromGenerator(d)) << "distribution " << NumberOf(d);
    EXPECT_EQ(a.Rng.Draws() > 0, DrawsFromGenerator(d)) << "distribution " << NumberOf(d);
  }
}

}  // namespace
}  // namespace veltrane
