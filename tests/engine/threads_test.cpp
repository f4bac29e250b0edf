// A cycle shared among threads: same bits as one thread (the differential test compares every cycle),
// and here what sharing must not cost: a hang when the first cycle follows the threads' creation at
// once, and processor time while nothing runs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "compare.h"
#include "veltrane/grid_view.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

TEST(Threads, NumberOfThreads) {
  Simulation sim;
  EXPECT_EQ(sim.Threads(), 1) << "one thread until told otherwise";
  sim.SetThreads(3);
  EXPECT_EQ(sim.Threads(), 3);
  sim.SetThreads(0);
  EXPECT_EQ(sim.Threads(), Simulation::ProcessorCount());
  sim.SetThreads(1);
  EXPECT_EQ(sim.Threads(), 1);
}

// A cycle right after the threads were made: a worker that only starts listening after the first
// task was posted would wait for it forever. Run on a thread of its own so that a hang fails the test.
TEST(Threads, FirstCycleRightAfterTheThreadsAreMade) {
  auto run = std::async(std::launch::async, [] {
    int64_t cycles = 0;
    for (int k = 0; k < 300; ++k) {
      Simulation sim;
      sim.SetThreads(2 + k % 2);
      testing::GridView(sim).SetSmallestShare(1);
      sim.Layout({ValidateParameters({0.05, 0.025, 500, 1000}), Distribution::GradientLinear, 1});
      for (int c = 0; c < 3; ++c) sim.RunCycle();
      cycles += sim.Cycles;
    }
    return cycles;
  });
  if (run.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    std::fprintf(stderr, "the cycles did not finish: a worker missed its task\n");
    std::_Exit(1);  // the stuck threads cannot be joined
  }
  EXPECT_EQ(run.get(), 900);
}

// A worker that the system never runs, for whole cycles: the cycle still completes, its part run by the
// calling thread, every block done by the threads that run, and the same bits as one thread. With 3
// threads the third has a stretch of its own.
TEST(Threads, AWorkerThatNeverRunsHoldsUpNoCycle) {
  const LayoutRequest request{ValidateParameters({0.05, 0.025, 500, 20000}), Distribution::GradientRandom, 5};
  for (const int32_t threads : {2, 3}) {
    Simulation one;
    one.Layout(request);
    Simulation held;
    held.SetThreads(threads);
    testing::GridView view(held);
    view.SetSmallestShare(1);
    view.HoldPart(1);
    held.Layout(request);
    const int32_t blocks = (20000 + 511) / 512;
    for (int cycle = 1; cycle <= 60; ++cycle) {
      one.RunCycle();
      held.RunCycle();
      const std::string diff = testing::FirstDifference(one, held);
      ASSERT_TRUE(diff.empty()) << threads << " threads, cycle " << cycle << ": " << diff;
      ASSERT_EQ(view.PartsRunByWorkers() & 2U, 0U) << "the held worker ran part 1, cycle " << cycle;
      ASSERT_EQ(view.BlocksTakenBy(1), 0) << threads << " threads, cycle " << cycle;
      int32_t taken = 0;
      for (int32_t p = 0; p < threads; ++p) taken += view.BlocksTakenBy(p);
      ASSERT_EQ(taken, blocks) << "every block done once, cycle " << cycle;
    }
    EXPECT_GT(held.Collisions, 0) << "no strike: the blocks' strikes were never resolved";
    view.HoldPart(-1);
    for (int cycle = 0; cycle < 20; ++cycle) held.RunCycle();  // let go, it takes part again
  }
}

// The flux granules' stage goes to whichever thread comes first: here a worker, and the bits and the
// cell counts are those of one thread.
TEST(Threads, AWorkerMayMoveAndIndexTheFluxGranules) {
  const LayoutRequest request{ValidateParameters({0.02, 0.004, 500, 20000}), Distribution::GradientRandom2, 9};
  Simulation one;
  one.Layout(request);
  Simulation shared;
  shared.SetThreads(2);
  testing::GridView view(shared);
  view.SetSmallestShare(1);
  view.LetAWorkerIndex(true);
  shared.Layout(request);
  for (int cycle = 1; cycle <= 40; ++cycle) {
    one.RunCycle();
    shared.RunCycle();
    ASSERT_NE(view.PartsRunByWorkers() & 2U, 0U) << "the worker came first, so it ran its part too";
    const std::string diff = testing::FirstDifference(one, shared);
    ASSERT_TRUE(diff.empty()) << "cycle " << cycle << ": " << diff;
  }
  EXPECT_GT(shared.Collisions, 0);
}

// The threads chosen by measure: the same bits as one thread whatever they choose, and the choice said.
TEST(Threads, ChosenThreadsGiveTheSameBits) {
  const LayoutRequest request{ValidateParameters({0.01, 0.005, 500, 49500}), Distribution::GradientRandom, 3};
  Simulation one;
  one.Layout(request);
  Simulation chosen;
  chosen.SetThreadsAuto(2);
  EXPECT_TRUE(chosen.Choice().Adaptive());
  chosen.Layout(request);
  for (int cycle = 1; cycle <= 300; ++cycle) {
    one.RunCycle();
    chosen.RunCycle();
  }
  EXPECT_EQ(testing::FirstDifference(one, chosen), "");
  EXPECT_EQ(chosen.Choice().CyclesAlone() + chosen.Choice().CyclesShared(), 300);
  EXPECT_GT(chosen.Choice().CyclesShared(), 0) << "the first trial shares";
  EXPECT_GT(chosen.Choice().CyclesAlone(), 0) << "it starts alone";
}

