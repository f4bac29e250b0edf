// The cycle on small hand-placed scenes. Every scene runs on the engine and on the literal reference
// side by side; besides the named expectation, the two must agree bit for bit after every cycle.
//
// The scenes use a diameter of 1/32 and a step of 1/128: both exact in binary, so positions, sums and
// squared distances below are exact and the boundary cases hit their boundaries exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "compare.h"

namespace veltrane {
namespace {

constexpr double D = 0.03125;
constexpr double S = 0.0078125;
constexpr double kHalfPi = std::numbers::pi / 2;

class Scene {
 public:
  Scene(int32_t free, int32_t flux, double diameter = D, double step = S)
      : fast_(std::make_unique<Simulation>()), ref_(&literal::Fresh()) {
    const Parameters p{diameter, step, flux, free, free + flux};
    fast_->Layout({p, Distribution::Uniform, std::nullopt});
    ref_->InitializeSimulation(p);
    // Park every granule far from the others, each in a cell of its own row.
    for (int32_t i = 1; i <= p.TotalCount; ++i) Place(i, 0.25 + 0.5 * ((i - 1) % 18), 0.25 + 0.5 * ((i - 1) / 18));
  }

  Simulation& fast() { return *fast_; }
  literal::LiteralSimulation& ref() { return *ref_; }

  void Place(int32_t i, double x, double y) {
    testing::Writable(*fast_).X[i] = ref_->Particles[i].X = x;
    testing::Writable(*fast_).Y[i] = ref_->Particles[i].Y = y;
  }
  void SetHit(int32_t i, int32_t hit) { testing::Writable(*fast_).Hit[i] = ref_->Particles[i].Hit = hit; }

  CycleResult Cycle() {
    const int64_t before = fast_->Collisions;
    const CycleResult result = fast_->RunCycle();
    ref_->RunCycle();
    const std::string diff = testing::FirstDifference(*fast_, *ref_);
    EXPECT_TRUE(diff.empty()) << diff;
    EXPECT_EQ(result.strikes, fast_->Collisions - before);
    return result;
  }

  double Angle(int32_t i) const { return fast_->Particles().Angle[i]; }

