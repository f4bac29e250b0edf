#include "run_loop.h"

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
  drawnAfterOneCycle_.reset();
}

CycleResult RunLoop::Cycle(const std::function<bool()>& wanted, const Record& record) {
  const CycleResult r = sim_.RunCycle();
  ++cyclesSinceLayout_;
  if (r.drawDue) drawnAfterOneCycle_.reset();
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
  while (!(Cycle(wanted, record).pumpDue && last)) {
  }
}

bool RunLoop::OneCycle(const Record& record) {
  if (sim_.Running) return false;
  Cycle([] { return true; }, record);
  drawnAfterOneCycle_ = sim_.Cycles;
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
