// The drift verdict on series whose truth is set, on five real runs kept as a fixture, and its parts:
// the wrap period against the engine, the batches, the distributions' tails.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runs/distributions.h"
#include "runs/verdict.h"
#include "synthetic.h"
#include "veltrane/grid_view.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {
namespace {

using testing::Kind;
using testing::SyntheticWindow;

// Each case sets X[1] to the value a wrap leaves and counts engine cycles until it holds that
// value again. The comparison is exact, so it relies on a wrap storing the diameter itself, not a
// sum near it.
TEST(WrapPeriod, IsTheCyclesAFreeGranuleTakesBetweenTwoWrapsInTheEngine) {
  struct Case {
    double diameter, step;
  };
  const Case cases[] = {{0.01, 0.0025}, {0.01, 0.005}, {0.03125, 0.0078125}, {0.05, 0.025}, {0.005, 0.00025}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "diameter " << c.diameter << ", step " << c.step);
    Simulation sim;
    sim.Layout({Parameters{c.diameter, c.step, 0, 1, 1}, Distribution::Uniform, std::nullopt});
    veltrane::testing::Writable(sim).X[1] = c.diameter;  // as a wrap leaves it
    sim.Start();
    int64_t cycles = 0;
    // The body must run before the condition, since X[1] starts at the value that ends the loop.
    // The cap of 100,000 cycles turns a granule that never returns to it into a failed comparison,
    // not an endless loop.
    do {
      sim.RunCycle();
      ++cycles;
    } while (sim.Particles().X[1] != c.diameter && cycles < 100'000);
    EXPECT_EQ(WrapPeriod(c.diameter, c.step), cycles);
  }
  // The README's runs: (10 - 1.5 x 0.01 - 0.0025) / 0.0025 cycles, 3,993 in the engine's additions.
  EXPECT_EQ(WrapPeriod(0.01, 0.0025), 3993);
}

// Batches start at 3 cycles with room for 4. The first twelve cycles sum to 3, 1, 15 and 3; the
// fourth sum fills the table, so the pairs become 3 + 1 = 4 and 15 + 3 = 18.
TEST(WrapBatches, KeepWholeBatchesAndDoubleTheirLengthWhenFull) {
  WrapBatches b(3, 4);
  const int64_t perCycle[] = {1, 0, 2, 0, 0, 1, 5, 5, 5, 1, 1, 1, 2, 2};
  std::vector<std::vector<int64_t>> seen;
  for (const int64_t s : perCycle) {
    b.Add(s);
    // A copy after each Add, so seen[i] is the state after i + 1 cycles: seen[2] is the first with
    // a whole batch of 3.
    seen.push_back(b.Strikes());
  }
  EXPECT_EQ(seen[1], (std::vector<int64_t>{}));      // a batch under way is not shown
  EXPECT_EQ(seen[2], (std::vector<int64_t>{3}));
  EXPECT_EQ(seen[8], (std::vector<int64_t>{3, 1, 15}));
  // The fourth batch fills the table: pairs merge into batches of 6 cycles.
  EXPECT_EQ(seen[11], (std::vector<int64_t>{4, 18}));
  EXPECT_EQ(b.BatchCycles(), 6);
  EXPECT_EQ(b.Strikes(), (std::vector<int64_t>{4, 18}));  // cycles 13 and 14 are under way
  // The merged length holds for new batches too: the 2 + 2 already under way need four more cycles
  // to make 6, and then show as 4.
  for (int k = 0; k < 4; ++k) b.Add(0);
  EXPECT_EQ(b.Strikes(), (std::vector<int64_t>{4, 18, 4}));
}

// 4,000 / 200 = 20 grains, so each batch handed to JudgeRun spans exactly one wrap period. Over a
// whole period the periodic kind's sine sums to zero, which leaves that series a steady expected
// 400 strikes per batch when it does not fall.
constexpr std::size_t kGrainsPerPeriod = SyntheticWindow::kPeriod / SyntheticWindow::kGrain;

RunVerdict JudgeSynthetic(Kind kind, double fall, uint64_t seed, int64_t periods = SyntheticWindow::kPeriods) {
  return JudgeRun(testing::Batched(testing::SyntheticGrains(kind, fall, seed, periods), kGrainsPerPeriod),
                  SyntheticWindow::kPeriod);
}

// The share of draws called drift is held between two bounds: at most 60 of 1,000 for a stationary
// series, at least 800 for a falling one of 100 periods. The falling series of 32 periods accepts
// any share and is there for its printed figure and its count of short verdicts.
TEST(RunVerdict, RarelyCallsAStationarySeriesDriftingAndMostlyCatchesAThirtyPercentFall) {
  struct Case {
    const char* what;
    Kind kind;
    double fall;
    int64_t periods;
    double least, most;  // of the share of draws called drift
  };
  const Case cases[] = {
      {"independent overdispersed counts", Kind::Independent, 0.0, 100, 0.0, 0.06},
      {"AR(1), phi = 0.7 over 1,000-cycle steps", Kind::Ar1, 0.0, 100, 0.0, 0.06},
      {"a swing over each wrap period", Kind::Periodic, 0.0, 100, 0.0, 0.06},
      {"independent, falling 30 %", Kind::Independent, 0.3, 100, 0.80, 1.0},
      {"AR(1), falling 30 %", Kind::Ar1, 0.3, 100, 0.80, 1.0},
      {"periodic, falling 30 %", Kind::Periodic, 0.3, 100, 0.80, 1.0},
      // The shortest windows it judges hold the level too (and have less power).
      {"AR(1), 32 wrap periods", Kind::Ar1, 0.0, 32, 0.0, 0.06},
      {"AR(1), 32 wrap periods, falling 30 %", Kind::Ar1, 0.3, 32, 0.0, 1.0},
  };
  constexpr int kDraws = 1000;
  // The seed runs on through the cases, so no two share a draw: the first takes 1 to 1,000, the
  // second 1,001 to 2,000. Adding or moving a case changes the draws of those after it, and so
  // their shares.
  uint64_t seed = 1;
  for (const Case& c : cases) {
    int drift = 0, tooShort = 0;
    for (int d = 0; d < kDraws; ++d) {
      const RunVerdict v = JudgeSynthetic(c.kind, c.fall, seed++, c.periods);
      drift += v.verdict == Verdict::Drift;
      tooShort += v.verdict == Verdict::TooShort;
    }
    const double share = static_cast<double>(drift) / kDraws;
    std::printf("%-42s drift in %5.1f %%, too short in %4.1f %% of 1,000 draws\n", c.what, 100 * share,
                100.0 * tooShort / kDraws);
    EXPECT_GE(share, c.least) << c.what;
    EXPECT_LE(share, c.most) << c.what;
    // Without this limit a stationary case could pass by being called too short every time. Up to
    // 10 draws of 1,000 may be so at 100 periods, up to 200 at 32.
    EXPECT_LE(tooShort, c.periods == 100 ? kDraws / 100 : kDraws / 5) << c.what;
  }
}

TEST(RunVerdict, SaysHowFarADriftingWindowMovedAndGivesNoErrorThere) {
  const RunVerdict v = JudgeSynthetic(Kind::Independent, 0.3, 77);
  ASSERT_EQ(v.verdict, Verdict::Drift);
  // An ASSERT, because the values are dereferenced below and the test must stop if one is absent.
  ASSERT_TRUE(v.change && v.changeLow && v.changeHigh && v.pValue);
  // A linear fall of 30 % over the window, fitted as an exponential: about -30 % to -35 %.
  EXPECT_LT(*v.changeLow, -0.25);
  // Together with the line above, this asks only that the interval reach into the range from -42 %
  // to -25 %, since its ends vary with the draw.
  EXPECT_GT(*v.changeHigh, -0.42);
  EXPECT_LT(*v.changeLow, *v.change);
  EXPECT_LT(*v.change, *v.changeHigh);
  EXPECT_LT(*v.pValue, 0.01);
  EXPECT_FALSE(v.per1000Se) << "an error of a rate that moved";
  EXPECT_EQ(v.batches, 100);
  EXPECT_EQ(v.batchCycles, 4000);
}

TEST(RunVerdict, GivesTheBatchMeansErrorOfAStillRateWithItsAutocorrelation) {
  // A still rate of 100 strikes per 1,000 cycles: the mean of 100 batches of 400 Poisson strikes has
  // an error of sqrt(400) / 4 / sqrt(100) = 0.5 strikes per 1,000 cycles; AR(1) noise makes it larger:
  // its rate's mean over 400,000 cycles has 20 % x 100 x sqrt(5.67 / 400) = 2.4, with the counts' own
  // noise about 2.45. Of the draws where no drift was detected, the first.
  struct Case {
    Kind kind;
    double se, within;
  };
  for (const Case& c : {Case{Kind::Periodic, 0.5, 0.15}, Case{Kind::Ar1, 2.45, 0.9}}) {
    RunVerdict v;
    // Draws are judged until one shows no drift, because a drifting one carries no error to check.
    // This needs a default RunVerdict to hold some verdict other than NoDrift; otherwise the loop
    // would end before judging anything.
    for (uint64_t seed = 5; v.verdict != Verdict::NoDrift; ++seed) v = JudgeSynthetic(c.kind, 0, seed);
    ASSERT_TRUE(v.per1000Se && v.autocorrelationTime);
    EXPECT_NEAR(*v.per1000Se, c.se, c.within);
    // Four AR(1) steps make one batch, and the last step of a batch still correlates with the
    // first of the next, so the time must exceed that of independent batches. The periodic kind's
    // batches are independent Poisson counts and get no such bound.
    if (c.kind == Kind::Ar1) {
      EXPECT_GT(*v.autocorrelationTime, 1.2);
    }
  }
}

// Each limit is met alone: 31 periods hold 12,400 strikes, far above 100, while 33 periods are
// enough but hold only 33 x 3 = 99. The empty run misses both limits and must name the periods.
TEST(RunVerdict, IsTooShortToTellWithFewPeriodsOrFewStrikes) {
  struct Case {
    const char* what;
    std::vector<int64_t> batches;
    const char* why;
  };
  const Case cases[] = {
      {"31 wrap periods", std::vector<int64_t>(31, 400), "fewer than 32 wrap periods"},
      {"none", {}, "fewer than 32 wrap periods"},
      {"99 strikes in 33 periods", std::vector<int64_t>(33, 3), "fewer than 100 strikes"},
  };
  for (const Case& c : cases) {
    const RunVerdict v = JudgeRun(c.batches, 4000);
    EXPECT_EQ(v.verdict, Verdict::TooShort) << c.what;
    EXPECT_STREQ(v.tooShort, c.why) << c.what;
    EXPECT_FALSE(v.pValue || v.per1000Se) << c.what;
  }
}

TEST(RunVerdict, TakesACourseWithoutNoiseAsItIs) {
  // A still rate, and strikes whose logarithm (+ 0.5) rises in a straight line: (3^i - 1) / 2.
  std::vector<int64_t> flat(40, 50), rising(40);
  int64_t power = 1;  // 3^i, up to 3^39 < 2^63
  for (std::size_t i = 0; i < rising.size(); ++i) {
    // Skipping the first step leaves the last power at 3^39. One more multiplication would give
    // about 1.2e19, beyond int64_t.
    if (i > 0) power *= 3;
    rising[i] = (power - 1) / 2;
  }
  // Neither course leaves any scatter about its fit, so there is no noise to weigh a slope
  // against. The p values must come out as exactly 1 and 0; a NaN from 0 / 0 would fail the
  // comparisons.
  const RunVerdict still = JudgeRun(flat, 4000);
  EXPECT_EQ(still.verdict, Verdict::NoDrift);
  EXPECT_EQ(still.pValue, 1.0);
  EXPECT_EQ(still.per1000Se, 0.0);
  const RunVerdict rises = JudgeRun(rising, 4000);
  EXPECT_EQ(rises.verdict, Verdict::Drift);
  EXPECT_EQ(rises.pValue, 0.0);
}

// The five runs of the README's early window (10,000 free granules, distribution 2, cycles 6,001 to
// 16,000), each cycle's strikes.
std::map<int, std::vector<int64_t>> EarlyWindow() {
  // If the file cannot be opened nothing is read and the map stays empty, which the check for five
  // runs in the next test reports.
  std::ifstream in(VELTRANE_RUNS_DATA "/early-window.txt");
  std::map<int, std::vector<int64_t>> runs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find(' ');
    std::vector<int64_t>& strikes = runs[std::stoi(line.substr(0, space))];
    // One character per cycle, so a cycle's strikes must be a single digit, 0 to 9.
    for (std::size_t i = space + 1; i < line.size(); ++i) strikes.push_back(line[i] - '0');
  }
  return runs;
}

