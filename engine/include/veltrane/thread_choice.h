#pragma once
// How many threads share a cycle. Fixed: always the same number (fewer for a run with fewer parts).
// Adaptive: the number that is measured to pay. A thread pays when the cycles it joins are faster by
// enough, and when the processor time of all threads together stays within a budget of one thread's:
// so on a machine to itself a run takes as many threads as make it faster without burning processors
// for a few per cent, and beside a busy neighbour (a browser, a compiler, another job), where a thread
// of its own that the system holds up delays the cycle by the work it has begun, it takes fewer, down
// to one. The choice tries the next number up and down every few hundred cycles (and one thread now
// and then, the measure of the budget), each on warm caches: the first cycles after a change of threads
// are not measured, as the threads first fetch the granules that are new to them. It keeps choosing:
// the trials go on, and one thread is tried at once when the cycles it chose become much dearer. The results are the same bits
// whatever it chooses.
//
// The choice reads no clock: it is told what each cycle cost, so that tests can tell it any costs.

#include <array>
#include <cstdint>

namespace veltrane {

class ThreadChoice {
 public:
  // The numbers of threads it chooses among (up to the most it may use).
  static constexpr std::array<int32_t, 10> kLadder = {1, 2, 3, 4, 6, 8, 11, 16, 22, 32};
  // Cycles after a change of threads that are not measured (the caches), and cycles measured by a trial.
  static constexpr int64_t kWarm = 12;
  static constexpr int64_t kTrialCycles = 24;
  // Measured cycles of the chosen number before the first trial, and the shortest and the longest
  // stretch between two trials (doubling while trials lose); after a change, the next trial comes soon.
  static constexpr int64_t kFirstTrial = 8;
  static constexpr int64_t kShortestPeriod = 256;
  static constexpr int64_t kLongestPeriod = 8192;
  static constexpr int64_t kConfirmPeriod = 64;
  // More threads must be faster by this much (the costs are noisy); fewer are taken unless slower by it.
  static constexpr double kGain = 0.94;
  // The processor time of n threads, n times a cycle's cost, stays within this many times one thread's
  // cycle: below the 1.3 promised, as the workers' watch between cycles costs a little more.
  static constexpr double kBudget = 1.25;
  // The most threads of the ladder up to `most`: those an adaptive choice can use.
  static int32_t MostOnLadder(int32_t most);
  // A trial ends early once it has cost as much as its cycles, and half the warm ones more, would at
  // kClearlyWorse times the chosen cost: the other number is clearly worse, and the next trial waits
  // longer.
  static constexpr double kClearlyWorse = 1.5;
  // A trial also ends once kHopeless of its cycles have been measured if they cost more than
  // kHopelessMargin times the most at which it would be taken (faster by kGain, within the budget): it
  // cannot pay, and its last cycles would be lost.
  static constexpr int64_t kHopeless = 6;
  static constexpr double kHopelessMargin = 1.15;
  // A trial that lost clearly puts off the next by at least this many times the cycles it lost.
  static constexpr double kAmortize = 50;
  // Chosen cycles this much dearer than when chosen (over each of the last two kRecent) start a trial
  // of one thread at once.
  static constexpr double kDearer = 1.3;
  static constexpr int64_t kRecent = 64;
  // Every this many trials with more than two threads, one of one thread, the budget's measure.
  static constexpr int64_t kAloneEvery = 4;

  // most: the threads a cycle may use; adaptive: whether to choose among them.
  void Reset(int32_t most, bool adaptive);
  // The parts the next cycles have (a layout's free granules): no more threads than that.
  void Limit(int32_t parts);

  // The threads the next cycle uses.
  int32_t Next() const { return trial_ ? trialThreads_ : chosen_; }
  // The cycle that ran with Next() threads cost this many nanoseconds (told only of cycles that have
  // more than one part).
  void Record(int64_t nanoseconds);
  // Every cycle, with the threads it used.
  void Tally(int32_t threads) { (threads > 1 ? shared_ : alone_) += 1; }

  int32_t Most() const { return most_; }
  int32_t Chosen() const { return chosen_; }
  bool Adaptive() const { return adaptive_; }
  // Cycles run with one thread, and with more, since Reset.
  int64_t CyclesAlone() const { return alone_; }
  int64_t CyclesShared() const { return shared_; }
  // How often the choice changed (trials aside).
  int64_t Switches() const { return switches_; }
  // The last measured cost per cycle (nanoseconds) with n threads (a number of the ladder); 0 before a
  // measure.
  double CostOf(int32_t n) const;
  // The measured cost per cycle of the chosen number, lately (0 before a measure).
  double ChosenCost() const { return chosenCost_; }

 private:
  static int32_t Rung(int32_t n);  // the ladder's index of n (or of the number below it)
  int32_t Top() const;             // the ladder's index of the most threads allowed
  void Choose(int32_t threads);
  void StartTrial(int32_t threads);
  void Decide(double trialCost);
  bool WithinBudget(int32_t threads, double cost) const;
  double MostTaken(int32_t tried) const;  // the most a cycle of the trial may cost to be taken

  int32_t most_ = 1;
  int32_t limit_ = 1;
  bool adaptive_ = false;
  int32_t chosen_ = 1;
  bool trial_ = false;
  int32_t trialThreads_ = 1;
  bool upNext_ = true;               // the next trial's direction
  int64_t trials_ = 0;
  int64_t period_ = kFirstTrial;     // measured chosen cycles until the next trial
  int64_t warm_ = 0;                 // cycles still to skip before measuring
  int64_t sinceTrial_ = 0;
  double chosenSum_ = 0;             // what the measured chosen cycles cost since the last trial
  int64_t chosenCount_ = 0;
  double chosenCost_ = 0;            // per cycle: as a trial measured it, then as the cycles since do
  double recentSum_ = 0;             // over the last cycles, up to kRecent
  int64_t recentCount_ = 0;
  bool dearBefore_ = false;          // the kRecent before were dearer too
  int64_t trialCount_ = 0;           // cycles of the trial so far, the warm ones included
  double trialSpent_ = 0, trialSum_ = 0;
  std::array<double, kLadder.size()> cost_{};  // by rung
  int64_t alone_ = 0, shared_ = 0, switches_ = 0;
};

}  // namespace veltrane
