// A run's measured window in blocks, and what the blocks say of the rate: the blocks against plain
// runs of the same layout, the drift's verdict on series known to fall, rise or hold, the batch-means
// error against a hand computation, and the flux granules' heading folded into (-pi, pi].

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "formats/series.h"
#include "runs/drift.h"
#include "runs/measured_run.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {
namespace {

constexpr int32_t kFlux = 500;

// Blocks of `length` cycles from cycle 1 with these strikes (the last `lastLength` long where given),
// and the halves they make when the window's half falls on a block's end.
struct Series {
  std::vector<Block> blocks;
  Halves halves;
};
Series BlocksOf(const std::vector<int64_t>& strikes, int64_t length, int64_t lastLength = 0) {
  Series s;
  int64_t cycle = 0;
  for (std::size_t k = 0; k < strikes.size(); ++k) {
    const int64_t n = k + 1 == strikes.size() && lastLength > 0 ? lastLength : length;
    Block b;
    b.firstCycle = cycle + 1;
    b.lastCycle = cycle + n;
    b.strikes = strikes[k];
    b.per1000 = static_cast<double>(strikes[k]) * 1000.0 / static_cast<double>(n);
    b.perFlux = static_cast<double>(strikes[k]) / (kFlux * static_cast<double>(n));
    s.blocks.push_back(b);
    cycle += n;
  }
  const std::size_t half = strikes.size() / 2;
  s.halves.firstCycles = static_cast<int64_t>(half) * length;
  s.halves.secondCycles = cycle - s.halves.firstCycles;
  s.halves.firstStrikes = std::accumulate(strikes.begin(), strikes.begin() + static_cast<std::ptrdiff_t>(half), int64_t{0});
  s.halves.secondStrikes = std::accumulate(strikes.begin() + static_cast<std::ptrdiff_t>(half), strikes.end(), int64_t{0});
  return s;
}

TEST(Drift, FlagsARateThatMovesAndNotOneThatHolds) {
  struct Case {
    const char* what;
    std::vector<int64_t> strikes;  // in blocks of 1,000 cycles
    std::optional<bool> settled;
  };
  const Case cases[] = {
      // The README's example (free 20,000, step 0.0025, distribution 2, seed 1), cycles 6,001-80,000.
      {"falls as the headings turn", {216, 196, 159, 125, 106, 87, 76, 61, 60, 52}, false},
      {"rises steadily", {50, 60, 70, 80, 90, 100, 110, 120, 130, 140}, false},
      {"holds, with noise", {200, 210, 190, 205, 195, 200, 210, 190, 200, 200}, true},
      {"holds exactly", {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, true},
      // A perfect line has an interval of no width, so the slope is certain, but the change is 0.5 %.
      {"drifts by less than the tolerance", {1000, 999, 998, 997, 996, 995, 994, 993, 992, 991}, true},
      // A noisy series whose halves differ by 20 % but whose slope's interval holds 0: not shown to drift.
      {"differs by halves, slope unsure", {300, 100, 300, 100, 300, 100, 250, 100, 250, 100}, true},
      {"two blocks: no slope", {300, 100}, std::nullopt},
      {"no strike in the first half", {0, 0, 0, 0, 0, 5, 6, 7, 8, 9}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Series s = BlocksOf(c.strikes, 1000);
    const Drift d = DriftOf(s.blocks, 1000, s.halves, 0.05);
    EXPECT_EQ(d.settled, c.settled);
    EXPECT_EQ(d.fullBlocks, static_cast<int64_t>(c.strikes.size()));
    if (c.strikes.size() >= 3) {
      ASSERT_TRUE(d.slope && d.slopeLow && d.slopeHigh);
      EXPECT_LE(*d.slopeLow, *d.slope);
      EXPECT_GE(*d.slopeHigh, *d.slope);
    } else {
      EXPECT_FALSE(d.slope);
    }
  }
}

TEST(Drift, TheSlopeTheHalvesAndTheErrorsAgainstAHandComputation) {
  {
    // Rates 1000, 999, ... 991 at the blocks' middles 500.5, 1500.5, ...: one strike per 1,000 cycles
    // fewer every 1,000 cycles; the halves 998 and 993 per 1,000 cycles.
    const Series s = BlocksOf({1000, 999, 998, 997, 996, 995, 994, 993, 992, 991}, 1000);
    const Drift d = DriftOf(s.blocks, 1000, s.halves, 0.05);
    EXPECT_NEAR(*d.slope, -1.0, 1e-12);
    EXPECT_NEAR(*d.slopeLow, -1.0, 1e-9);
    EXPECT_NEAR(*d.slopeHigh, -1.0, 1e-9);
    EXPECT_DOUBLE_EQ(*d.firstHalf, 998.0);
    EXPECT_DOUBLE_EQ(*d.secondHalf, 993.0);
    EXPECT_DOUBLE_EQ(*d.change, -5.0 / 998.0);
  }
  {
    // Rates 200, 210, 190, 205, 195: mean 200, squares 0 + 100 + 100 + 25 + 25 = 250, sd sqrt(250 / 4),
    // se = sd / sqrt(5) = sqrt(12.5); per flux granule the same over 500 x 1,000.
    const Series s = BlocksOf({200, 210, 190, 205, 195}, 1000);
    const Drift d = DriftOf(s.blocks, 1000, s.halves, 0.05);
    EXPECT_NEAR(*d.per1000Se, std::sqrt(12.5), 1e-12);
    EXPECT_NEAR(*d.perFluxSe, std::sqrt(12.5) / (kFlux * 1000.0), 1e-18);
    // The README's falling run: halves 802 and 336 strikes in 5,000 cycles each.
    const Series fall = BlocksOf({216, 196, 159, 125, 106, 87, 76, 61, 60, 52}, 1000);
    const Drift f = DriftOf(fall.blocks, 1000, fall.halves, 0.05);
    EXPECT_DOUBLE_EQ(*f.firstHalf, 160.4);
    EXPECT_DOUBLE_EQ(*f.secondHalf, 67.2);
    EXPECT_NEAR(*f.change, (67.2 - 160.4) / 160.4, 1e-15);
    EXPECT_LT(*f.slopeHigh, 0.0);
  }
  {
    // A shorter last block is listed but takes no part in the slope or the errors: the four full blocks
    // hold exactly, whatever the last one says.
    const Series s = BlocksOf({100, 100, 100, 100, 900}, 1000, 500);
    const Drift d = DriftOf(s.blocks, 1000, s.halves, 0.05);
    EXPECT_EQ(d.fullBlocks, 4);
    EXPECT_DOUBLE_EQ(*d.slope, 0.0);
    EXPECT_DOUBLE_EQ(*d.per1000Se, 0.0);
  }
  {
    // One block: no error, no slope.
    const Series s = BlocksOf({100}, 1000);
    const Drift d = DriftOf(s.blocks, 1000, s.halves, 0.05);
    EXPECT_FALSE(d.per1000Se);
    EXPECT_FALSE(d.settled);
  }
}

TEST(Drift, TheHeadingIsFoldedIntoMinusPiToPi) {
  constexpr double kPi = 3.141592653589793, kTwoPi = 6.283185307179586;
  ParticleTable p;
  const double angles[] = {4.0, -kPi, 0.5, -0.25, 3.0};
  const uint8_t flux[] = {1, 1, 1, 1, 0};  // the last is a free granule: not counted
  for (std::size_t k = 0; k < 5; ++k) {
    p.Angle[k + 1] = angles[k];
    p.IsFlux[k + 1] = flux[k];
  }
  // 4 is -2.28 once folded; -pi is pi.
  EXPECT_DOUBLE_EQ(*FluxHeading(p, 5), ((kTwoPi - 4.0) + kPi + 0.5 + 0.25) / 4.0);
  p.IsFlux[1] = p.IsFlux[2] = p.IsFlux[3] = p.IsFlux[4] = 0;
  EXPECT_FALSE(FluxHeading(p, 5));
}

std::unique_ptr<Simulation> LaidOut(const char* free, int32_t distribution, uint64_t seed) {
  auto sim = std::make_unique<Simulation>();
  const RunSetup setup = SetUpParameters({free, "500", "0.01", "0.005", ""}, ".", ",");
  sim->Layout({setup.used, *DistributionNumbered(distribution), seed});
  sim->Start();
  return sim;
}

TEST(Blocks, AddUpToTheWindowAndEqualPlainRunsOfTheSameLayout) {
  struct Case {
    int64_t cycles, warmup, blocks;
    std::size_t count;  // blocks expected
  };
  const Case cases[] = {{900, 100, 200, 4}, {950, 100, 200, 5}, {300, 0, 0, 10}, {7, 0, 0, 7}, {50, 50, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("cycles " + std::to_string(c.cycles) + " warmup " + std::to_string(c.warmup) + " blocks " +
                 std::to_string(c.blocks));
    auto sim = LaidOut("3000", 2, 7);
    const RunOutcome run = RunMeasured(*sim, {c.cycles, c.warmup, 0, c.blocks, 0.05});
    ASSERT_EQ(run.blocks.size(), c.count);
    int64_t sum = 0, next = c.warmup + 1;
    for (const Block& b : run.blocks) {
      EXPECT_EQ(b.firstCycle, next);
      next = b.lastCycle + 1;
      sum += b.strikes;
      // The same layout run plainly to the block's ends: its strikes are the difference.
      auto before = LaidOut("3000", 2, 7), after = LaidOut("3000", 2, 7);
      for (int64_t k = 0; k < b.firstCycle - 1; ++k) before->RunCycle();
      for (int64_t k = 0; k < b.lastCycle; ++k) after->RunCycle();
      EXPECT_EQ(b.strikes, after->Collisions - before->Collisions);
      EXPECT_EQ(b.fluxHeading, FluxHeading(*after));
      EXPECT_DOUBLE_EQ(*b.per1000, static_cast<double>(b.strikes) * 1000.0 / static_cast<double>(b.Cycles()));
    }
    if (!run.blocks.empty()) {
      EXPECT_EQ(run.blocks.back().lastCycle, c.cycles);
    }
    EXPECT_EQ(sum, run.measures.measuredStrikes);
    // The halves come from the counts at the window's middle.
    if (c.cycles - c.warmup >= 2) {
      auto half = LaidOut("3000", 2, 7);
      const int64_t middle = c.warmup + (c.cycles - c.warmup) / 2;
      for (int64_t k = 0; k < middle; ++k) half->RunCycle();
      const double firstStrikes = static_cast<double>(half->Collisions - run.collisionsAfterWarmup);
      EXPECT_DOUBLE_EQ(*run.drift.firstHalf, firstStrikes * 1000.0 / static_cast<double>(middle - c.warmup));
    }
  }
}

TEST(Blocks, SeriesRowsCarryTheHeadingAndOlderFilesStillRead) {
  const std::optional<SeriesRow> now = ParseSeriesRow("100,5,5,0.25,1.5");
  ASSERT_TRUE(now);
  EXPECT_EQ(now->fluxHeading, 1.5);
  EXPECT_EQ(FormatSeriesRow(*now), "100,5,5,0.25,1.5\n");
  const std::optional<SeriesRow> none = ParseSeriesRow("100,5,5,0.25,");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->fluxHeading);
  const std::optional<SeriesRow> before = ParseSeriesRow("100,5,5,0.25", false);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->collisions, 5);
  for (const char* bad : {"100,5,5,0.25", "100,5,5,0.25,-1", "100,5,5,0.25,x", "100,5,5,0.25,1,2"}) {
    EXPECT_FALSE(ParseSeriesRow(bad)) << bad;
  }
  EXPECT_FALSE(ParseSeriesRow("100,5,5,0.25,1.5", false));
}

// A bare number is a fraction; one of 1 or more is what nobody means by it ("5" would be 500 %), so it
// is refused with the hint; a share that large is given with its sign.
TEST(Blocks, TheToleranceReadsAsAShare) {
  struct Case {
    const char* text;
    std::optional<double> share;
    const char* error = "";  // part of the refusal
  };
  const Case cases[] = {{"5%", 0.05},
                        {"0.05", 0.05},
                        {"0", 0.0},
                        {"0.999", 0.999},
                        {"12.5%", 0.125},
                        {"500%", 5.0},
                        {"100%", 1.0},
                        {"5", std::nullopt, "not \"5\": did you mean 5%? (a fraction of 1 or more is written with %, as 500%)"},
                        {"1", std::nullopt, "did you mean 1%?"},
                        {"1.0", std::nullopt, "did you mean 1.0%?"},
                        {"-1", std::nullopt, "takes a share from 0"},
                        {"%", std::nullopt},
                        {"five", std::nullopt},
                        {"inf", std::nullopt},
                        {"", std::nullopt}};
  for (const Case& c : cases) {
    double out = -7;
    const std::string error = tools::Share("--settle-tolerance", &out)(c.text);
    EXPECT_EQ(error.empty(), c.share.has_value()) << c.text << ": " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    if (c.share) {
      EXPECT_DOUBLE_EQ(out, *c.share) << c.text;
    }
  }
}

}  // namespace
}  // namespace veltrane::runs
