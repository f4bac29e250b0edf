// The choice of threads, driven by costs given to it (no clock): what cycles cost alone and shared, as a
// machine to itself, a busy one, or one whose neighbour comes and goes, and the threads it chooses.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "veltrane/thread_choice.h"

namespace veltrane {
namespace {

struct Outcome {
  int64_t shared = 0;          // cycles shared in all
  int64_t sharedLate = 0;      // of the last `late` cycles
  double cost = 0;             // what the cycles cost in all
};

// Runs `cycles` cycles whose cost (nanoseconds) is cost(cycle, threads).
Outcome Drive(ThreadChoice& choice, int64_t cycles, int64_t late, const std::function<double(int64_t, int32_t)>& cost) {
  Outcome o;
  for (int64_t c = 0; c < cycles; ++c) {
    const int32_t threads = choice.Next();
    const double ns = cost(c, threads);
    o.cost += ns;
    if (threads > 1) {
      ++o.shared;
      if (c >= cycles - late) ++o.sharedLate;
    }
    choice.Tally(threads);
    choice.Record(static_cast<int64_t>(ns));
  }
  return o;
}

TEST(ThreadChoice, CostsDecideTheThreads) {
  const struct {
    const char* name;
    std::function<double(int64_t, int32_t)> cost;  // per cycle, by cycle and threads
    double sharedLateLeast, sharedLateMost;        // the share of the last 2,000 cycles that is shared
    double costMost;                               // what all cycles may cost, against the better choice throughout
  } cases[] = {
      // A machine to itself: sharing is 1.7 times as fast; after the first trials the cycles share.
      {"idle", [](int64_t, int32_t t) { return t > 1 ? 100.0 : 170.0; }, 0.99, 1.0, 1.02},
      // A busy neighbour: a shared cycle costs five times one alone; the cycles stay alone but for
      // short, rarer and rarer trials, which cost a few per cent over 10,000 cycles.
      {"busy", [](int64_t, int32_t t) { return t > 1 ? 500.0 : 100.0; }, 0.0, 0.01, 1.03},
      // Sharing saves less than the noise: no flip-flop, the first choice (alone) stays, tried now and then.
      {"even", [](int64_t c, int32_t t) { return (t > 1 ? 98.0 : 100.0) + static_cast<double>(c % 7); }, 0.0, 0.03, 1.05},
      // The neighbour comes at cycle 3,000 and stays: within a few hundred cycles they are alone.
      {"neighbour comes", [](int64_t c, int32_t t) { return t > 1 ? (c < 3000 ? 100.0 : 500.0) : 170.0; }, 0.0, 0.01, 1.06},
      // The neighbour goes at cycle 3,000: a later trial finds sharing faster again.
      {"neighbour goes", [](int64_t c, int32_t t) { return t > 1 ? (c < 3000 ? 500.0 : 100.0) : 170.0; }, 0.99, 1.0, 1.3},
  };
  for (const auto& c : cases) {
    ThreadChoice choice;
    choice.Reset(2, true);
    const Outcome o = Drive(choice, 10000, 2000, c.cost);
    const double late = static_cast<double>(o.sharedLate) / 2000;
    EXPECT_GE(late, c.sharedLateLeast) << c.name;
    EXPECT_LE(late, c.sharedLateMost) << c.name;
    // The better choice at every cycle, with hindsight.
    double best = 0;
    for (int64_t k = 0; k < 10000; ++k) best += std::min(c.cost(k, 1), c.cost(k, 2));
    EXPECT_LE(o.cost, c.costMost * best) << c.name << ": the trials cost too much";
    EXPECT_LE(choice.Switches(), 3) << c.name << ": no flip-flop";
    EXPECT_EQ(choice.CyclesAlone() + choice.CyclesShared(), 10000) << c.name;
  }
}

// Beside a busy neighbour, even a short run of 1,000 cycles loses little to its trials.
TEST(ThreadChoice, ShortRunsPayLittleForTheTrials) {
  for (const double sharedCost : {200.0, 500.0, 2000.0}) {
    ThreadChoice choice;
    choice.Reset(2, true);
    const Outcome o = Drive(choice, 1000, 0, [&](int64_t, int32_t t) { return t > 1 ? sharedCost : 100.0; });
    EXPECT_LE(o.cost, 1.05 * 1000 * 100.0) << "a shared cycle costing " << sharedCost;
  }
}

TEST(ThreadChoice, AFixedNumberNeverChanges) {
  ThreadChoice choice;
  choice.Reset(3, false);
  const Outcome o = Drive(choice, 2000, 2000, [](int64_t, int32_t t) { return t > 1 ? 900.0 : 100.0; });
  EXPECT_EQ(o.shared, 2000);
  EXPECT_EQ(choice.Switches(), 0);
  EXPECT_FALSE(choice.Adaptive());
  ThreadChoice one;
  one.Reset(1, true);
  EXPECT_FALSE(one.Adaptive()) << "one thread leaves nothing to choose";
  EXPECT_EQ(one.Next(), 1);
}

}  // namespace
}  // namespace veltrane
