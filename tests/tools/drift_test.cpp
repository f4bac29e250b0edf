// A run's measured window: its blocks against plain runs of the same layout, the halves against a
// hand computation, a verdict that the blocks shown do not change, the repeat strikes of the blocks,
// the series and the window, and the flux granules' heading folded into (-pi, pi].

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "formats/series.h"
#include "runs/drift.h"
#include "runs/measured_run.h"
#include "tools/common/arguments.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {
namespace {

constexpr int32_t kFlux = 500;

TEST(Drift, TheHalvesAndTheErrorAgainstAHandComputation) {
  // The halves as 998 and 993 strikes per 1,000 cycles over 5,000 cycles each.
  WrapBatches none(4000);
  const Drift d = DriftOf(none, {5000, 4990, 5000, 4965}, 1000, kFlux, 3);
  EXPECT_DOUBLE_EQ(*d.firstHalf, 998.0);
  EXPECT_DOUBLE_EQ(*d.secondHalf, 993.0);
  EXPECT_DOUBLE_EQ(*d.change, -5.0 / 998.0);
  EXPECT_EQ(d.blockCycles, 1000);
  EXPECT_EQ(d.repeatStrikes, 3);
  EXPECT_EQ(d.verdict, Verdict::TooShort);
  EXPECT_EQ(d.batches, 0);
  // No strike in the first half: no change to tell.
  EXPECT_FALSE(DriftOf(none, {5000, 0, 5000, 7}, 1000, kFlux).change);
  // 40 wrap periods of 400 strikes each: a still rate of 100 strikes per 1,000 cycles, no error spread;
  // per flux granule the error over 1,000 x 500.
  WrapBatches still(4000);
  for (int64_t c = 0; c < 40 * 4000; ++c) still.Add(c % 10 == 0 ? 1 : 0);
  const Drift s = DriftOf(still, {80000, 8000, 80000, 8000}, 16000, kFlux);
  EXPECT_EQ(s.verdict, Verdict::NoDrift);
  EXPECT_EQ(s.batches, 40);
  EXPECT_EQ(s.batchCycles, 4000);
  ASSERT_TRUE(s.per1000Se && s.perFluxSe);
  EXPECT_DOUBLE_EQ(*s.per1000Se, 0.0);
  EXPECT_DOUBLE_EQ(*s.perFluxSe, 0.0);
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
    const RunOutcome run = RunMeasured(*sim, {c.cycles, c.warmup, 0, c.blocks});
    ASSERT_EQ(run.blocks.size(), c.count);
    int64_t sum = 0, repeats = 0, next = c.warmup + 1;
    for (const Block& b : run.blocks) {
      EXPECT_EQ(b.firstCycle, next);
      next = b.lastCycle + 1;
      sum += b.strikes;
      ASSERT_TRUE(b.repeatStrikes);
      EXPECT_LE(*b.repeatStrikes, b.strikes);
      repeats += *b.repeatStrikes;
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
    EXPECT_EQ(repeats, run.drift.repeatStrikes);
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

// A field of wrap period 396 cycles (diameter 0.05, step 0.025), so that a short run holds 50 of them.
std::unique_ptr<Simulation> Coarse(uint64_t seed) {
  auto sim = std::make_unique<Simulation>();
  const RunSetup setup = SetUpParameters({"1000", "500", "0.05", "0.025", ""}, ".", ",");
  sim->Layout({setup.used, Distribution::GradientRandom, seed});
  sim->Start();
  return sim;
}

TEST(Verdict, IsTheSameWhateverBlocksAreShown) {
  constexpr int64_t kCycles = 22'000, kWarmup = 2000;
  ASSERT_EQ(WrapPeriod(0.05, 0.025), 396);
  std::optional<Drift> first;
  for (const int64_t blocks : {0, 7, 5000}) {
    SCOPED_TRACE("blocks " + std::to_string(blocks));
    auto sim = Coarse(3);
    const RunOutcome run = RunMeasured(*sim, {kCycles, kWarmup, 0, blocks});
    const Drift& d = run.drift;
    EXPECT_EQ(d.blockCycles, BlockCyclesFor(kCycles - kWarmup, blocks));
    ASSERT_TRUE(d.verdict && d.batches && d.batchCycles);
    EXPECT_EQ(*d.batches, (kCycles - kWarmup) / 396);
    EXPECT_EQ(*d.batchCycles, 396);
    if (!first) {
      first = d;
      EXPECT_NE(*d.verdict, Verdict::TooShort) << d.tooShort;
      continue;
    }
    EXPECT_EQ(d.verdict, first->verdict);
    EXPECT_EQ(d.pValue, first->pValue);
    EXPECT_EQ(d.trend, first->trend);
    EXPECT_EQ(d.autocorrelationTime, first->autocorrelationTime);
    EXPECT_EQ(d.per1000Se, first->per1000Se);
    EXPECT_EQ(d.repeatStrikes, first->repeatStrikes);
  }
}

TEST(Blocks, SeriesRowsCarryTheRepeatStrikesOfTheirCycles) {
  auto sim = Coarse(5);
  std::vector<SeriesRow> rows;
  RunHooks hooks;
  hooks.row = [&](const SeriesRow& row) { rows.push_back(row); };
  const RunOutcome run = RunMeasured(*sim, {8000, 0, 1000, 2000}, hooks);
  ASSERT_EQ(rows.size(), 8u);
  int64_t repeats = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_TRUE(rows[k].repeatStrikes);
    repeats += *rows[k].repeatStrikes;
    // Rows of 1,000 cycles, blocks of 2,000: each block is two rows.
    if (k % 2 == 1) {
      EXPECT_EQ(*rows[k - 1].repeatStrikes + *rows[k].repeatStrikes, run.blocks[k / 2].repeatStrikes);
    }
  }
  EXPECT_EQ(repeats, run.drift.repeatStrikes);
  EXPECT_GT(repeats, 0) << "a field this coarse holds pairs that travel together";
}

TEST(Blocks, SeriesRowsCarryTheHeadingAndTheRepeatsAndOlderFilesStillRead) {
  const std::optional<SeriesRow> now = ParseSeriesRow("100,5,5,0.25,1.5,2");
  ASSERT_TRUE(now);
  EXPECT_EQ(now->fluxHeading, 1.5);
  EXPECT_EQ(now->repeatStrikes, 2);
  EXPECT_EQ(FormatSeriesRow(*now), "100,5,5,0.25,1.5,2\n");
  const std::optional<SeriesRow> none = ParseSeriesRow("100,5,5,0.25,,");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->fluxHeading);
  EXPECT_FALSE(none->repeatStrikes);
  EXPECT_EQ(FormatSeriesRow(*none), "100,5,5,0.25,,\n");
  const std::optional<SeriesRow> beforeRepeats = ParseSeriesRow("100,5,5,0.25,1.5", true, false);
  ASSERT_TRUE(beforeRepeats);
  EXPECT_EQ(beforeRepeats->fluxHeading, 1.5);
  EXPECT_FALSE(beforeRepeats->repeatStrikes);
  const std::optional<SeriesRow> before = ParseSeriesRow("100,5,5,0.25", false, false);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->collisions, 5);
  for (const char* bad : {"100,5,5,0.25,1.5", "100,5,5,0.25,-1,", "100,5,5,0.25,x,", "100,5,5,0.25,1,2,3",
                          "100,5,5,0.25,1,6", "100,5,5,0.25,1,-1", "100,5,5,0.25,1,0.5"}) {
    EXPECT_FALSE(ParseSeriesRow(bad)) << bad;
  }
  EXPECT_FALSE(ParseSeriesRow("100,5,5,0.25,1.5", false, false));
  // By the header: this program's, earlier versions', and by name.
  for (const auto& [header, heading, repeats] : {std::tuple{kSeriesHeader, true, true},
                                                 std::tuple{kSeriesHeaderBeforeRepeats, true, false},
                                                 std::tuple{kSeriesHeaderBefore, false, false}}) {
    const std::optional<SeriesColumns> c = SeriesColumns::FromHeader(header, nullptr);
    ASSERT_TRUE(c) << header;
    EXPECT_EQ(c->HasHeading(), heading) << header;
    EXPECT_EQ(c->HasRepeats(), repeats) << header;
  }
  const std::optional<SeriesColumns> named = SeriesColumns::FromHeader("repeat_strikes,seconds,strikes,collisions,cycle", nullptr);
  ASSERT_TRUE(named && named->HasRepeats() && !named->HasHeading());
  const std::optional<SeriesRow> read = ParseSeriesRow("3.0,0.5,7,9,100", *named);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->repeatStrikes, 3);
  EXPECT_EQ(read->strikes, 7);
  EXPECT_FALSE(SeriesColumns::FromHeader("cycle,strikes", nullptr));
}

TEST(Blocks, TheRetiredToleranceStillReadsAsAShareAndSaysItIsNoLongerUsed) {
  struct Case {
    const char* text;
    bool reads;
  };
  const Case cases[] = {{"5%", true}, {"0.05", true}, {"0", true}, {"12.5%", true}, {"-1", false},
                        {"%", false}, {"five", false}, {"inf", false}, {"", false}};
  for (const Case& c : cases) {
    std::vector<std::string> notes;
    const std::string error = tools::RetiredSettleTolerance(&notes)(c.text);
    EXPECT_EQ(error.empty(), c.reads) << c.text << ": " << error;
    EXPECT_EQ(notes.size(), c.reads ? 1u : 0u) << c.text;
  }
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
