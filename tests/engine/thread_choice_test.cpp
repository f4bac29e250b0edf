// The choice of threads, driven by costs given to it (no clock): what cycles cost with each number of
// threads, as a machine to itself, a busy one, or one whose neighbour comes and goes, and the threads it
// chooses, what the run then costs in time and in processor time (threads times the cycle's cost).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "veltrane/thread_choice.h"

namespace veltrane {
namespace {

using Cost = std::function<double(int64_t cycle, int32_t threads)>;

struct Outcome {
  double time = 0;       // what the cycles cost in all
  double processor = 0;  // threads times each cycle's cost, in all
  int32_t lateLeast = 1 << 30, lateMost = 0;  // the threads of the last `late` cycles
};

// Runs `cycles` cycles whose cost (nanoseconds) is cost(cycle, threads).
Outcome Drive(ThreadChoice& choice, int64_t cycles, int64_t late, const Cost& cost) {
  Outcome o;
  for (int64_t c = 0; c < cycles; ++c) {
    const int32_t threads = choice.Next();
    const double ns = cost(c, threads);
    o.time += ns;
    o.processor += ns * threads;
    if (c >= cycles - late) {
      o.lateLeast = std::min(o.lateLeast, threads);
      o.lateMost = std::max(o.lateMost, threads);
    }
    choice.Tally(threads);
    choice.Record(static_cast<int64_t>(ns));
  }
  return o;
}

// A cycle of 1000 ns on one thread, of which `serial` does not share; each further thread adds
// `overhead` (waking it, handing it the granules' index).
Cost Amdahl(double serial, double overhead) {
  return [=](int64_t, int32_t t) { return serial + (1000.0 - serial) / t + overhead * (t - 1); };
}

TEST(ThreadChoice, TakesTheThreadsThatPayWithinTheBudget) {
  const struct {
    const char* name;
    int32_t most;
    Cost cost;
    int32_t best;  // the threads it must settle on (trials aside)
  } cases[] = {
      // Nearly every thread pays: 4 threads run 3.55 times one (1.13 times its processor time), within
      // the budget; 6 would not be (1.29 times).
      {"scales to four", 15, Amdahl(10, 8), 4},
      // Sharing pays, but little: two threads (1.14 times the processor time), within the budget; three
      // (1.32 times) not.
      {"pays a little", 15, Amdahl(100, 20), 2},
      // Sharing costs more than it saves: one thread.
      {"does not pay", 15, Amdahl(600, 100), 1},
      // A busy machine: every shared cycle costs five times one alone.
      {"busy", 15, [](int64_t, int32_t t) { return t > 1 ? 5000.0 : 1000.0; }, 1},
      // Perfectly parallel up to 3 threads (as with three cores of its own), then no faster.
      {"three cores", 15, [](int64_t, int32_t t) { return 1000.0 / std::min(t, 3) + 5.0 * t; }, 3},
      // Two threads at most (a machine of two cores).
      {"two at most", 2, Amdahl(10, 8), 2},
  };
  for (const auto& c : cases) {
    ThreadChoice choice;
    choice.Reset(c.most, true);
    const Outcome o = Drive(choice, 20000, 4000, c.cost);
    EXPECT_EQ(choice.Chosen(), c.best) << c.name;
    // Over the last cycles only trials leave the chosen number.
    EXPECT_LE(o.lateMost, ThreadChoice::kLadder[std::min<std::size_t>(
                              std::find(ThreadChoice::kLadder.begin(), ThreadChoice::kLadder.end(), c.best) -
                                  ThreadChoice::kLadder.begin() + 1, ThreadChoice::kLadder.size() - 1)])
        << c.name;
    double alone = 0, best = 0;
    for (int64_t k = 0; k < 20000; ++k) {
      alone += c.cost(k, 1);
      best += c.cost(k, c.best);
    }
    // What the promise says: never slower than one thread, and never more than 1.3 times its processor
    // time; and close to the best number's time, trials included.
    EXPECT_LE(o.time, alone * 1.01) << c.name;
    EXPECT_LE(o.processor, 1.3 * alone) << c.name;
    EXPECT_LE(o.time, 1.08 * best) << c.name << ": the trials cost too much";
  }
}

// A neighbour comes, and goes: the threads follow it within a few hundred cycles.
TEST(ThreadChoice, FollowsANeighbourThatComesAndGoes) {
  // Four threads pay on a machine to itself (as in "scales to four"); while a neighbour is there (cycles
  // 6,000 to 12,000),
  // every shared cycle costs four times one alone.
  const Cost cost = [](int64_t c, int32_t t) {
    const bool neighbour = c >= 6000 && c < 12000;
    return neighbour && t > 1 ? 4000.0 : 10.0 + 990.0 / t + 8.0 * (t - 1);
  };
  ThreadChoice choice;
  choice.Reset(15, true);
  Outcome before = Drive(choice, 6000, 1000, cost);
  EXPECT_EQ(before.lateLeast, 4);
  int32_t threads = 0;
  int64_t alone = 0;
  for (int64_t c = 6000; c < 12000; ++c) {
    threads = choice.Next();
    if (c >= 7000 && threads == 1) ++alone;
    choice.Tally(threads);
    choice.Record(static_cast<int64_t>(cost(c, threads)));
  }
  EXPECT_GE(alone, 4500) << "beside the neighbour the cycles run alone, but for trials";
  for (int64_t c = 12000; c < 30000; ++c) {
    threads = choice.Next();
    choice.Tally(threads);
    choice.Record(static_cast<int64_t>(cost(c, threads)));
  }
  EXPECT_EQ(choice.Chosen(), 4) << "the neighbour has gone: four threads again";
}

// Beside a busy neighbour, even a short run of 1,000 cycles loses little to its trials: those that
// are clearly worse end at once, and those that cannot pay as soon as that is measured.
TEST(ThreadChoice, ShortRunsPayLittleForTheTrials) {
  const struct {
    double sharedCost;  // a shared cycle's, against 100 alone
    double most;        // what the run may cost, against one thread's
  } cases[] = {
      {130.0, 1.02},  // a little dearer shared: no trial is clearly worse, none can pay
      {200.0, 1.05},
      {500.0, 1.05},
      {2000.0, 1.05},
  };
  for (const auto& c : cases) {
    ThreadChoice choice;
    choice.Reset(8, true);
    const Outcome o = Drive(choice, 1000, 0, [&](int64_t, int32_t t) { return t > 1 ? c.sharedCost : 100.0; });
    EXPECT_LE(o.time, c.most * 1000 * 100.0) << "a shared cycle costing " << c.sharedCost;
  }
}

// Fewer parts than threads (a small layout): never more threads than parts.
TEST(ThreadChoice, NeverMoreThreadsThanParts) {
  ThreadChoice choice;
  choice.Reset(15, true);
  choice.Limit(3);
  const Outcome o = Drive(choice, 10000, 10000, Amdahl(0, 0));
  EXPECT_LE(o.lateMost, 3);
  EXPECT_EQ(choice.Chosen(), 3);
  choice.Limit(2);
  const Outcome after = Drive(choice, 5000, 5000, Amdahl(0, 0));
  EXPECT_LE(after.lateMost, 2);
}

TEST(ThreadChoice, AFixedNumberNeverChanges) {
  ThreadChoice choice;
  choice.Reset(3, false);
  const Outcome o = Drive(choice, 2000, 2000, [](int64_t, int32_t t) { return t > 1 ? 900.0 : 100.0; });
  EXPECT_EQ(o.lateLeast, 3);
  EXPECT_EQ(o.lateMost, 3);
  EXPECT_EQ(choice.Switches(), 0);
  EXPECT_FALSE(choice.Adaptive());
  ThreadChoice one;
  one.Reset(1, true);
  EXPECT_FALSE(one.Adaptive()) << "one thread leaves nothing to choose";
  EXPECT_EQ(one.Next(), 1);
}

}  // namespace
}  // namespace veltrane
