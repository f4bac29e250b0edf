// A simulation's state saved and restored: a run continued from it ends bit for bit where the run that
// was saved ends, and a state no run can be in is refused with nothing changed.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "pinned_runs.h"
#include "veltrane/grid_view.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

using pinned::FingerprintOf;
using pinned::kPinned;
using pinned::Pinned;

std::unique_ptr<Simulation> LaidOut(const Pinned& c) {
  auto sim = std::make_unique<Simulation>();
  sim->Layout({ValidateParameters({c.diameter, c.step, c.flux, c.free}), c.distribution, c.seed});
  return sim;
}

// Every grid entry (cell, particle), in order.
std::vector<int64_t> Entries(Simulation& sim) {
  std::vector<int64_t> out;
  testing::GridView(sim).ForEachGridEntry([&](int32_t i, int32_t j, int32_t n) { out.push_back((i * 100 + j) * 100000 + n); });
  return out;
}

TEST(State, ContinuedFromASavedStateEndsWithThePinnedFingerprint) {
  for (const Pinned& c : kPinned) {
    // Saved at the layout, after one cycle, halfway and just before the end; continued with two threads
    // sharing small cycles.
    for (const int32_t savedAt : {0, 1, c.cycles / 2 + 3, c.cycles - 1}) {
      auto first = LaidOut(c);
      for (int32_t k = 0; k < savedAt; ++k) first->RunCycle();
      const SimulationState state = first->Save();

      // Restored into a simulation whose caches hold another run, or this one further on (its free
      // granules settled for these very rules).
      for (const bool same : {false, true}) {
        auto second = LaidOut(same ? c : kPinned[(&c - kPinned + 1) % std::size(kPinned)]);
        second->SetThreads(2);
        testing::GridView(*second).SetSmallestShare(1);
        for (int32_t k = 0; k < (same ? c.cycles : 37); ++k) second->RunCycle();
        ASSERT_EQ(second->Restore(state), "");
        EXPECT_EQ(second->Cycles, savedAt);
        EXPECT_EQ(Entries(*second), Entries(*first)) << "the grid after the restore, seed " << c.seed;
        for (int32_t k = savedAt; k < c.cycles; ++k) second->RunCycle();
        EXPECT_EQ(second->Collisions, c.collisions) << "seed " << c.seed << ", saved after " << savedAt;
        EXPECT_EQ(FingerprintOf(*second), c.fingerprint) << "seed " << c.seed << ", saved after " << savedAt;
      }
    }
  }
}

TEST(State, TheGeneratorGoesOnAsItWould) {
  auto sim = LaidOut(kPinned[2]);  // a random layout: it drew from the generator
  for (int32_t k = 0; k < 20; ++k) sim->RunCycle();
  const SimulationState state = sim->Save();
  Simulation restored;
  ASSERT_EQ(restored.Restore(state), "");
  EXPECT_EQ(restored.Rng.Draws(), sim->Rng.Draws());
  EXPECT_EQ(restored.Distribution, sim->Distribution);
  // The next layout from the generator as it stands is the same in both.
  const Parameters p = ValidateParameters({0.01, 0.005, 500, 5000});
  sim->Layout({p, Distribution::GradientRandom, std::nullopt});
  restored.Layout({p, Distribution::GradientRandom, std::nullopt});
  EXPECT_EQ(FingerprintOf(restored), FingerprintOf(*sim));
}

TEST(State, SavedAgainItIsTheSame) {
  auto sim = LaidOut(kPinned[0]);
  for (int32_t k = 0; k < 50; ++k) sim->RunCycle();
  Simulation restored;
  const SimulationState state = sim->Save();
  ASSERT_EQ(restored.Restore(state), "");
  const SimulationState again = restored.Save();
  EXPECT_EQ(again.x, state.x);
  EXPECT_EQ(again.y, state.y);
  EXPECT_EQ(again.angle, state.angle);
  EXPECT_EQ(again.hit, state.hit);
  EXPECT_EQ(again.isFlux, state.isFlux);
  EXPECT_EQ(again.cycles, state.cycles);
  EXPECT_EQ(again.collisions, state.collisions);
  EXPECT_EQ(again.seed, state.seed);
  EXPECT_EQ(again.draws, state.draws);
}

