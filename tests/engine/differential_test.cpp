// The engine against the literal reference: same parameters, same seed, every field of every particle,
// the counters and every cell's list compared bit for bit after the layout and after every cycle.
// Each run must also show the events that make the comparison worth something: wrap-arounds, strikes
// and deflections. Beside the single-threaded engine run two that share every cycle among 2 and 3
// threads (split into parts however small), and one that never takes its free granules for settled
// (every cycle of the general kind), which must hold the same state after every cycle; the first
// engine must have settled after its first cycles, so that both kinds of cycle are held to the
// reference.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "compare.h"

namespace veltrane {
namespace {

struct Config {
  const char* name;
  int32_t distribution;
  double diameter;
  bool stepAtUpperBound;  // Step = Diameter / 2, otherwise Diameter / 20
  int32_t flux;
  int32_t free;
  int32_t cycles;
  uint64_t seed;
};

// Every distribution, each diameter bound and the default, both step bounds, flux 0 / 100 / 500,
// free 1000 / about 10,000 / 49,500.
const Config kConfigs[] = {
    {"uniform_d01_fast_f500_n49500", 1, 0.01, true, 500, 49500, 60, 1},
    {"random_d01_slow_f500_n49500", 2, 0.01, false, 500, 49500, 50, 2},
    {"linear_d05_fast_f100_n49500", 3, 0.05, true, 100, 49500, 50, 3},
    {"random2_d005_fast_f0_n49500", 4, 0.005, true, 0, 49500, 40, 4},
    {"uniform_d005_slow_f100_n10000", 1, 0.005, false, 100, 10000, 500, 5},
    {"random_d05_fast_f500_n10000", 2, 0.05, true, 500, 10000, 500, 6},
    {"linear_d01_slow_f500_n9900", 3, 0.01, false, 500, 9900, 500, 7},
    {"random2_d01_fast_f500_n10000", 4, 0.01, true, 500, 10000, 500, 8},
    {"uniform_d05_slow_f500_n1000", 1, 0.05, false, 500, 1000, 4000, 9},
    {"random_d005_fast_f0_n1000", 2, 0.005, true, 0, 1000, 3000, 10},
    {"linear_d05_fast_f500_n1000", 3, 0.05, true, 500, 1000, 4000, 11},
    {"random2_d005_slow_f500_n1000", 4, 0.005, false, 500, 1000, 4000, 12},
};

// GoogleTest prints a configuration by its name (in test listings and failures), not as raw bytes.
void PrintTo(const Config& c, std::ostream* out) { *out << c.name; }

class Differential : public ::testing::TestWithParam<Config> {};

TEST_P(Differential, EngineMatchesTheLiteralReferenceBitForBit) {
  const Config& c = GetParam();
  const double step = c.stepAtUpperBound ? c.diameter / 2 : c.diameter / 20;
  const Parameters p = ValidateParameters({c.diameter, step, c.flux, c.free});
  ASSERT_EQ(p.Step, step) << "the step bound itself must pass validation";
  ASSERT_EQ(p.FreeCount, c.free);

  auto fast = std::make_unique<Simulation>();
  literal::LiteralSimulation* const ref = &literal::Fresh();
  ref->Distribution = c.distribution;
  ref->Rng.Seed(c.seed);
  const LayoutRequest request{p, *DistributionNumbered(c.distribution), c.seed};
  fast->Layout(request);
  ref->InitializeSimulation(p);
  std::string diff = testing::FirstDifference(*fast, *ref);
  ASSERT_TRUE(diff.empty()) << "after the layout: " << diff;
  std::unique_ptr<Simulation> others[3];
  for (int k = 0; k < 3; ++k) {
    others[k] = std::make_unique<Simulation>();
    if (k < 2) {
      others[k]->SetThreads(2 + k);
      testing::GridView(*others[k]).SetSmallestShare(1);
    } else {
      testing::GridView(*others[k]).KeepGeneral(true);
    }
    others[k]->Layout(request);
  }
  const char* const otherNames[] = {"2 threads", "3 threads", "the general cycle"};

  int64_t wraps = 0;
  std::vector<double> lastX(static_cast<std::size_t>(p.TotalCount) + 1);
  std::vector<double> lastY(lastX.size());
  for (int32_t cycle = 1; cycle <= c.cycles; ++cycle) {
    for (int32_t i = 1; i <= p.TotalCount; ++i) {
      lastX[i] = ref->Particles[i].X;
      lastY[i] = ref->Particles[i].Y;
    }
    fast->RunCycle();
    ref->RunCycle();
    diff = testing::FirstDifference(*fast, *ref);
    ASSERT_TRUE(diff.empty()) << "after cycle " << cycle << ": " << diff;
    for (int k = 0; k < 3; ++k) {
      others[k]->RunCycle();
      diff = testing::FirstDifference(*fast, *others[k]);
      ASSERT_TRUE(diff.empty()) << "after cycle " << cycle << " with " << otherNames[k] << ": " << diff;
    }
    if (cycle == 2) {
      EXPECT_TRUE(testing::GridView(*fast).Settled()) << "the free granules never settled";
      EXPECT_FALSE(testing::GridView(*others[2]).Settled());
    }
    for (int32_t i = 1; i <= p.TotalCount; ++i) {
      wraps += std::abs(ref->Particles[i].X - lastX[i]) > 2 * step || std::abs(ref->Particles[i].Y - lastY[i]) > 2 * step;
    }
  }

  int32_t deflected = 0;
  for (int32_t m = p.FreeCount + 1; m <= p.TotalCount; ++m) deflected += fast->Particles().Angle[m] != std::numbers::pi / 2;
  EXPECT_GT(wraps, 0) << "no granule wrapped around";
  if (c.flux > 0) {
    EXPECT_GT(fast->Collisions, 0) << "no strike happened";
    EXPECT_GT(deflected, 0) << "no flux granule was deflected";
  }
  RecordProperty("wraps", std::to_string(wraps));
  RecordProperty("strikes", std::to_string(fast->Collisions));
  RecordProperty("deflected", std::to_string(deflected));
  std::printf("  %s: %d cycles, %lld wraps, %lld strikes, %d flux granules deflected\n", c.name, c.cycles,
              static_cast<long long>(wraps), static_cast<long long>(fast->Collisions), deflected);
}

INSTANTIATE_TEST_SUITE_P(AllDistributionsAndBounds, Differential, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<Config>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace veltrane
