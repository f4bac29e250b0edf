#include "veltrane/thread_choice.h"

#include <algorithm>

namespace veltrane {

int32_t ThreadChoice::Rung(int32_t n) {
  int32_t rung = 0;
  while (rung + 1 < static_cast<int32_t>(kLadder.size()) && kLadder[static_cast<std::size_t>(rung) + 1] <= n) ++rung;
  return rung;
}

int32_t ThreadChoice::MostOnLadder(int32_t most) { return kLadder[static_cast<std::size_t>(Rung(std::max(1, most)))]; }

int32_t ThreadChoice::Top() const { return Rung(std::min(most_, limit_)); }

double ThreadChoice::CostOf(int32_t n) const {
  const int32_t rung = Rung(n);
  return kLadder[static_cast<std::size_t>(rung)] == n ? cost_[static_cast<std::size_t>(rung)] : 0.0;
}

void ThreadChoice::Reset(int32_t most, bool adaptive) {
  *this = ThreadChoice();
  most_ = std::max(1, most);
  limit_ = most_;
  adaptive_ = adaptive && most_ > 1;
  // Adaptive, it starts alone: one thread has no threads to wake, and its cost is the budget's measure.
  chosen_ = adaptive_ ? 1 : most_;
  warm_ = kWarm;
}

void ThreadChoice::Limit(int32_t parts) {
  parts = std::clamp(parts, 1, most_);
  if (parts == limit_) return;
  limit_ = parts;
  if (!adaptive_) return;
  // Another layout: what was measured does not hold for it; measured again from one thread.
  const int64_t alone = alone_, shared = shared_, switches = switches_;
  Reset(most_, true);
  limit_ = parts;
  alone_ = alone;
  shared_ = shared;
  switches_ = switches;
}

bool ThreadChoice::WithinBudget(int32_t threads, double cost) const {
  if (threads == 1) return true;
  const double alone = cost_[0];
  return alone > 0 && static_cast<double>(threads) * cost <= kBudget * alone;
}

double ThreadChoice::MostTaken(int32_t tried) const {
  if (tried < chosen_) return WithinBudget(chosen_, chosenCost_) ? chosenCost_ / kGain : 1e300;
  const double alone = cost_[0];
  const double budget = alone > 0 ? kBudget * alone / static_cast<double>(tried) : 0.0;
  return std::min(kGain * chosenCost_, budget);
}

void ThreadChoice::Choose(int32_t threads) {
  if (threads != chosen_) ++switches_;
  chosen_ = threads;
}

void ThreadChoice::StartTrial(int32_t threads) {
  trial_ = true;
  trialThreads_ = threads;
  trialCount_ = 0;
  trialSpent_ = trialSum_ = 0;
}

void ThreadChoice::Record(int64_t nanoseconds) {
  if (!adaptive_) return;
  const auto cost = static_cast<double>(nanoseconds);
  if (trial_) {
    // The trial's first cycles are counted against its budget, not measured.
    trialSpent_ += cost;
    if (++trialCount_ > kWarm) trialSum_ += cost;
    const int64_t measured = std::max<int64_t>(0, trialCount_ - kWarm);
    // Clearly worse: dearer than the chosen cycles by kClearlyWorse, with half the warm cycles' slack.
    const bool worse =
        chosenCost_ > 0 && trialSpent_ >= kClearlyWorse * chosenCost_ * static_cast<double>(trialCount_ + kWarm / 2);
    // Measured long enough to tell that it cannot pay.
    const bool hopeless = measured >= kHopeless && chosenCost_ > 0 &&
                          trialSum_ > kHopelessMargin * MostTaken(trialThreads_) * static_cast<double>(measured);
    if (measured >= kTrialCycles || worse || hopeless) {
      Decide(measured > 0 ? trialSum_ / static_cast<double>(measured) : trialSpent_ / static_cast<double>(trialCount_));
    }
    return;
  }
  if (warm_ > 0) {
    --warm_;
    return;
  }
  chosenSum_ += cost;
  ++chosenCount_;
  ++sinceTrial_;
  if (chosenCount_ >= kFirstTrial || chosenCost_ == 0) chosenCost_ = chosenSum_ / static_cast<double>(chosenCount_);
  cost_[static_cast<std::size_t>(Rung(chosen_))] = chosenCost_;
  // Much dearer lately than when chosen (a neighbour has come): fewer threads are tried at once.
  bool dearer = false;
  recentSum_ += cost;
  if (++recentCount_ == kRecent) {
    const double recent = recentSum_ / static_cast<double>(kRecent);
    // Twice in a row: a single dear stretch is more often a moment of the machine's than a neighbour.
    const bool dearNow = recent > kDearer * chosenCost_ && chosenCount_ > kRecent;
    dearer = dearNow && dearBefore_ && chosen_ > 1;
    dearBefore_ = dearNow;
    recentSum_ = 0;
    recentCount_ = 0;
  }
  if (sinceTrial_ < period_ && !dearer) return;
  const int32_t rung = Rung(chosen_);
  const int32_t top = Top();
  int32_t target = 0;  // none
  if (dearer) {
    // A neighbour makes every shared cycle dear: one thread at once (and more again from there).
    target = 1;
    period_ = kShortestPeriod;
  } else if (chosen_ > 2 && trials_ % kAloneEvery == kAloneEvery - 1) {
    target = 1;  // the budget's measure, afresh
  } else if ((upNext_ || rung == 0) && rung < top) {
    target = kLadder[static_cast<std::size_t>(rung) + 1];
  } else if (rung > 0) {
    target = kLadder[static_cast<std::size_t>(rung) - 1];
  } else if (rung < top) {
    target = kLadder[static_cast<std::size_t>(rung) + 1];
  }
  upNext_ = !upNext_;
  if (target == 0) {
    sinceTrial_ = 0;
    period_ = kLongestPeriod;
    return;
  }
  StartTrial(target);
}

void ThreadChoice::Decide(double trialCost) {
  trial_ = false;
  ++trials_;
  const int32_t tried = trialThreads_;
  cost_[static_cast<std::size_t>(Rung(tried))] = trialCost;
  const double chosenCost = chosenCost_;
  // More threads: taken when faster by the margin and within the budget. Fewer: taken unless slower
  // by the margin, or when the chosen number is no longer within it.
  const bool take = tried > chosen_ ? WithinBudget(tried, trialCost) && trialCost < kGain * chosenCost
                                    : trialCost * kGain <= chosenCost || !WithinBudget(chosen_, chosenCost);
  if (take) {
    upNext_ = tried > chosen_;  // on in the same direction
    Choose(tried);
    chosenCost_ = trialCost;
    period_ = kConfirmPeriod;
  } else if (!WithinBudget(chosen_, chosenCost)) {
    // One thread, just measured, is much faster than the budget allows the chosen number to be slow.
    Choose(kLadder[static_cast<std::size_t>(Rung(chosen_)) - 1]);
    chosenCost_ = 0;
    period_ = kConfirmPeriod;
  } else if (trialCost < kClearlyWorse * chosenCost) {
    // Not clearly worse (perhaps measured in a bad moment): again before long.
    period_ = std::clamp(period_ * 2, kShortestPeriod, kLongestPeriod / 2);
  } else {
    // The next trial waits twice as long, and long enough that what this one lost stays a small part
    // of the time between them.
    const double lost = std::max(0.0, trialSpent_ - static_cast<double>(trialCount_) * chosenCost);
    const auto amortized = static_cast<int64_t>(kAmortize * lost / std::max(chosenCost, 1.0));
    period_ = std::clamp(std::max(period_ * 2, amortized), kShortestPeriod, kLongestPeriod);
  }
  // The threads of the chosen number fetch their granules again before they are measured.
  warm_ = kWarm;
  sinceTrial_ = 0;
  chosenSum_ = 0;
  chosenCount_ = 0;
  recentSum_ = 0;
  recentCount_ = 0;
  dearBefore_ = false;
}

}  // namespace veltrane
