#include "runs/run_loop.h"

#include <algorithm>
#include <cmath>

namespace veltrane::runs {

std::string ElapsedText(int32_t seconds) {
  if (seconds < 60) return std::to_string(seconds);
  const int32_t m = seconds / 60;
  const int32_t s = seconds % 60;
  return std::to_string(m) + (s < 10 ? " : 0" : " : ") + std::to_string(s);
}

int64_t CyclesBetween(int32_t earlier, int32_t later) {
  // The count never goes negative: after 2147483647 comes 0, so a smaller count has wrapped once.
  if (later >= earlier) return int64_t{later} - earlier;
  return (int64_t{INT32_MAX} - earlier) + 1 + later;
}

RunLoop::RunLoop(Simulation& sim, std::function<int64_t()> now) : sim_(sim), now_(std::move(now)) {}

void RunLoop::LaidOut() { Restored(0); }

void RunLoop::Restored(int64_t cyclesSinceLayout) {
  cyclesSinceLayout_ = cyclesSinceLayout < 0 ? 0 : cyclesSinceLayout;
  historyFrom_ = cyclesSinceLayout_;
  lastCycles_ = sim_.Cycles;
  drawnOffCadence_.reset();
  stopAfter_.reset();
  drawAfter_.reset();
  collisionsAt_[static_cast<std::size_t>(cyclesSinceLayout_ % (kRecentCycles + 1))] = sim_.Collisions;
}

void RunLoop::Started(int64_t nowMs) {
  startMs_ = nowMs;
  stoppedAtStrike_.reset();
  RestartPaceClock();
}

void RunLoop::SetPace(int32_t cyclesPerSecond) {
  pace_ = cyclesPerSecond <= 0 ? 0 : std::min(cyclesPerSecond, kFastestPace);
  RestartPaceClock();
}

int32_t RunLoop::SlowerPace() const {
  if (pace_ == 0) return kPaces[1];
  for (const int32_t p : kPaces) {
    if (p != 0 && p < pace_) return p;  // kPaces run from fast to slow
  }
  return kPaces.back();
}

int32_t RunLoop::FasterPace() const {
  if (pace_ == 0) return 0;
  for (std::size_t k = kPaces.size(); k-- > 1;) {
    if (kPaces[k] > pace_) return kPaces[k];
  }
  return 0;
}

int32_t RunLoop::PaceOfControl(int position) {
  if (position >= kPaceControlFull) return 0;
  return static_cast<int32_t>(std::lround(std::pow(10.0, std::max(0, position) / 100.0)));
}

int RunLoop::ControlOfPace(int32_t pace) {
  if (pace <= 0) return kPaceControlFull;
  return static_cast<int>(std::lround(100.0 * std::log10(static_cast<double>(pace))));
}

std::string RunLoop::PaceText(int32_t pace) {
  if (pace <= 0) return "Full speed";
  std::string digits = std::to_string(pace);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits + (pace == 1 ? " cycle a second" : " cycles a second");
}

void RunLoop::RestartPaceClock() {
  // The first cycle is due at once.
  paceOriginNs_ = pace_ > 0 ? now_() - 1'000'000'000 / pace_ : now_();
  pacedCycles_ = 0;
}

CycleResult RunLoop::Cycle(const std::function<bool()>& wanted, const Record& record) {
  const int64_t collisionsBefore = sim_.Collisions;
  const CycleResult r = sim_.RunCycle();
  ++cyclesSinceLayout_;
  collisionsAt_[static_cast<std::size_t>(cyclesSinceLayout_ % (kRecentCycles + 1))] = sim_.Collisions;
  if (afterCycle_) afterCycle_();
  if (sampleEvery_ > 0 && cyclesSinceLayout_ % sampleEvery_ == 0 && sample_) sample_();
  if (stopAtStrike_ && sim_.Collisions != collisionsBefore) {
    stopAtStrike_ = false;
    stoppedAtStrike_ = sim_.Cycles;
    sim_.Stop();
    // The caller shows the field after this cycle, as after One cycle, wherever the cadence stands.
    if (!r.drawDue) drawnOffCadence_ = sim_.Cycles;
  }
  if (r.drawDue) drawnOffCadence_.reset();
  if (r.drawDue && wanted()) record();
  if (drawAfter_ && sim_.Cycles == *drawAfter_) {
    record();
    drawnOffCadence_ = sim_.Cycles;
  }
  if (AtStop()) sim_.Stop();
  return r;
}

int64_t RunLoop::Slice(const Record& record) {
  // Coming back to the event loop at every count where events are handled (once in ten cycles) would
  // cost a run more time than its drawing, so a slice goes on for a few milliseconds: the first drawing
  // after that is the slice's last, and the slice ends where the count next ends in 1. Events are still
  // handled only there; where they are, the picture and DrawnX/DrawnY are those of the last drawing.
  // A run that stops after its cycles ends the slice there, with the cadence's last drawing recorded.
  const int64_t from = cyclesSinceLayout_;
  if (AtStop()) {
    sim_.Stop();
    return 0;
  }
  const int64_t end = now_() + kSliceNs;
  bool last = false;
  const auto wanted = [&] { return NearStop() || (last = last || now_() >= end); };
  // A cycle that stopped the run (at a strike, or after its cycles) ends the slice there.
  for (;;) {
    const CycleResult r = Cycle(wanted, record);
    if (!sim_.Running || AtStop() || (r.pumpDue && last)) break;
  }
  return cyclesSinceLayout_ - from;
}

int64_t RunLoop::PacedSlice(const Record& record) {
  if (pace_ == 0) return 0;
  const int64_t elapsed = now_() - paceOriginNs_;
  int64_t due = elapsed / (1'000'000'000 / pace_) - pacedCycles_;
  const int64_t most = std::max<int64_t>(1, pace_ / 10);
  if (due > most) {  // behind (a busy machine, a modal dialog): carry on from now, without a burst
    pacedCycles_ += due - most;
    due = most;
  }
  int64_t ran = 0;
  for (; ran < due && sim_.Running && !AtStop(); ++ran) {
    const CycleResult r = Cycle([] { return true; }, record);
    ++pacedCycles_;
    if (DrawsEveryCycle() && !r.drawDue) {
      record();
      drawnOffCadence_ = sim_.Cycles;
    }
  }
  if (AtStop()) sim_.Stop();
  return ran;
}

void RunLoop::SampleEvery(int64_t every, std::function<void()> sample) {
  sampleEvery_ = std::max<int64_t>(every, 0);
  sample_ = std::move(sample);
}

RunLoop::Recent RunLoop::RecentStrikes() const {
  Recent r;
  r.cycles = std::min(cyclesSinceLayout_ - historyFrom_, kRecentCycles);
  const auto at = [this](int64_t c) { return collisionsAt_[static_cast<std::size_t>(c % (kRecentCycles + 1))]; };
  r.strikes = at(cyclesSinceLayout_) - at(cyclesSinceLayout_ - r.cycles);
  return r;
}

int64_t RunLoop::NsUntilDue() const {
  if (pace_ == 0) return 0;
  const int64_t period = 1'000'000'000 / pace_;
  return std::max<int64_t>(0, paceOriginNs_ + (pacedCycles_ + 1) * period - now_());
}

bool RunLoop::OneCycle(const Record& record) {
  if (sim_.Running) return false;
  Cycle([] { return true; }, record);
  drawnOffCadence_ = sim_.Cycles;
  return true;
}

RunLoop::Statistics RunLoop::Tick(int64_t nowMs) {
  Statistics s;
  s.collisions = sim_.Collisions;
  s.speed = CyclesBetween(lastCycles_, sim_.Cycles);
  lastCycles_ = sim_.Cycles;
  elapsedSeconds_ = static_cast<int32_t>((nowMs - startMs_) / 1000);
  s.elapsedSeconds = elapsedSeconds_;
  s.seconds = static_cast<double>(nowMs - startMs_) / 1000.0;
  return s;
}

ChartSamples::ChartSamples() { rows_.reserve(kMostPoints); }

void ChartSamples::Clear(int64_t start) {
  rows_.clear();
  start_ = start;
}

bool ChartSamples::Add(int64_t cycle, int64_t collisions, double seconds, std::optional<double> fluxHeading) {
  bool thinned = false;
  if (rows_.size() >= kMostPoints) {
    Thin(every_ * 2);
    thinned = true;
    if (CyclesBetween(static_cast<int32_t>(start_), static_cast<int32_t>(cycle)) % every_ != 0) return thinned;  // not a point of the new K
  }
  const int64_t before = rows_.empty() ? 0 : rows_.back().collisions;
  rows_.push_back({cycle, collisions, collisions - before, seconds, fluxHeading});
  return thinned;
}

bool ChartSamples::SetEvery(int64_t every) {
  if (every <= 0 || every == every_) return false;
  if (every > every_) {
    Thin(every);
  } else {
    every_ = every;
  }
  return true;
}

void ChartSamples::Thin(int64_t every) {
  std::vector<SeriesRow> kept;
  kept.reserve(kMostPoints);
  int64_t before = 0;
  for (const SeriesRow& row : rows_) {
    if (CyclesBetween(static_cast<int32_t>(start_), static_cast<int32_t>(row.cycle)) % every != 0) continue;
    kept.push_back(row);
    kept.back().strikes = row.collisions - before;
    before = row.collisions;
  }
  rows_ = std::move(kept);
  every_ = every;
}

}  // namespace veltrane::runs