// Processor time (user + system, in clock ticks) of each thread of this process but the caller, by
// thread id.
std::map<std::string, int64_t> TicksOfOtherThreads() {
  const std::string self = std::to_string(gettid());
  std::map<std::string, int64_t> ticks;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    if (entry.path().filename() == self) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the name in parentheses: state is field 3, utime 14 and stime 15.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int k = 3; k <= 13; ++k) rest >> field;
    int64_t user = 0;
    int64_t system = 0;
    rest >> user >> system;
    ticks[entry.path().filename().string()] = user + system;
  }
  return ticks;
}

int64_t OtherThreadsTicks() {
  int64_t all = 0;
  for (const auto& [id, ticks] : TicksOfOtherThreads()) all += ticks;
  return all;
}

// A cycle of two parts on four threads: the two workers without a part are never woken and use no
// processor time, while the one with a part shares every cycle.
TEST(Threads, WorkersWithoutAPartSleepThroughTheCycles) {
  Simulation sim;
  sim.SetThreads(4);
  testing::GridView view(sim);
  view.SetSmallestShare(2500);
  sim.Layout({ValidateParameters({0.01, 0.005, 500, 5000}), Distribution::GradientRandom, 2});
  for (int c = 0; c < 100; ++c) sim.RunCycle();
  ASSERT_EQ(view.PartsRunByWorkers() & ~2U, 0U) << "5,000 free granules make two parts";
  const auto before = TicksOfOtherThreads();
  uint32_t woken = 0;
  // About half a second of cycles.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  int64_t cycles = 0;
  while (std::chrono::steady_clock::now() < until) {
    for (int c = 0; c < 10; ++c, ++cycles) {
      sim.RunCycle();
      woken |= view.WorkersWoken();
    }
  }
  const auto after = TicksOfOtherThreads();
  EXPECT_EQ(woken & ~2U, 0U) << "a worker without a part was woken";
  int32_t busy = 0;
  for (const auto& [id, ticks] : after) busy += ticks - (before.count(id) ? before.at(id) : 0) > 3 ? 1 : 0;
  // (The one with a part may have had little of the processors on a busy machine.)
  EXPECT_LE(busy, 1) << "one worker shares the " << cycles << " cycles, the other two sleep";
}

// Between cycles that come far apart (a window drawing, a tool writing), a worker watches for the next
// for a small share of a cycle only, then sleeps: its watch follows what cycles cost.
TEST(Threads, WorkersWatchBetweenCyclesForAShareOfACycleOnly) {
  Simulation sim;
  sim.SetThreads(3);
  testing::GridView view(sim);
  view.SetSmallestShare(2500);
  sim.Layout({ValidateParameters({0.01, 0.005, 500, 10000}), Distribution::Uniform, 1});
  for (int c = 0; c < 200; ++c) sim.RunCycle();
  const auto begin = std::chrono::steady_clock::now();
  for (int c = 0; c < 2000; ++c) sim.RunCycle();
  const double cycle = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count() / 2000;
  EXPECT_LE(static_cast<double>(view.Watch().count()), std::max(0.5 * cycle, 2000.0))
      << "a watch of " << view.Watch().count() << " ns against cycles of " << cycle << " ns";
  // What the workers' parts of 40 cycles cost them (a sanitizer's build makes that many ticks).
  const int64_t start = OtherThreadsTicks();
  for (int c = 0; c < 400; ++c) sim.RunCycle();
  const double work = static_cast<double>(OtherThreadsTicks() - start) / 10;
  // Forty gaps of 25 milliseconds: workers watching through them would take about 200 ticks more; each
  // watch ends after a share of a cycle (at most 100 microseconds), with a wake-up to follow.
  const int64_t before = OtherThreadsTicks();
  for (int c = 0; c < 40; ++c) {
    sim.RunCycle();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_LE(static_cast<double>(OtherThreadsTicks() - before), 2 * work + 5)
      << "the workers watched through the gaps between cycles (their parts of 40 cycles: " << work << " ticks)";
}

TEST(Threads, StoppedRunCostsNoProcessorTime) {
  Simulation sim;
  sim.SetThreads(3);
  sim.Layout({ValidateParameters({0.01, 0.005, 500, 49500}), Distribution::Uniform, 1});
  for (int c = 0; c < 200; ++c) sim.RunCycle();
  const int64_t before = OtherThreadsTicks();
  // Half a second without cycles: two workers spinning through it would take about 100 ticks.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int64_t idle = OtherThreadsTicks() - before;
  EXPECT_LE(idle, 5) << "the workers used processor time while no cycle ran";
}

}  // namespace
}  // namespace veltrane
