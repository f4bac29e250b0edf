// The run loop of the window and the page: slices of cycles against a clock the test moves, the drawings
// a slice records, One cycle's bookkeeping, a run that stops after its cycles, the statistics tick
// across the count's wrap and the chart's samples as they thin.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "runs/run_loop.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {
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
    b.sim.CountFrom(c.from);
    b.sim.Start();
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
  b.sim.CountFrom(11);
  ASSERT_TRUE(b.loop.OneCycle(b.Recorder()));
  EXPECT_EQ(b.recordedAt, std::vector<int32_t>{12});
  EXPECT_EQ(b.loop.DrawnOffCadence(), 12);
  // No drawing due: still one cycle, nothing recorded, the field is drawn by the caller after it.
  b.recordedAt.clear();
  ASSERT_TRUE(b.loop.OneCycle(b.Recorder()));
  EXPECT_TRUE(b.recordedAt.empty());
  EXPECT_EQ(b.loop.DrawnOffCadence(), 13);
  EXPECT_EQ(b.loop.CyclesSinceLayout(), 2);

  b.sim.Start();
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
      b.sim.Start();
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
    b.sim.Start();
    b.loop.Started(0);
    EXPECT_FALSE(b.loop.StoppedAtStrike().has_value());
    while (b.loop.CyclesSinceLayout() < struckAt[3]) r.pace == 0 ? void(b.loop.Slice(b.Recorder())) : void(b.loop.PacedSlice(b.Recorder()));
    EXPECT_TRUE(b.sim.Running);
  }
}