 private:
  std::unique_ptr<Simulation> fast_;
  literal::LiteralSimulation* ref_;  // the program's one reference
};

// Wrap thresholds: h + Step = 0.0234375 and 10 - h - Step = 9.9765625. Free granules move along x
// only, so their y tests a threshold exactly; flux granules move along y only (their x shifts by
// cos(pi/2) * Step, far below an ulp of these x values), so their x does.
TEST(CycleWrap, StrictThresholdsMoveOnlyBeyondThem) {
  const double nearT = D / 2 + S;
  const double farT = 10.0 - D / 2 - S;
  struct Case {
    const char* what;
    bool flux;  // which coordinate: y of a free granule, x of a flux granule
    double value;
    double expected;
    bool wraps;
  };
  const Case cases[] = {
      {"y on the near threshold stays", false, nearT, nearT, false},
      {"y just below it wraps to the far side", false, std::nextafter(nearT, 0.0), 10.0 - D, true},
      {"y on the far threshold stays", false, farT, farT, false},
      {"y just above it wraps to the near side", false, std::nextafter(farT, 10.0), 0.0 + D, true},
      {"y far outside, below", false, -3.0, 10.0 - D, true},
      {"y far outside, above", false, 26.95, 0.0 + D, true},
      {"x on the near threshold stays", true, nearT, nearT, false},
      {"x just below it wraps", true, std::nextafter(nearT, 0.0), 10.0 - D, true},
      {"x on the far threshold stays", true, farT, farT, false},
      {"x just above it wraps", true, std::nextafter(farT, 10.0), 0.0 + D, true},
  };
  for (const auto& c : cases) {
    Scene scene(1, 1);
    const int32_t who = c.flux ? 2 : 1;
    if (c.flux) {
      scene.Place(2, c.value, 5.0);
    } else {
      scene.Place(1, 5.0, c.value);
    }
    scene.SetHit(who, -1);
    scene.Cycle();
    const double got = c.flux ? scene.fast().Particles().X[2] : scene.fast().Particles().Y[1];
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(scene.fast().Particles().Hit[who], c.wraps ? 0 : -1) << c.what;
  }
}

// Rules that let a granule stay outside the world: with a step the validation would never give (here
// -0.03, so the near threshold lies below 0), a free granule moved to x in (-0.014, 0] stays there, in
// no cell. The cycle then tests every position against the world's bounds (otherwise only for NaN);
// the scene compares it with the reference after every cycle, on every vector path.
TEST(CycleWrap, RulesThatLetAGranuleStayOutsideTheWorld) {
  Scene scene(12, 5, D, -0.03);
  for (int32_t i = 1; i <= 12; ++i) scene.Place(i, 0.005 + 0.004 * i, 0.5 + 0.7 * i);  // 0.009 .. 0.053
  // Flux granules head straight up, so with this step they move down, towards y in (-0.014, 0].
  for (int32_t k = 1; k <= 5; ++k) scene.Place(12 + k, 1.0 + 1.5 * k, 0.005 + 0.004 * k);
  int32_t leastInCells = 17;
  for (int k = 0; k < 4; ++k) {
    scene.Cycle();
    int32_t inCells = 0;
    for (int32_t i = 1; i <= GridSize; ++i) {
      for (int32_t j = 1; j <= GridSize; ++j) inCells += scene.fast().GridCount[i][j];
    }
    leastInCells = std::min(leastInCells, inCells);
  }
  EXPECT_LT(leastInCells, 17) << "no granule stood outside every cell";
  EXPECT_GT(leastInCells, 0);
}

// After its motion the flux granule stands at (3, 4), on the right border of cell (6, 8), and the free
// granule at (x, 4).
struct StrikeCase {
  const char* what;
  double freeXAfterMotion;
  int64_t strikes;
};

TEST(CycleStrike, StrictlyCloserThanOneDiameterInTheSameCell) {
  const StrikeCase cases[] = {
      {"exactly one diameter apart: no strike", 3.0 - D, 0},
      {"1/1024 closer: strike", 3.0 - D + 1.0 / 1024, 1},
      {"touching centres: strike", 3.0, 1},
      {"closer than a diameter but across a cell border: no strike", 3.0 + 1.0 / 256, 0},
  };
  for (const auto& c : cases) {
    Scene scene(1, 1);
    scene.Place(2, 3.0, 4.0 - S);
    scene.Place(1, c.freeXAfterMotion - S, 4.0);
    scene.Cycle();
    EXPECT_EQ(scene.fast().Collisions, c.strikes) << c.what;
    EXPECT_EQ(scene.fast().Particles().Hit[1], c.strikes ? -1 : 0) << c.what;
    EXPECT_EQ(scene.Angle(2) != kHalfPi, c.strikes == 1) << c.what;
  }
}

// Around a flux granule in cell (6, 9), which spans 2.5 < x <= 3, 4 < y <= 4.5: a free granule in each
// of 16 directions, just within reach and exactly one diameter away. The cycle keeps a coarse map of
// where a cell's flux granules reach, cut at multiples of 1/64 = 16 u; the flux granule stands on a
// cut, between cuts, 2 u on either side of one (so that a reach short by a tenth ends before the cut
// that a granule 31 u away lies beyond), on the cell's upper corner and just inside its lower one.
// Each pair gets a cell of its own, every other cell, and three places' pairs strike or miss in one
// cycle.
TEST(CycleStrike, EveryPlaceWithinReachAroundAFluxGranule) {
  constexpr double u = 1.0 / 1024;  // D = 32 u; every place below is a multiple of u, so exact
  struct Place {
    const char* what;
    double x, y;
    int strikes;  // of the 16 offsets
  };
  const Place places[] = {
      {"on a cut", 2.75, 4.25, 10},
      {"between cuts", 2.75 + 7 * u, 4.25 - 5 * u, 10},
      {"2 u above a cut", 2.75 + 2 * u, 4.25 + 2 * u, 10},
      {"2 u below a cut", 2.75 - 2 * u, 4.25 - 2 * u, 10},
      {"upper corner", 3.0, 4.5, 4},
      {"just inside the lower corner", 2.5 + u, 4.0 + u, 4},
  };
  const struct {
    double dx, dy;
    bool within;
  } offsets[] = {
      {31 * u, 0, true},       {-31 * u, 0, true},       {0, 31 * u, true},      {0, -31 * u, true},
      {22 * u, 22 * u, true},  {-22 * u, 22 * u, true},  {22 * u, -22 * u, true}, {-22 * u, -22 * u, true},
      {D, 0, false},           {-D, 0, false},           {0, D, false},          {0, -D, false},
      {31 * u, 8 * u, false},  {-8 * u, -31 * u, false}, {u, -u, true},           {0, 0, true},
  };
  constexpr int32_t kOffsets = 16;
  constexpr int32_t kPlacesPerScene = 3;
  constexpr int32_t kPairs = kPlacesPerScene * kOffsets;
  for (int32_t first = 0; first < 6; first += kPlacesPerScene) {
    Scene scene(kPairs, kPairs);
    std::vector<bool> expected;
    for (int32_t k = 0; k < kPairs; ++k) {
      const Place& place = places[first + k / kOffsets];
      const auto& o = offsets[k % kOffsets];
      const double shiftX = 1.0 * (k % 8) - 2.0;  // no pair reaches another
      const double shiftY = 1.0 * (k / 8) - 3.0;
      const double x = place.x + o.dx;
      const double y = place.y + o.dy;
      expected.push_back(x > 2.5 && x <= 3.0 && y > 4.0 && y <= 4.5 && o.within);
      scene.Place(kPairs + 1 + k, place.x + shiftX, place.y + shiftY - S);
      scene.Place(1 + k, x + shiftX - S, y + shiftY);
    }
    scene.Cycle();
    int64_t strikes = 0;
    for (int32_t k = 0; k < kPairs; ++k) {
      EXPECT_EQ(scene.fast().Particles().Hit[1 + k], expected[k] ? -1 : 0)
          << places[first + k / kOffsets].what << ", offset " << k % kOffsets;
      if (k % kOffsets == 0) strikes += places[first + k / kOffsets].strikes;
    }
    EXPECT_EQ(scene.fast().Collisions, strikes);
  }
}

TEST(CycleStrike, FirstFluxGranuleOfTheListTakesTheStrikeAndTurnsItsTableNeighbours) {
  // Free granule 1; flux granules 2..5. Granules 3 and 4 are both within reach in the same cell;
  // 3 comes first in the cell's list although it stands higher (and further right) than 4.
  Scene scene(1, 4);
  scene.Place(1, 2.75 - S, 3.75);  // cell (6, 8) spans 2.5 < x <= 3, 3.5 < y <= 4
  scene.Place(3, 2.75 + 1.0 / 128, 3.75 + 1.0 / 64 - S);
  scene.Place(4, 2.75, 3.75 - 1.0 / 64 - S);
  scene.Cycle();
  EXPECT_EQ(scene.fast().Collisions, 1);
  EXPECT_NEAR(scene.Angle(3), 1.490839, 5e-7);  // struck, factor 25
  EXPECT_NEAR(scene.Angle(4), 1.511990, 5e-7);  // neighbours, factor 34
  EXPECT_NEAR(scene.Angle(2), 1.511990, 5e-7);
  EXPECT_EQ(scene.Angle(5), kHalfPi);
  // VX and VY of a turned granule keep the old heading's values until its next motion step.
  EXPECT_EQ(scene.fast().Particles().VY[3], S);
}

TEST(CycleStrike, NeighboursStopAtTheEndsOfTheFluxSlots) {
  struct Case {
    const char* what;
    int32_t flux;
    int32_t struck;
    std::vector<int32_t> turned;
  };
  const Case cases[] = {
      {"first flux slot: itself and the next", 3, 2, {2, 3}},
      {"last flux slot: itself and the one before", 3, 4, {3, 4}},
      {"single flux granule: itself only", 1, 2, {2}},
  };
  for (const auto& c : cases) {
    Scene scene(1, c.flux);
    scene.Place(1, 3.0 - S, 4.0);
    scene.Place(c.struck, 3.0, 4.0 - S);
    scene.Cycle();
    EXPECT_EQ(scene.fast().Collisions, 1) << c.what;
    for (int32_t m = 2; m <= 1 + c.flux; ++m) {
      const bool turned = std::find(c.turned.begin(), c.turned.end(), m) != c.turned.end();
      EXPECT_EQ(scene.Angle(m) != kHalfPi, turned) << c.what << ", slot " << m;
    }
  }
}

TEST(CycleStrike, CountedOnceUntilTheGranuleWrapsAround) {
  Scene scene(1, 2);
  scene.Place(1, 2.0, 4.0);
  scene.Place(2, 2.0 + S + 0.01, 4.0 - S);
  scene.Cycle();
  ASSERT_EQ(scene.fast().Collisions, 1);
  scene.Cycle();  // still within reach, already counted
  EXPECT_EQ(scene.fast().Collisions, 1);
  EXPECT_EQ(scene.fast().Particles().Hit[1], -1);

  // Send it over the right edge: it lands at x = D beside flux granule 3 and can be counted again.
  scene.Place(1, 9.99, 4.0);
  scene.Place(3, D + 0.01, 4.0 - S);
  scene.Cycle();
  EXPECT_EQ(scene.fast().Particles().X[1], D);
  EXPECT_EQ(scene.fast().Collisions, 2);
}

TEST(CycleStrike, FluxGranulesNeverStrikeEachOther) {
  Scene scene(1, 3);
  scene.Place(2, 3.0, 4.0);
  scene.Place(3, 3.0, 4.0 + 1.0 / 128);
  scene.Place(4, 3.0, 4.0 - 1.0 / 128);
  scene.Cycle();
  EXPECT_EQ(scene.fast().Collisions, 0);
  for (int32_t m = 2; m <= 4; ++m) EXPECT_EQ(scene.Angle(m), kHalfPi);
}

TEST(CycleStrike, CollisionsCountPastTheThirtyTwoBitRange) {
  Scene scene(1, 1);
  testing::GridView(scene.fast()).SetCollisions(INT32_MAX);
  scene.ref().Collisions = INT32_MAX;
  scene.Place(1, 3.0 - S, 4.0);
  scene.Place(2, 3.0, 4.0 - S);
  scene.Cycle();
  EXPECT_EQ(scene.fast().Collisions, int64_t{INT32_MAX} + 1);
}

TEST(CycleSingle, OneGranuleMovesAndMeetsNothing) {
  Scene scene(1, 0);
  scene.Place(1, 1.0, 1.0);
  for (int k = 0; k < 3; ++k) scene.Cycle();
  EXPECT_EQ(scene.fast().Particles().X[1], 1.0 + 3 * S);
}

TEST(Deflection, TurnsTowardsPlusXAndKnowsItsValuesFromStraightUp) {
  EXPECT_NEAR(Simulation::DeflectedAngle(kHalfPi, 25), 1.490839, 5e-7);
  EXPECT_NEAR(Simulation::DeflectedAngle(kHalfPi, 34), 1.511990, 5e-7);
  EXPECT_EQ(Simulation::DeflectedAngle(0.0, 25), 0.0);
  // From pi the heading comes back as -pi: the same direction, not brought into any range.
  const double back = Simulation::DeflectedAngle(std::numbers::pi, 25);
  EXPECT_NEAR(std::cos(back), -1.0, 1e-15);
  EXPECT_NEAR(back, -std::numbers::pi, 1e-12);
  // Any heading turns towards +x.
  for (const double a : {0.3, 1.0, 2.0, 3.0, -1.0, -2.5}) {
    EXPECT_GT(std::cos(Simulation::DeflectedAngle(a, 25)), std::cos(a)) << a;
  }
}

TEST(Deflection, ZeroDenominatorGivesTheIeeeLimit) {
  // f * cos a + 1 is exactly zero for cos a = -1/f, both for 25 and 34.
  for (const double f : {25.0, 34.0}) {
    const double cosA = -1.0 / f;
    ASSERT_EQ(f * cosA + 1, 0.0) << f;
    const double a = 1.6;
    EXPECT_EQ(testing::GridView::DeflectedAngle(a, 0.5, cosA, f), 2 * (std::numbers::pi / 2) - a);
    EXPECT_EQ(testing::GridView::DeflectedAngle(a, -0.5, cosA, f), 2 * (-std::numbers::pi / 2) - a);
  }
}

// The cadence: from a fresh layout the pump is due when the count reaches 1, 11, 21 and the drawing in
// the cycles that raise it to 2, 12, 22.
TEST(CycleCount, DrawAndPumpFollowTheCountBeforeAndAfterEachCycle) {
  Scene scene(20, 0);
  std::vector<int32_t> drawnAt;
  std::vector<int32_t> pumpedAt;
  Simulation& sim = scene.fast();
  for (int k = 0; k < 25; ++k) {
    const int32_t before = sim.Cycles;
    const CycleResult r = scene.Cycle();
    if (r.drawDue) drawnAt.push_back(before);
    if (r.pumpDue) pumpedAt.push_back(sim.Cycles);
  }
  EXPECT_EQ(drawnAt, (std::vector<int32_t>{1, 11, 21}));  // the count before those cycles
  EXPECT_EQ(pumpedAt, (std::vector<int32_t>{1, 11, 21}));
  EXPECT_EQ(scene.ref().DrawRequests, 3);
  EXPECT_EQ(scene.ref().PumpRequests, 3);
}

TEST(CycleCount, WrapsFromTheLargestCountToZeroAndCarriesOn) {
  Scene scene(20, 0);
  Simulation& sim = scene.fast();
  int draws = 0;
  int pumps = 0;
  auto cycle = [&] {
    const CycleResult r = scene.Cycle();
    draws += r.drawDue;
    pumps += r.pumpDue;
  };
  sim.CountFrom(INT32_MAX - 1);
  scene.ref().Cycles = INT32_MAX - 1;
  cycle();
  EXPECT_EQ(sim.Cycles, INT32_MAX);
  cycle();
  EXPECT_EQ(sim.Cycles, 0);
  EXPECT_EQ(draws + pumps, 0) << "nothing is shown or drawn around the wrap";
  cycle();
  EXPECT_EQ(pumps, 1);
  cycle();
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(sim.Cycles, 2);
}

TEST(StartStop, StartRulesAndARunLeavingAtACountEndingInOne) {
  auto sim = std::make_unique<Simulation>();

  // No granules at all: nothing starts, and the caller learns why (the window beeps).
  EXPECT_EQ(sim->Start(), StartOutcome::NothingToRun);
  EXPECT_FALSE(sim->Running);

  sim->Layout({ValidateParameters({0.01, 0.005, 100, 1000}), Distribution::Uniform, 1});
  EXPECT_EQ(sim->Start(), StartOutcome::Started);
  EXPECT_TRUE(sim->Running);
  EXPECT_EQ(sim->Start(), StartOutcome::AlreadyRunning);
  EXPECT_TRUE(sim->Running) << "a second Start changes nothing";

  // A driver that stops at the third point where events are handled.
  int pumps = 0;
  do {
    if (sim->RunCycle().pumpDue && ++pumps == 3) sim->Stop();
  } while (sim->Running);
  EXPECT_EQ(sim->Cycles, 21);

  // The next run carries on from the same count and draws in its first cycle.
  ASSERT_EQ(sim->Start(), StartOutcome::Started);
  const CycleResult first = sim->RunCycle();
  EXPECT_TRUE(first.drawDue);
  EXPECT_FALSE(first.pumpDue);
}

}  // namespace
}  // namespace veltrane
