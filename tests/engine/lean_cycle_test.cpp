// The benchmarks' lean cycle is the same run as the engine's, bit for bit: every particle, the strike
// count and the cell counts after every cycle, for every distribution, the diameter and step bounds and
// flux counts of 0 and 100 to 500. Otherwise a benchmark against it would compare different work.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compare.h"
#include "lean_cycle.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

std::string Differs(const Simulation& engine, const bench::LeanCycle& lean) {
  if (engine.Collisions != lean.Collisions()) {
    return "collisions " + std::to_string(engine.Collisions) + " against " + std::to_string(lean.Collisions());
  }
  for (int32_t i = 1; i <= engine.TotalCount; ++i) {
    const TParticle a = engine.Particles().Record(i);
    const TParticle b = lean.Record(i);
    if (!testing::SameBits(a.X, b.X) || !testing::SameBits(a.Y, b.Y) || !testing::SameBits(a.Angle, b.Angle) ||
        !testing::SameBits(a.VX, b.VX) || !testing::SameBits(a.VY, b.VY) || a.Hit != b.Hit) {
      return "particle " + std::to_string(i);
    }
  }
  for (int32_t i = 1; i <= GridSize; ++i) {
    for (int32_t j = 1; j <= GridSize; ++j) {
      if (engine.GridCount[i][j] != lean.Count(i, j)) return "the count of cell " + std::to_string(i) + ", " + std::to_string(j);
    }
  }
  return {};
}

TEST(LeanCycle, RunsAsTheEngineRuns) {
  const struct {
    Distribution distribution;
    double diameter, step;
    int32_t flux, free, cycles;
  } cases[] = {
      {Distribution::Uniform, 0.01, 0.005, 500, 20000, 400},
      {Distribution::GradientRandom, 0.01, 0.005, 500, 20000, 400},
      {Distribution::GradientLinear, 0.05, 0.0025, 100, 5000, 600},
      {Distribution::GradientRandom2, 0.005, 0.0025, 500, 8000, 600},
      {Distribution::GradientRandom, 0.05, 0.0025, 0, 2000, 300},
  };
  for (const auto& c : cases) {
    const Parameters p = ValidateParameters({c.diameter, c.step, c.flux, c.free});
    ASSERT_EQ(p.Step, c.step);
    auto engine = std::make_unique<Simulation>();
    engine->Layout({p, c.distribution, 11});
    bench::LeanCycle lean(*engine);
    for (int32_t cycle = 1; cycle <= c.cycles; ++cycle) {
      engine->RunCycle();
      lean.RunCycle();
      const std::string diff = Differs(*engine, lean);
      ASSERT_TRUE(diff.empty()) << "distribution " << NumberOf(c.distribution) << ", diameter " << c.diameter
                                << ", cycle " << cycle << ": " << diff;
    }
    if (c.flux > 0) {
      EXPECT_GT(lean.Collisions(), 0) << "distribution " << NumberOf(c.distribution) << ": no strike";
    }
  }
}

}  // namespace
}  // namespace veltrane
