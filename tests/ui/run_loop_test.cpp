// The window's run without the window: slices of cycles against a clock the test moves, the drawings a
// slice records, One cycle's bookkeeping and the statistics tick across the count's wrap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "run_loop.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

constexpr int64_t kMs = 1'000'000;

// A small layout and a clock that moves on by a fixed step every time it is read.
struct Bench {
  Simulation sim;
  int64_t clock = 0;
  int64_t stepNs = 0;
  RunLoop loop{sim, [this] { return clock += stepNs; }};
  std::vector<int32_t> recordedAt;  // the count after each cycle whose drawing was recorded

  Bench() {
    LayoutRequest request;
    request.parameters.FreeCount = 1000;
    request.parameters.FluxCount = 100;
    request.parameters.TotalCount = 1100;
    request.seed = 3;
    sim.Layout(request);
    loop.LaidOut();
  }
  RunLoop::Record Recorder() {
    return [this] { recordedAt.push_back(sim.Cycles); };
  }
};

TEST(RunLoop, ASliceRecordsOnlyItsLastDrawingAndEndsWhereEventsAreHandled) {
  struct Case {
    const char* name;
    int32_t from;     // the count before the slice
    int64_t stepNs;   // how far the clock moves each time it is read
    int32_t recorded; // the count after the one cycle whose drawing is recorded
    int32_t endsAt;   // the count where the slice ends
    int64_t cycles;   // cycles the slice ran
  };
  const Case cases[] = {
      // Drawings come after the counts 2, 12, 22, 32; the fourth reads the clock past the slice's end.
      {"a millisecond a reading", 0, 1 * kMs, 32, 41, 41},
      {"the first drawing is already late", 0, 10 * kMs, 2, 11, 11},
      {"from a count that ends in 5", 25, 1 * kMs, 62, 71, 46},
      // 2147483647 goes on to 0 with no drawing; then drawings after 2 and 12.
      {"across the wrap", 2147483630, 1 * kMs, 12, 21, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.stepNs = c.stepNs;
    b.sim.Cycles = c.from;
    b.sim.Running = true;
    b.loop.Slice(b.Recorder());
    EXPECT_EQ(b.recordedAt, std::vector<int32_t>{c.recorded});
    EXPECT_EQ(b.sim.Cycles, c.endsAt);
    EXPECT_EQ(b.loop.CyclesSinceLayout(), c.cycles);
  }
}

TEST(RunLoop, OneCycleRunsOnlyWhileStoppedAndIsForgottenAtTheNextDrawingOfTheCadence) {
  Bench b;
  b.stepNs = kMs;
  // The count before the cycle ends in 1: its drawing is due and recorded.
  b.sim.Cycles = 11;
  ASSERT_TRUE(b.loop.OneCycle(b.Recorder()));
  EXPECT_EQ(b.recordedAt, std::vector<int32_t>{12});
  EXPECT_EQ(b.loop.DrawnOffCadence(), 12);
  // No drawing due: still one cycle, nothing recorded, the field is drawn by the caller after it.
  b.recordedAt.clear();
  ASSERT_TRUE(b.loop.OneCycle(b.Recorder()));
  EXPECT_TRUE(b.recordedAt.empty());
  EXPECT_EQ(b.loop.DrawnOffCadence(), 13);
  EXPECT_EQ(b.loop.CyclesSinceLayout(), 2);

  b.sim.Running = true;
  EXPECT_FALSE(b.loop.OneCycle(b.Recorder()));
  EXPECT_EQ(b.sim.Cycles, 13);
  EXPECT_EQ(b.loop.CyclesSinceLayout(), 2);

  // A run's own drawing replaces the one One cycle left.
  b.loop.Slice(b.Recorder());
  EXPECT_FALSE(b.loop.DrawnOffCadence().has_value());
  b.loop.LaidOut();
  EXPECT_EQ(b.loop.CyclesSinceLayout(), 0);
}

// Stop at the next strike: the run stops after the cycle whose collisions count rose, wherever the
// count stands, in a slice at full speed and in a paced turn alike; checked against the same layout run
// by hand, cycle by cycle. Once: the next start runs on past strikes.
TEST(RunLoop, StopAtTheNextStrikeStopsAfterTheCycleThatStruck) {
  // By hand: the count after each cycle whose collisions rose, the first few of them.
  std::vector<int32_t> struckAt;
  {
    Bench hand;
    for (int k = 0; k < 5000 && struckAt.size() < 4; ++k) {
      const int64_t before = hand.sim.Collisions;
      hand.sim.RunCycle();
      if (hand.sim.Collisions != before) struckAt.push_back(hand.sim.Cycles);
    }
  }
  ASSERT_EQ(struckAt.size(), 4u) << "a run of 5,000 cycles strikes";
  const struct {
    const char* name;
    int32_t pace;  // 0: slices at full speed
  } runs[] = {{"full speed", 0}, {"1,000 a second", 1000}, {"10 a second", 10}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.name);
    Bench b;
    b.stepNs = r.pace == 0 ? kMs : 1'000'000'000 / r.pace;  // a paced turn finds one cycle due each reading
    b.loop.SetPace(r.pace);
    std::vector<int32_t> seen;
    b.loop.AfterEachCycle([&] { seen.push_back(b.sim.Cycles); });
    for (std::size_t k = 0; k < 2; ++k) {
      b.sim.Running = true;
      b.loop.Started(0);
      b.loop.StopAtNextStrike(true);
      EXPECT_TRUE(b.loop.StopsAtNextStrike());
      for (int turns = 0; b.sim.Running && turns < 100000; ++turns) {
        if (r.pace == 0) {
          b.loop.Slice(b.Recorder());
        } else {
          b.loop.PacedSlice(b.Recorder());
        }
      }
      EXPECT_FALSE(b.sim.Running);
      EXPECT_EQ(b.sim.Cycles, struckAt[k]) << "stopped after the cycle that struck";
      EXPECT_EQ(b.loop.StoppedAtStrike(), struckAt[k]);
      EXPECT_FALSE(b.loop.StopsAtNextStrike()) << "once";
      EXPECT_EQ(seen.back(), struckAt[k]) << "every cycle passed the hook, the last one too";
      // The field is drawn after the cycle that struck: off the cadence, unless the cadence drew there.
      if ((struckAt[k] - 1) % 10 != 1) {
        EXPECT_EQ(b.loop.DrawnOffCadence(), struckAt[k]);
      }
    }
    EXPECT_EQ(static_cast<int64_t>(seen.size()), b.loop.CyclesSinceLayout());
    // Started again without asking: it runs on past the next strikes.
    b.sim.Running = true;
    b.loop.Started(0);
    EXPECT_FALSE(b.loop.StoppedAtStrike().has_value());
    while (b.loop.CyclesSinceLayout() < struckAt[3]) r.pace == 0 ? b.loop.Slice(b.Recorder()) : void(b.loop.PacedSlice(b.Recorder()));
    EXPECT_TRUE(b.sim.Running);
  }
}

