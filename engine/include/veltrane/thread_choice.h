#pragma once
// How many threads share a cycle. Fixed: always the same number (fewer for a run too small to share).
// Adaptive: more than one only while that is measured to be faster. A run that has the machine to
// itself shares; beside a busy neighbour (a browser, a compiler, another job) a shared cycle can cost far
// more than one thread's, since a thread of its own that the system holds up delays the cycle by the
// work it has begun. So the choice compares what cycles cost with one thread and with all of them, every
// few hundred cycles, and falls back to one thread where sharing is a loss; it tries again later, and at
// once when the cycles it chose become much dearer. The results are the same bits either way.
//
// The choice reads no clock: it is told what each cycle cost, so that tests can tell it any costs.

#include <cstdint>

namespace veltrane {

class ThreadChoice {
 public:
  // The shortest and the longest stretch of cycles between two trials of the other choice.
  static constexpr int64_t kFirstTrial = 8;
  static constexpr int64_t kShortestPeriod = 256;
  static constexpr int64_t kLongestPeriod = 8192;
  static constexpr int64_t kUnclearPeriod = 4096;  // the longest after a trial that was not clear
  static constexpr int64_t kConfirmPeriod = 64;    // after a change, before the old choice is tried again
  // A trial measures kTrialCycles cycles after kTrialSkip: its first cycles wake threads that slept, and
  // the system may run a woken thread beside the one that woke it for a moment before it moves it.
  static constexpr int64_t kTrialSkip = 2;
  static constexpr int64_t kTrialCycles = 16;
  // A trial ends early once it has cost as much as its cycles would at kClearlyWorse times the chosen
  // cost: the other choice is clearly worse, and the next trial waits longer.
  static constexpr double kClearlyWorse = 1.5;
  // The other choice must be faster by this much to be taken (the costs are noisy); sharing by more, as
  // its cost varies more (a thread held up costs a whole cycle). One worse but not clearly is tried
  // again soon.
  static constexpr double kMargin = 0.95;
  static constexpr double kMarginToShare = 0.9;
  // A trial that lost clearly puts off the next by at least this many times the cycles it lost.
  static constexpr double kAmortize = 50;
  // Chosen cycles this much dearer than when chosen (over each of the last two kRecent) start a trial
  // at once.
  static constexpr double kDearer = 1.3;
  static constexpr int64_t kRecent = 64;

  // most: the threads a cycle may use; adaptive: whether to choose between one and most.
  void Reset(int32_t most, bool adaptive);

  // The threads the next cycle uses.
  int32_t Next() const { return trial_ ? Other() : chosen_; }
  // The cycle that ran with Next() threads cost this many nanoseconds (told only of cycles large enough
  // to share).
  void Record(int64_t nanoseconds);
  // Every cycle, with the threads it used.
  void Tally(int32_t threads) { (threads > 1 ? shared_ : alone_) += 1; }

  int32_t Most() const { return most_; }
  bool Adaptive() const { return adaptive_; }
  // Cycles run with one thread, and with more, since Reset.
  int64_t CyclesAlone() const { return alone_; }
  int64_t CyclesShared() const { return shared_; }
  // How often the choice changed (trials aside).
  int64_t Switches() const { return switches_; }
  // The last measured costs per cycle (nanoseconds) with one thread and shared; 0 before a measure.
  double CostAlone() const { return costAlone_; }
  double CostShared() const { return costShared_; }

 private:
  int32_t Other() const { return chosen_ == 1 ? most_ : 1; }
  void Decide(double otherCost);

  int32_t most_ = 1;
  bool adaptive_ = false;
  int32_t chosen_ = 1;
  bool trial_ = false;
  int64_t period_ = kFirstTrial;   // chosen cycles until the next trial
  int64_t sinceTrial_ = 0;
  double chosenSum_ = 0;           // what the chosen cycles cost since the last trial
  int64_t chosenCount_ = 0;
  double chosenCost_ = 0;          // per cycle: as the trial measured it, then over the first cycles after
  double recentSum_ = 0;           // over the last cycles, up to kRecent
  int64_t recentCount_ = 0;
  double recentCost_ = 0;          // per cycle over the last kRecent (0: not yet measured)
  bool dearBefore_ = false;        // the kRecent before were dearer too
  int64_t trialCount_ = 0;         // cycles of the trial so far (the first not measured: it wakes the threads)
  double trialSpent_ = 0, trialSum_ = 0;
  int64_t alone_ = 0, shared_ = 0, switches_ = 0;
  double costAlone_ = 0, costShared_ = 0;
};

}  // namespace veltrane