// Replays seed 1 through the engine and compares all 10,000 cycles; the other four runs are
// checked only for their length.
TEST(EarlyWindow, TheFixtureIsARunOfTheEngine) {
  const auto runs = EarlyWindow();
  ASSERT_EQ(runs.size(), 5u);
  for (const auto& [seed, strikes] : runs) ASSERT_EQ(strikes.size(), 10'000u) << "seed " << seed;
  Simulation sim;
  ParameterTexts texts{"10000", "500", "0.01", "0.0025", ""};
  sim.Rng.Seed(1);
  sim.Layout({ValidateParameterTexts(texts, "."), Distribution::GradientRandom, std::nullopt});
  sim.Start();
  std::vector<int64_t> seen;
  for (int cycle = 1; cycle <= 16'000; ++cycle) {
    const int32_t strikes = sim.RunCycle().strikes;
    // The first 6,000 cycles are run but not kept, because the state at cycle 6,001 depends on
    // them.
    if (cycle > 6000) seen.push_back(strikes);
  }
  EXPECT_EQ(seen, runs.at(1));
}

TEST(EarlyWindow, EachRunIsTooShortToTellAndTheirSeedsDrift) {
  const auto runs = EarlyWindow();
  std::vector<double> first, second;
  for (const auto& [seed, strikes] : runs) {
    // The period is 3,993 cycles, so 10,000 cycles give two whole batches (7,986 cycles) and leave
    // 2,014 under way, uncounted.
    WrapBatches batches(WrapPeriod(0.01, 0.0025));
    int64_t halves[2] = {0, 0};
    for (std::size_t c = 0; c < strikes.size(); ++c) {
      batches.Add(strikes[c]);
      // Cycles 0 to 4,999 go to the first half, the rest to the second. Dividing each by 5 below
      // gives a rate per 1,000 cycles, and the same index in both vectors is the same seed.
      halves[c < strikes.size() / 2 ? 0 : 1] += strikes[c];
    }
    // Two whole wrap periods in 10,000 cycles: no run can tell alone, whatever blocks it is shown in.
    const RunVerdict v = JudgeRun(batches);
    EXPECT_EQ(v.verdict, Verdict::TooShort) << "seed " << seed;
    EXPECT_EQ(v.batches, 2) << "seed " << seed;
    first.push_back(static_cast<double>(halves[0]) / 5.0);   // strikes per 1,000 cycles
    second.push_back(static_cast<double>(halves[1]) / 5.0);
  }
  // Every seed fell, by 27 % to 37 %: the paired t test says drift, while five signs alone cannot
  // reach 5 % (2 / 32).
  const SeedsVerdict s = JudgeSeeds(first, second);
  EXPECT_EQ(s.verdict, Verdict::Drift);
  EXPECT_EQ(s.pairs, 5);
  EXPECT_EQ(s.fell, 5);
  ASSERT_TRUE(s.pValue && s.signPValue && s.change && s.relativeChange && s.relativeLow && s.relativeHigh);
  EXPECT_LT(*s.pValue, 1e-3);
  EXPECT_DOUBLE_EQ(*s.signPValue, 0.0625);
  // The tolerance can be this tight because the counts are whole: 3,661 fewer strikes / (5 seeds x
  // 5 thousand cycles) = 146.44.
  EXPECT_NEAR(*s.change, -146.44, 1e-9);
  EXPECT_NEAR(*s.relativeChange, -0.318, 0.001);
  EXPECT_LT(*s.relativeLow, *s.relativeChange);
  EXPECT_LT(*s.relativeHigh, -0.2);
}

TEST(SeedsVerdict, HoldsItsLevelOverStationarySeedsAndCatchesTheFall) {
  struct Case {
    const char* what;
    Kind kind;
    double fall;
    double least, most;
  };
  const Case cases[] = {
      {"five AR(1) seeds of 25 wrap periods", Kind::Ar1, 0.0, 0.0, 0.06},
      {"five independent seeds", Kind::Independent, 0.0, 0.0, 0.06},
      {"five periodic seeds", Kind::Periodic, 0.0, 0.0, 0.06},
      {"five AR(1) seeds falling 30 %", Kind::Ar1, 0.3, 0.80, 1.0},
      {"five independent seeds falling 30 %", Kind::Independent, 0.3, 0.80, 1.0},
  };
  // Starts far above the 8,000 seeds of the single-run test, so the two share no series. Each draw
  // takes five.
  uint64_t seed = 100'000;
  for (const Case& c : cases) {
    int drift = 0;
    for (int d = 0; d < 1000; ++d) {
      std::vector<double> first, second;
      for (int s = 0; s < 5; ++s) {
        // 25 periods give 500 grains, 250 to a half. A half is 12.5 periods, so the periodic swing
        // does not cancel within it; what remains depends on the phase, drawn anew for each seed,
        // and so scatters about zero over the seeds.
        const auto grains = testing::SyntheticGrains(c.kind, c.fall, seed++, 25);
        const std::size_t half = grains.size() / 2;
        double a = 0, b = 0;
        // The conditional yields a reference, so the grain is added to a or to b. Raw sums compare
        // directly because both halves have the same length.
        for (std::size_t g = 0; g < grains.size(); ++g) (g < half ? a : b) += static_cast<double>(grains[g]);
        first.push_back(a);
        second.push_back(b);
      }
      if (JudgeSeeds(first, second).verdict == Verdict::Drift) ++drift;
    }
    const double share = drift / 1000.0;
    std::printf("%-42s drift in %5.1f %% of 1,000 draws\n", c.what, 100 * share);
    EXPECT_GE(share, c.least) << c.what;
    EXPECT_LE(share, c.most) << c.what;
  }
}

TEST(SeedsVerdict, NeedsTwoSeedsAndTakesAnEqualChangeAsCertain) {
  const double one[] = {100};
  EXPECT_EQ(JudgeSeeds(one, one).verdict, Verdict::TooShort);
  // Each pair falls by 10, so the differences have no spread and the p value is exactly 0. The
  // relative change is the mean difference over the first mean, -10 / 200 = -0.05; averaging the
  // seeds' own ratios would give about -0.061.
  const double before[] = {100, 200, 300}, after[] = {90, 190, 290}, same[] = {100, 200, 300};
  const SeedsVerdict fell = JudgeSeeds(before, after);
  EXPECT_EQ(fell.verdict, Verdict::Drift);
  EXPECT_EQ(fell.pValue, 0.0);
  EXPECT_DOUBLE_EQ(*fell.relativeChange, -0.05);
  const SeedsVerdict held = JudgeSeeds(before, same);
  EXPECT_EQ(held.verdict, Verdict::NoDrift);
  EXPECT_EQ(held.pValue, 1.0);
  EXPECT_EQ(held.signPValue, 1.0);
}

// The quantile takes the upper tail's probability, so 0.025 asks for the 97.5 % point. The sign
// test takes the two counts, not a count and a total: (1, 9) gives 2 x (1 + 10) / 1,024 =
// 0.021484375.
TEST(Distributions, TailsAgreeWithTheirTables) {
  struct Case {
    const char* what;
    double got, expected;
  };
  // Values from SciPy's t, f and binomtest.
  const Case cases[] = {
      {"t > 2.776, 4 degrees", StudentTUpper(2.776, 4), 0.0250113891599882},
      {"t > 1.5, 2.5 degrees", StudentTUpper(1.5, 2.5), 0.12391822654314802},
      {"t > -1, 7 degrees", StudentTUpper(-1, 7), 0.8246916685898963},
      {"t 97.5 %, 1 degree", StudentTUpperQuantile(0.025, 1), 12.706204736432102},
      {"t 97.5 %, 4.5 degrees", StudentTUpperQuantile(0.025, 4.5), 2.6589123472044043},
      {"t 97.5 %, a million degrees", StudentTUpperQuantile(0.025, 1e6), 1.959966356814107},
      {"F > 3, (3, 10)", FisherFUpper(3.0, 3, 10), 0.0817469518098247},
      {"F > 0.5, (3, 2.7)", FisherFUpper(0.5, 3, 2.7), 0.7107920192721576},
      {"F > 20, (3, 50)", FisherFUpper(20, 3, 50), 1.1815973950329882e-08},
      {"signs 0 of 5", SignTestTwoSided(0, 5), 0.0625},
      {"signs 2 of 5", SignTestTwoSided(2, 3), 1.0},
      {"signs 1 of 10", SignTestTwoSided(1, 9), 0.021484375},
      {"signs 40 of 100", SignTestTwoSided(40, 60), 0.05688793364098088},
  };
  // The tolerance is absolute up to an expected value of 1 and relative above it: 1e-9 for the
  // probabilities, about 1.3e-8 for the quantile 12.7.
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-9 * std::max(1.0, c.expected)) << c.what;
  // The edges are exact: all of an F distribution lies above 0, and no signs at all are evidence
  // of nothing.
  EXPECT_EQ(FisherFUpper(0, 3, 10), 1.0);
  EXPECT_EQ(SignTestTwoSided(0, 0), 1.0);
}

}  // namespace
}  // namespace veltrane::runs