TEST(State, AStateNoRunCanBeInIsRefusedAndNothingChanges) {
  auto source = LaidOut(kPinned[0]);
  for (int32_t k = 0; k < 60; ++k) source->RunCycle();
  const SimulationState good = source->Save();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t lastFree = static_cast<std::size_t>(good.parameters.FreeCount) - 1;
  const struct Case {
    const char* what;
    std::function<void(SimulationState&)> spoil;
    const char* said;  // a part of the message
  } cases[] = {
      {"diameter too large", [](SimulationState& s) { s.parameters.Diameter = 0.2; }, "diameter 0.2 is out of range"},
      {"step too small", [](SimulationState& s) { s.parameters.Step = 0.0001; }, "step 0.0001 is out of range"},
      {"flux not in hundreds", [](SimulationState& s) { s.parameters.FluxCount = 450; }, "flux granules' count 450"},
      {"too few free granules", [](SimulationState& s) { s.parameters.FreeCount = 999; }, "free granules' count 999"},
      {"total not the sum", [](SimulationState& s) { s.parameters.TotalCount += 1; }, "do not add up"},
      {"no such distribution", [](SimulationState& s) { s.distribution = static_cast<Distribution>(5); }, "no distribution 5"},
      {"negative count", [](SimulationState& s) { s.cycles = -1; }, "cycle count -1"},
      {"negative collisions", [](SimulationState& s) { s.collisions = -2; }, "collision count -2"},
      {"a granule missing", [](SimulationState& s) { s.x.pop_back(); }, "10500 granules in use, but 10499"},
      {"a granule too many", [](SimulationState& s) { s.hit.push_back(0); }, "but 10501 in the state"},
      {"kind of the wrong slot", [=](SimulationState& s) { s.isFlux[lastFree] = 1; }, "granule 10000 is a flux granule"},
      {"kind of no kind", [](SimulationState& s) { s.isFlux[3] = 7; }, "granule 4 is of no kind"},
      {"beyond the world", [](SimulationState& s) { s.x[10] = 11.5; }, "granule 11 lies outside the world (11.5"},
      {"below the world", [](SimulationState& s) { s.y[10500 - 1] = -3; }, "granule 10500 lies outside"},
      {"not a number", [=](SimulationState& s) { s.y[0] = nan; }, "granule 1 lies outside"},
      {"no heading", [](SimulationState& s) { s.angle[10400] = std::numeric_limits<double>::infinity(); }, "granule 10401 has no heading"},
      {"a free granule turned", [](SimulationState& s) { s.angle[5] = 0.5; }, "granule 6 is a free granule heading 0.5"},
      {"a flux granule struck", [](SimulationState& s) { s.hit[10200] = -1; }, "granule 10201 has Hit -1"},
      {"a Hit of no meaning", [](SimulationState& s) { s.hit[2] = 5; }, "granule 3 has Hit 5"},
      {"more struck than counted", [](SimulationState& s) {
         for (auto& h : s.hit) h = 0;
         for (std::size_t k = 0; k < 10; ++k) s.hit[k] = -1;
         s.collisions = 9;
       }, "10 granules struck, but 9 collisions"},
  };
  ASSERT_EQ(Simulation::CheckState(good), "");
  for (const Case& c : cases) {
    SimulationState bad = good;
    c.spoil(bad);
    auto sim = LaidOut(kPinned[1]);
    for (int32_t k = 0; k < 10; ++k) sim->RunCycle();
    const uint64_t before = FingerprintOf(*sim);
    const uint64_t draws = sim->Rng.Draws();
    const auto entries = Entries(*sim);
    const std::string why = sim->Restore(bad);
    EXPECT_NE(why.find(c.said), std::string::npos) << c.what << ": said \"" << why << "\"";
    EXPECT_EQ(FingerprintOf(*sim), before) << c.what;
    EXPECT_EQ(sim->Cycles, 10) << c.what;
    EXPECT_EQ(sim->Rng.Draws(), draws) << c.what;
    EXPECT_EQ(Entries(*sim), entries) << c.what;
    // And the run goes on as it would have.
    auto alone = LaidOut(kPinned[1]);
    for (int32_t k = 0; k < 20; ++k) alone->RunCycle();
    for (int32_t k = 0; k < 10; ++k) sim->RunCycle();
    EXPECT_EQ(FingerprintOf(*sim), FingerprintOf(*alone)) << c.what;
  }
}

TEST(State, ALayoutsOwnPlacesAreInTheWorld) {
  // A linear gradient's last row lies just below y = 0, a random one's last column may lie beyond
  // x = 10 (the first cycle brings them in): a state saved at the layout is one a run can be in.
  for (const Distribution d : {Distribution::Uniform, Distribution::GradientRandom, Distribution::GradientLinear,
                               Distribution::GradientRandom2}) {
    for (const double diameter : {0.005, 0.05}) {
      for (const int32_t free : {1000, 1024, 49500}) {
        Simulation sim;
        sim.Layout({ValidateParameters({diameter, diameter / 2, 500, free}), d, 3});
        EXPECT_EQ(Simulation::CheckState(sim.Save()), "") << NumberOf(d) << " " << diameter << " " << free;
      }
    }
  }
}

}  // namespace
}  // namespace veltrane
