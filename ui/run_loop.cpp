#include "run_loop.h"

#include <algorithm>

namespace veltrane {

QString ElapsedText(int32_t seconds) {
  if (seconds < 60) return QString::number(seconds);
  const int32_t m = seconds / 60;
  const int32_t s = seconds % 60;
  return QString::number(m) + (s < 10 ? QStringLiteral(" : 0") : QStringLiteral(" : ")) + QString::number(s);
}

int64_t CyclesBetween(int32_t earlier, int32_t later) {
  // The count never goes negative: after 2147483647 comes 0, so a smaller count has wrapped once.
  if (later >= earlier) return int64_t{later} - earlier;
  return (int64_t{INT32_MAX} - earlier) + 1 + later;
}

RunLoop::RunLoop(Simulation& sim, std::function<int64_t()> now) : sim_(sim), now_(std::move(now)) {}

void RunLoop::LaidOut() {
  cyclesSinceLayout_ = 0;
  drawnOffCadence_.reset();
  collisionsAt_[0] = sim_.Collisions;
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
  return r;
}

void RunLoop::Slice(const Record& record) {
  // Coming back to the event loop at every count where events are handled (once in ten cycles) would
  // cost a run more time than its drawing, so a slice goes on for a few milliseconds: the first drawing
  // after that is the slice's last, and the slice ends where the count next ends in 1. Events are still
  // handled only there; where they are, the picture and DrawnX/DrawnY are those of the last drawing.
  const int64_t end = now_() + kSliceNs;
  bool last = false;
  const auto wanted = [&] { return last = last || now_() >= end; };
  // A cycle that stopped the run (at a strike) ends the slice there.
  for (;;) {
    const CycleResult r = Cycle(wanted, record);
    if (!sim_.Running || (r.pumpDue && last)) break;
  }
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
  for (; ran < due && sim_.Running; ++ran) {
    const CycleResult r = Cycle([] { return true; }, record);
    ++pacedCycles_;
    if (DrawsEveryCycle() && !r.drawDue) {
      record();
      drawnOffCadence_ = sim_.Cycles;
    }
  }
  return ran;
}

void RunLoop::SampleEvery(int64_t every, std::function<void()> sample) {
  sampleEvery_ = std::max<int64_t>(every, 0);
  sample_ = std::move(sample);
}

RunLoop::Recent RunLoop::RecentStrikes() const {
  Recent r;
  r.cycles = std::min(cyclesSinceLayout_, kRecentCycles);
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
  s.speed = CyclesBetween(sim_.LastCycles, sim_.Cycles);
  sim_.LastCycles = sim_.Cycles;
  sim_.ElapsedSeconds = static_cast<int32_t>((nowMs - startMs_) / 1000);
  s.elapsedSeconds = sim_.ElapsedSeconds;
  s.seconds = static_cast<double>(nowMs - startMs_) / 1000.0;
  return s;
}

}  // namespace veltrane
