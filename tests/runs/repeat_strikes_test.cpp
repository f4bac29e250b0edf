// Repeat strikes: on strikes written by hand, and on a layout built around one pair that travels
// together, striking once every wrap period.

#include <gtest/gtest.h>

#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "runs/repeat_strikes.h"
#include "runs/verdict.h"
#include "veltrane/grid_view.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {
namespace {

TEST(RepeatStrikes, CountAStrikeByThePairThatStruckInThePassBefore) {
  constexpr int64_t kPeriod = 100;
  struct Hit {
    int64_t cycle;
    Strike strike;
  };
  struct Case {
    const char* what;
    std::vector<Hit> hits;
    int64_t repeats;
  };
  const Case cases[] = {
      {"once a period", {{10, {1, 7}}, {110, {1, 7}}, {210, {1, 7}}}, 2},
      {"just after a wrap, then a period on", {{95, {1, 7}}, {101, {1, 7}}, {201, {1, 7}}}, 2},
      {"one and a half periods is the most", {{0, {1, 7}}, {150, {1, 7}}, {301, {1, 7}}}, 1},
      {"another flux granule in between", {{0, {1, 7}}, {100, {1, 8}}, {200, {1, 7}}}, 0},
      {"two free granules, one flux granule", {{0, {1, 7}}, {100, {2, 7}}}, 0},
      {"a slot out of range is not counted", {{0, {9, 7}}, {100, {9, 7}}, {0, {0, 7}}, {100, {0, 7}}}, 0},
  };
  for (const Case& c : cases) {
    RepeatStrikes r(3, kPeriod);
    int64_t repeats = 0;
    for (const Hit& h : c.hits) repeats += r.Count(std::span<const Strike>(&h.strike, 1), h.cycle);
    EXPECT_EQ(repeats, c.repeats) << c.what;
  }
}

TEST(RepeatStrikes, ALockedPairStrikesOnceEveryWrapPeriodAndEachButTheFirstIsARepeat) {
  // Diameter 1/32 and step 1/128: exact in binary, a wrap period of 1,274 cycles.
  constexpr double D = 0.03125, S = 0.0078125, kUp = std::numbers::pi / 2;
  const int64_t period = WrapPeriod(D, S);
  ASSERT_EQ(period, 1274);
  Simulation sim;
  sim.Layout({Parameters{D, S, 2, 3, 5}, Distribution::Uniform, std::nullopt});
  ParticleTable& p = veltrane::testing::Writable(sim);
  auto place = [&](int32_t i, double x, double y, double angle) {
    p.X[static_cast<std::size_t>(i)] = x;
    p.Y[static_cast<std::size_t>(i)] = y;
    p.Angle[static_cast<std::size_t>(i)] = angle;
    p.Hit[static_cast<std::size_t>(i)] = 0;
  };
  // Free granule 1 and flux granule 4 overlap, both heading along +x: they wrap together, and each
  // wrap clears the free granule's mark. Flux granule 5 rises into free granule 2 once; 3 is apart.
  place(1, D, 2.25, 0);
  place(4, D, 2.25 + D / 2, 0);
  place(2, 5.05, 6.0, 0);
  place(5, 5.25, 5.8, kUp);
  place(3, 7.25, 8.75, 0);
  sim.Start();
  RepeatStrikes repeats(sim.FreeCount, period);
  std::vector<int64_t> pairCycles;
  std::set<std::pair<int32_t, int32_t>> others;
  int64_t repeated = 0, repeatedByPair = 0;
  for (int64_t cycle = 1; cycle <= 5 * period + 10; ++cycle) {
    sim.RunCycle();
    const auto strikes = sim.LastStrikes();
    for (const Strike& s : strikes) {
      if (s.free == 1 && s.flux == 4) {
        pairCycles.push_back(cycle);
      } else {
        others.insert({s.free, s.flux});
      }
    }
    const int64_t now = repeats.Count(strikes, cycle);
    repeated += now;
    if (!strikes.empty() && strikes.front().free == 1) repeatedByPair += now;
  }
  // At the first cycle, then at each wrap: after `period` cycles from X = Diameter.
  std::vector<int64_t> expected{1};
  for (int64_t k = 1; k <= 5; ++k) expected.push_back(k * period);
  EXPECT_EQ(pairCycles, expected);
  EXPECT_EQ(others, (std::set<std::pair<int32_t, int32_t>>{{2, 5}}));
  EXPECT_EQ(repeated, 5);
  EXPECT_EQ(repeatedByPair, 5);
}

}  // namespace
}  // namespace veltrane::runs
