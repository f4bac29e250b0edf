#include "veltrane/thread_choice.h"

#include <algorithm>

namespace veltrane {

void ThreadChoice::Reset(int32_t most, bool adaptive) {
  *this = ThreadChoice();
  most_ = std::max(1, most);
  adaptive_ = adaptive && most_ > 1;
  // Adaptive, it starts alone: one thread has no threads to wake and is never held up by the others.
  chosen_ = adaptive_ ? 1 : most_;
}

void ThreadChoice::Record(int64_t nanoseconds) {
  const auto cost = static_cast<double>(nanoseconds);
  if (!adaptive_) return;
  if (trial_) {
    // The trial's first cycles are counted against its budget, not measured.
    if (trialCount_++ >= kTrialSkip) trialSum_ += cost;
    trialSpent_ += cost;
    const int64_t measured = std::max<int64_t>(0, trialCount_ - kTrialSkip);
    const double budget = static_cast<double>(kTrialSkip + kTrialCycles) * kClearlyWorse * chosenCost_;
    if (measured >= kTrialCycles || trialSpent_ >= budget) {
      Decide(measured > 0 ? trialSum_ / static_cast<double>(measured) : trialSpent_ / static_cast<double>(trialCount_));
    }
    return;
  }
  chosenSum_ += cost;
  ++chosenCount_;
  ++sinceTrial_;
  if (chosenCount_ == kFirstTrial) chosenCost_ = chosenSum_ / static_cast<double>(chosenCount_);
  // Much dearer lately than when chosen (a neighbour has come): try the other at once.
  bool dearer = false;
  recentSum_ += cost;
  if (++recentCount_ == kRecent) {
    recentCost_ = recentSum_ / static_cast<double>(kRecent);
    // Twice in a row: a single dear stretch is more often a moment of the machine's than a neighbour.
    const bool dearNow = chosenCost_ > 0 && recentCost_ > kDearer * chosenCost_;
    dearer = dearNow && dearBefore_;
    dearBefore_ = dearNow;
    recentSum_ = 0;
    recentCount_ = 0;
  }
  if (sinceTrial_ >= period_ || dearer) {
    // The trial is held against what the chosen cycles cost lately.
    chosenCost_ = recentCost_ > 0 ? recentCost_ : chosenSum_ / static_cast<double>(chosenCount_);
    trial_ = true;
    trialCount_ = 0;
    trialSpent_ = trialSum_ = 0;
    if (dearer) period_ = kShortestPeriod;
  }
}

void ThreadChoice::Decide(double otherCost) {
  trial_ = false;
  (chosen_ == 1 ? costAlone_ : costShared_) = chosenCost_;
  (chosen_ == 1 ? costShared_ : costAlone_) = otherCost;
  if (otherCost < (chosen_ == 1 ? kMarginToShare : kMargin) * chosenCost_) {
    // Taken, and tried again against the old choice soon: a moment of the machine's (another program
    // waking) may have made the old one look dearer than it is.
    chosen_ = Other();
    chosenCost_ = otherCost;
    period_ = kConfirmPeriod;
    ++switches_;
  } else if (otherCost < kClearlyWorse * chosenCost_) {
    // Not clearly worse (perhaps measured in a bad moment): again before long.
    period_ = std::clamp(period_ * 2, kShortestPeriod, kUnclearPeriod);
  } else {
    // The next trial waits twice as long, and long enough that what this one lost stays a small part
    // of the time between them.
    const double lost = std::max(0.0, trialSpent_ - static_cast<double>(trialCount_) * chosenCost_);
    const auto amortized = static_cast<int64_t>(kAmortize * lost / std::max(chosenCost_, 1.0));
    period_ = std::clamp(std::max(period_ * 2, amortized), kShortestPeriod, kLongestPeriod);
  }
  sinceTrial_ = 0;
  chosenSum_ = 0;
  chosenCount_ = 0;
  recentSum_ = 0;
  recentCount_ = 0;
  recentCost_ = 0;
  dearBefore_ = false;
}

}  // namespace veltrane