TEST(RunLoop, TheTickCountsCyclesAcrossTheWrapAndSecondsSinceStart) {
  Bench b;
  b.sim.LastCycles = 2147483600;
  b.sim.Cycles = 52;  // 47 cycles to 2147483647, one to 0, 52 more
  b.loop.Started(1'000);
  const RunLoop::Statistics tick = b.loop.Tick(126'500);
  EXPECT_EQ(tick.speed, 100);
  EXPECT_EQ(tick.elapsedSeconds, 125);
  EXPECT_DOUBLE_EQ(tick.seconds, 125.5);
  EXPECT_EQ(b.sim.LastCycles, 52);
  EXPECT_EQ(b.sim.ElapsedSeconds, 125);
  EXPECT_EQ(b.loop.Tick(127'000).speed, 0);
}

// Paced runs, the clock moved by hand: the cycles due come, one per period, each drawn at 100 cycles a
// second or slower and only where the cadence draws at 1,000; a run that fell behind does not rush.
TEST(RunLoop, APaceRunsTheCyclesDueAndDrawsAsItSays) {
  const struct {
    int32_t pace;
    bool everyCycle;
  } paces[] = {{1000, false}, {316, false}, {101, false}, {100, true}, {37, true}, {10, true}, {3, true}, {1, true}};
  for (const auto& p : paces) {
    SCOPED_TRACE(p.pace);
    Bench b;
    b.loop.SetPace(p.pace);
    ASSERT_EQ(b.loop.Pace(), p.pace);
    EXPECT_EQ(b.loop.DrawsEveryCycle(), p.everyCycle);
    b.sim.Running = true;
    b.loop.Started(0);
    const int64_t period = 1'000'000'000 / p.pace;
    EXPECT_EQ(b.loop.PacedSlice(b.Recorder()), 1) << "the first cycle is due at once";
    EXPECT_EQ(b.loop.NsUntilDue(), period);
    EXPECT_EQ(b.loop.PacedSlice(b.Recorder()), 0) << "nothing more before its time";
    b.clock += period - 1;
    EXPECT_EQ(b.loop.PacedSlice(b.Recorder()), 0);
    b.clock += 1;
    EXPECT_EQ(b.loop.PacedSlice(b.Recorder()), 1);
    // 28 more periods, a cycle each.
    for (int k = 0; k < 28; ++k) {
      b.clock += period;
      EXPECT_EQ(b.loop.PacedSlice(b.Recorder()), 1);
    }
    EXPECT_EQ(b.sim.Cycles, 30);
    // Drawings: at every cycle, or where the count before the cycle ended in 1 (after 2, 12 and 22).
    EXPECT_EQ(b.recordedAt.size(), p.everyCycle ? 30U : 3U);
    EXPECT_EQ(b.recordedAt.back(), p.everyCycle ? 30 : 22);
    EXPECT_EQ(b.loop.DrawnOffCadence(), p.everyCycle ? std::optional<int32_t>(30) : std::nullopt);
    // Behind by ten seconds: a tenth of a second's cycles, then one a period again.
    b.clock += 10'000'000'000;
    EXPECT_EQ(b.loop.PacedSlice(b.Recorder()), std::max<int64_t>(1, p.pace / 10));
    b.clock += period;
    EXPECT_EQ(b.loop.PacedSlice(b.Recorder()), 1);
  }
}

TEST(RunLoop, SlowerAndFasterStepThroughThePaces) {
  Bench b;
  const int32_t slower[] = {1000, 100, 10, 1, 1};
  for (const int32_t expected : slower) {
    b.loop.SetPace(b.loop.SlowerPace());
    EXPECT_EQ(b.loop.Pace(), expected);
  }
  const int32_t faster[] = {10, 100, 1000, 0, 0};
  for (const int32_t expected : faster) {
    b.loop.SetPace(b.loop.FasterPace());
    EXPECT_EQ(b.loop.Pace(), expected);
  }
  // Any pace between (the pace control's), and Slower and Faster from there to the next of the steps.
  const struct {
    int32_t set, pace, slower, faster;
  } between[] = {{50, 50, 10, 100},   {999, 999, 100, 1000}, {2, 2, 1, 10},
                 {5000, 1000, 100, 0}, {-3, 0, 1000, 0},     {1, 1, 1, 10}};
  for (const auto& c : between) {
    SCOPED_TRACE(c.set);
    b.loop.SetPace(c.set);
    EXPECT_EQ(b.loop.Pace(), c.pace);
    EXPECT_EQ(b.loop.SlowerPace(), c.slower);
    EXPECT_EQ(b.loop.FasterPace(), c.faster);
  }
  b.loop.SetPace(0);
  EXPECT_EQ(b.loop.PacedSlice(b.Recorder()), 0) << "full speed runs in slices, not by the pace";
}

// The chart's samples come by cycles since the layout, however the cycles are run (slices, a pace, One
// cycle); the recent strikes are those of the last 1,000 cycles, against the collisions of the same
// layout run cycle by cycle.
TEST(RunLoop, SamplesComeEveryKCyclesAndTheRecentStrikesAreTheLastThousandCycles) {
  Bench plain;  // the same layout, run by hand: its collisions after every cycle
  std::vector<int64_t> collisions = {0};
  for (int k = 0; k < 2600; ++k) {
    plain.sim.RunCycle();
    collisions.push_back(plain.sim.Collisions);
  }
  ASSERT_GT(collisions.back() - collisions[1600], 0) << "the layout strikes in its last thousand cycles";

  Bench b;
  b.stepNs = kMs;  // a slice of 4 ms is a few cycles
  std::vector<int64_t> sampledAt;
  b.loop.SampleEvery(100, [&] {
    sampledAt.push_back(b.loop.CyclesSinceLayout());
    EXPECT_EQ(b.sim.Collisions, collisions[static_cast<std::size_t>(b.loop.CyclesSinceLayout())]);
  });
  EXPECT_EQ(b.loop.RecentStrikes().cycles, 0);
  b.sim.Running = true;
  b.loop.Started(0);
  const auto check = [&](const char* where) {
    SCOPED_TRACE(where);
    const int64_t n = b.loop.CyclesSinceLayout();
    const RunLoop::Recent r = b.loop.RecentStrikes();
    EXPECT_EQ(r.cycles, std::min<int64_t>(n, 1000));
    EXPECT_EQ(r.strikes, collisions[static_cast<std::size_t>(n)] - collisions[static_cast<std::size_t>(n - r.cycles)]);
  };
  while (b.loop.CyclesSinceLayout() < 999) b.loop.Slice(b.Recorder());
  check("before a thousand cycles");
  b.loop.SetPace(1000);
  b.loop.Started(b.clock / kMs);
  while (b.loop.CyclesSinceLayout() < 1500) {
    b.clock += 1'000'000;
    b.loop.PacedSlice(b.Recorder());
  }
  check("paced");
  b.sim.Running = false;
  while (b.loop.CyclesSinceLayout() < 2550) ASSERT_TRUE(b.loop.OneCycle(b.Recorder()));
  check("one cycle at a time");
  const int64_t last = b.loop.CyclesSinceLayout();
  ASSERT_FALSE(sampledAt.empty());
  for (std::size_t k = 0; k < sampledAt.size(); ++k) EXPECT_EQ(sampledAt[k], 100 * static_cast<int64_t>(k + 1));
  EXPECT_EQ(sampledAt.back(), last - last % 100);

  b.loop.SampleEvery(0, {});
  b.loop.OneCycle(b.Recorder());
  EXPECT_EQ(sampledAt.back(), last - last % 100) << "no samples once stopped";
  LayoutRequest again;
  again.parameters.FreeCount = 1000;
  again.parameters.FluxCount = 100;
  again.parameters.TotalCount = 1100;
  again.seed = 4;
  b.sim.Layout(again);
  b.loop.LaidOut();
  EXPECT_EQ(b.loop.RecentStrikes().cycles, 0);
  EXPECT_EQ(b.loop.RecentStrikes().strikes, 0);
}

}  // namespace
}  // namespace veltrane