TEST(RunLoop, TheTickCountsCyclesAcrossTheWrapAndSecondsSinceStart) {
  Bench b;
  b.sim.CountFrom(2147483600);
  b.loop.LaidOut();  // the tick's last count from here
  EXPECT_EQ(b.loop.LastCycles(), 2147483600);
  b.sim.CountFrom(52);  // 47 cycles to 2147483647, one to 0, 52 more
  b.loop.Started(1'000);
  const RunLoop::Statistics tick = b.loop.Tick(126'500);
  EXPECT_EQ(tick.speed, 100);
  EXPECT_EQ(tick.elapsedSeconds, 125);
  EXPECT_DOUBLE_EQ(tick.seconds, 125.5);
  EXPECT_EQ(b.loop.LastCycles(), 52);
  EXPECT_EQ(b.loop.ElapsedSeconds(), 125);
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
    b.sim.Start();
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

// The pace control of the window and the page: positions 0 to 300 on a logarithmic scale from 1 to
// 1,000 cycles a second, the last full speed; each pace the control gives has a position that gives it
// back, and any other pace the position nearest it on the scale.
TEST(RunLoop, ThePaceControlIsLogarithmicWithFullSpeedAtItsEnd) {
  const struct {
    int position;
    int32_t pace;
    const char* text;
  } cases[] = {{0, 1, "1 cycle a second"}, {100, 10, "10 cycles a second"}, {150, 32, "32 cycles a second"},
               {200, 100, "100 cycles a second"}, {300, 1000, "1,000 cycles a second"}, {301, 0, "Full speed"},
               {-5, 1, "1 cycle a second"}, {999, 0, "Full speed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(RunLoop::PaceOfControl(c.position), c.pace);
    EXPECT_EQ(RunLoop::PaceText(c.pace), c.text);
  }
  for (int position = 0; position < RunLoop::kPaceControlFull; ++position) {
    const int32_t pace = RunLoop::PaceOfControl(position);
    ASSERT_EQ(RunLoop::PaceOfControl(RunLoop::ControlOfPace(pace)), pace) << position;
  }
  EXPECT_EQ(RunLoop::ControlOfPace(53), 172) << "no position gives 53: the nearest gives 52";
  EXPECT_EQ(RunLoop::PaceOfControl(172), 52);
  EXPECT_EQ(RunLoop::ControlOfPace(0), RunLoop::kPaceControlFull);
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
  b.sim.Start();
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
  b.sim.Stop();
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


// A run that stops after its cycles (a run in the page's address): its slices and paced turns end
// exactly there, the simulation stopped, and the picture is that of the cadence's last drawing before
// the stop; --draw-after's count is drawn wherever the run passes it.
TEST(RunLoop, ARunStopsAfterItsCyclesWithTheLastDrawingOfTheCadenceRecorded) {
  const struct {
    const char* name;
    int64_t stopAfter;
    std::optional<int32_t> drawAfter;
    int32_t pace;
    int32_t lastRecorded;  // the count after the last recorded drawing
    int64_t stepNs;        // how far the clock moves each time it is read
  } cases[] = {
      // A millisecond a reading: slices of a few cycles each.
      {"full speed, between two drawings", 1234, std::nullopt, 0, 1232, kMs},
      {"full speed, on a drawing", 1232, std::nullopt, 0, 1232, kMs},
      {"full speed, a count drawn after", 57, 57, 0, 57, kMs},
      {"full speed, drawn after, then the cadence", 75, 57, 0, 72, kMs},
      {"paced", 25, std::nullopt, 1000, 22, kMs},
      {"nothing to run", 0, std::nullopt, 0, -1, kMs},
      // A clock that stands still: one slice to the stop, which alone records the last drawing.
      {"one slice, between two drawings", 1234, std::nullopt, 0, 1232, 0},
      {"one slice, drawn after", 99, 95, 0, 95, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.stepNs = c.stepNs;
    b.loop.SetPace(c.pace);
    b.loop.StopAfter(c.stopAfter);
    b.loop.DrawAfter(c.drawAfter);
    b.sim.Start();
    b.loop.Started(0);
    for (int turns = 0; b.sim.Running && turns < 100000; ++turns) {
      if (c.pace == 0) {
        b.loop.Slice(b.Recorder());
      } else {
        b.clock += 1'000'000;
        b.loop.PacedSlice(b.Recorder());
      }
    }
    EXPECT_FALSE(b.sim.Running);
    EXPECT_EQ(b.loop.CyclesSinceLayout(), c.stopAfter);
    EXPECT_EQ(b.sim.Cycles, c.stopAfter);
    EXPECT_EQ(b.recordedAt.empty() ? -1 : b.recordedAt.back(), c.lastRecorded);
    const bool offCadence = c.drawAfter && c.lastRecorded == *c.drawAfter;
    EXPECT_EQ(b.loop.DrawnOffCadence().has_value(), offCadence);
    EXPECT_EQ(b.loop.Slice(b.Recorder()), 0) << "nothing more once there";
    b.loop.LaidOut();
    EXPECT_FALSE(b.loop.StopsAfter().has_value()) << "a new layout runs until stopped";
  }
}

// The chart's points: a row every K cycles, full at 2,000 when every other one goes and K doubles, each
// kept row's strikes counted from the row before it that stays; a larger K chosen thins the same way, a
// smaller one keeps every point.
TEST(ChartSamples, FullPointsThinToEveryOtherOneAndKDoubles) {
  ChartSamples samples;
  samples.Clear(0);
  const auto collisionsAt = [](int64_t cycle) { return cycle * cycle / 1000; };
  int64_t cycle = 0;
  bool changed = false;
  while (!changed) {
    cycle += samples.Every();
    changed = samples.Add(cycle, collisionsAt(cycle), 0.0);
  }
  // The 2,001st sample (cycle 200,100) thinned the 2,000 points to the 1,000 at multiples of 200 and
  // is not a point of the new K.
  EXPECT_EQ(cycle, 200'100);
  EXPECT_EQ(samples.Every(), 200);
  ASSERT_EQ(samples.Rows().size(), 1000U);
  int64_t before = 0;
  for (std::size_t k = 0; k < samples.Rows().size(); ++k) {
    const SeriesRow& row = samples.Rows()[k];
    ASSERT_EQ(row.cycle, 200 * static_cast<int64_t>(k + 1));
    ASSERT_EQ(row.collisions, collisionsAt(row.cycle));
    ASSERT_EQ(row.strikes, row.collisions - before);
    before = row.collisions;
  }
  EXPECT_FALSE(samples.Add(200'200, collisionsAt(200'200), 1.5));
  EXPECT_EQ(samples.Rows().back().strikes, collisionsAt(200'200) - collisionsAt(200'000));
  EXPECT_TRUE(samples.SetEvery(1000));
  EXPECT_EQ(samples.Rows().size(), 200U);
  EXPECT_EQ(samples.Rows()[1].strikes, collisionsAt(2000) - collisionsAt(1000));
  EXPECT_TRUE(samples.SetEvery(10));
  EXPECT_EQ(samples.Rows().size(), 200U) << "a smaller K keeps the points";
  EXPECT_FALSE(samples.SetEvery(10));
  EXPECT_FALSE(samples.SetEvery(0));
  // From a count near the wrap: points by cycles since the layout, not by the count itself.
  samples.Clear(2147483600);
  samples.SetEvery(100);
  samples.Add(52, 5, 0.0);  // 100 cycles after 2147483600 the count is 52
  ASSERT_TRUE(samples.SetEvery(200));
  EXPECT_TRUE(samples.Rows().empty()) << "100 cycles since the layout is not a multiple of 200";
}

}  // namespace
}  // namespace veltrane::runs
