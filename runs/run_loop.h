#pragma once
// The run of every front end, without Qt: cycles in slices on the caller's thread, at full speed or at
// a pace, One cycle, a run that stops at a number of cycles, the cadence of drawings and counts, the
// figures of the statistics tick, the strike chart's samples every K cycles and their thinning, and
// what repeats the run. The window drives it from its timers, the page for browsers from its worker
// (web/veltrane_web.cpp); each shows what it says is due. Its tests drive it with a clock of their own.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/series.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {

// "m : ss" from 60 seconds on, plain seconds below.
std::string ElapsedText(int32_t seconds);

// The cycles done between two counts, the count going on from 2147483647 to 0.
int64_t CyclesBetween(int32_t earlier, int32_t later);

class RunLoop {
 public:
  // A slice of cycles lasts about this long before it ends at the next count where events are handled.
  static constexpr int64_t kSliceNs = 4'000'000;

  // The paces that Slower and Faster step through, cycles a second; 0 is full speed. Between them any
  // whole pace from kSlowestPace to kFastestPace may be set (the window's pace control).
  static constexpr std::array<int32_t, 5> kPaces = {0, 1000, 100, 10, 1};
  static constexpr int32_t kSlowestPace = 1, kFastestPace = 1000;
  // The strike rate shown beside the count is taken over at most this many of the last cycles.
  static constexpr int64_t kRecentCycles = 1000;
  // At this pace or slower the field is drawn after every cycle, so that each step can be seen.
  static constexpr int32_t kEveryCyclePace = 100;
  // The pace control: positions 0 to 300 are 10^(v / 100) cycles a second, 1 to 1,000; the last one,
  // kPaceControlFull, full speed.
  static constexpr int kPaceControlFull = 301;
  static int32_t PaceOfControl(int position);
  static int ControlOfPace(int32_t pace);
  // "Full speed", "1,000 cycles a second", …, "1 cycle a second".
  static std::string PaceText(int32_t pace);

  // now: a monotonic clock in nanoseconds, for the slices and the pace.
  RunLoop(Simulation& sim, std::function<int64_t()> now);

  // A new layout: nothing run since; no stop at a number of cycles, no drawing off the cadence asked.
  void LaidOut();
  // A state opened (Simulation::Restore) that was `cyclesSinceLayout` cycles on from its layout: as
  // LaidOut, but counting from there; the recent strikes count only the cycles run since.
  void Restored(int64_t cyclesSinceLayout);

  // The distribution the next layout takes, as the window's choice stands.
  void ChooseDistribution(Distribution d) { chosen_ = d; }
  Distribution ChosenDistribution() const { return chosen_; }
  // Start at nowMs (the statistics' clock): the elapsed time counts from here; a paced run's first
  // cycle is due at once.
  void Started(int64_t nowMs);

  // The pace: 0 (full speed) or cycles a second, a pace above kFastestPace taken as kFastestPace and a
  // negative one as full speed.
  void SetPace(int32_t cyclesPerSecond);
  int32_t Pace() const { return pace_; }
  int32_t SlowerPace() const;  // the next slower of kPaces (the slowest stays)
  int32_t FasterPace() const;  // the next faster of kPaces (full speed stays)
  bool DrawsEveryCycle() const { return pace_ > 0 && pace_ <= kEveryCyclePace; }

  // Where the field is drawn: told to record the pixels of the drawing the cycle asked for.
  using Record = std::function<void()>;
  // One cycle; where a drawing is due and wanted() says so, record() is called.
  CycleResult Cycle(const std::function<bool()>& wanted, const Record& record);
  // Cycles up to the count where events are next handled, for about kSliceNs: a drawing before that
  // is not recorded (nothing can look at the field inside a slice), the slice's last one is. A run
  // with a stop (StopAfter) ends its slice there instead, its last drawing of the cadence recorded.
  // Returns the cycles run.
  int64_t Slice(const Record& record);
  // The run stops (Simulation::Stop) once `cycles` cycles since the layout are done, in a slice or a
  // paced turn; nothing: it goes on until stopped. The cycles of a run in the address.
  void StopAfter(std::optional<int64_t> cycles) { stopAfter_ = cycles; }
  std::optional<int64_t> StopsAfter() const { return stopAfter_; }
  // Also record a drawing after every cycle that brings the count to `count` (the batch tool's
  // --draw-after): it counts as drawn off the cadence.
  void DrawAfter(std::optional<int32_t> count) { drawAfter_ = count; }
  // A paced run's turn: the cycles due by now (at most a tenth of a second's worth: a run that fell
  // behind does not rush), each drawing recorded: after every cycle at kEveryCyclePace or slower, the
  // cadence's otherwise. Returns the cycles run.
  int64_t PacedSlice(const Record& record);
  // Every `every` cycles since the layout (a count of cycles, not of seconds), `sample` is called after
  // the cycle: the strike chart's points. 0 or no function: no samples.
  void SampleEvery(int64_t every, std::function<void()> sample);
  // Called after every cycle, drawn or not, before its drawing is recorded (a followed granule's
  // trail). No function: nothing.
  void AfterEachCycle(std::function<void()> after) { afterCycle_ = std::move(after); }
  // Stops the run after the next cycle that strikes (its collisions count rose): Running is cleared
  // there and the slice, or the paced turn, ends after that cycle, wherever the count stands; the
  // caller then draws the field after it, as after One cycle (DrawnOffCadence says so). Once: it is
  // off again after it stopped a run.
  void StopAtNextStrike(bool on) { stopAtStrike_ = on; }
  bool StopsAtNextStrike() const { return stopAtStrike_; }
  // The count after the cycle that stopped the run at a strike; none after a Started.
  std::optional<int32_t> StoppedAtStrike() const { return stoppedAtStrike_; }
  // The strikes over the last `cycles` cycles: kRecentCycles once the run has gone that far since the
  // layout, all of them before.
  struct Recent {
    int64_t cycles = 0;
    int64_t strikes = 0;
  };
  Recent RecentStrikes() const;
  // Nanoseconds until the next cycle of a paced run is due (0: now).
  int64_t NsUntilDue() const;
  // Exactly one cycle while stopped (its drawing, where due, recorded); the caller then draws the field
  // after it, whatever the cadence says. False, and no cycle, while running.
  bool OneCycle(const Record& record);

  // The statistics tick at nowMs: the collisions, the cycles since the last tick (Speed), the seconds
  // since Start; LastCycles and ElapsedSeconds move on as written.
  int32_t LastCycles() const { return lastCycles_; }          // the count at the previous tick
  int32_t ElapsedSeconds() const { return elapsedSeconds_; }  // since Start, at the previous tick
  struct Statistics {
    int64_t collisions = 0;
    int64_t speed = 0;
    int32_t elapsedSeconds = 0;
    double seconds = 0;  // since Start, to the millisecond
  };
  Statistics Tick(int64_t nowMs);
  // The seconds from the last Start to nowMs, to the millisecond.
  double SecondsSinceStart(int64_t nowMs) const { return static_cast<double>(nowMs - startMs_) / 1000.0; }

  // What repeats the run: the cycles since the layout, and the count after which One cycle or a slow
  // pace drew the field last (none once the cadence's own drawing came).
  int64_t CyclesSinceLayout() const { return cyclesSinceLayout_; }
  std::optional<int32_t> DrawnOffCadence() const { return drawnOffCadence_; }

 private:
  Simulation& sim_;
  std::function<int64_t()> now_;
  void RestartPaceClock();

  int64_t startMs_ = 0;
  int64_t cyclesSinceLayout_ = 0;
  int64_t historyFrom_ = 0;  // the cycles since the layout from which collisionsAt_ holds the counts
  int32_t lastCycles_ = 0;
  int32_t elapsedSeconds_ = 0;
  Distribution chosen_ = Distribution::Uniform;
  std::optional<int32_t> drawnOffCadence_;
  std::optional<int64_t> stopAfter_;
  std::optional<int32_t> drawAfter_;
  bool AtStop() const { return stopAfter_ && cyclesSinceLayout_ >= *stopAfter_; }
  // Whether a drawing of the cadence after this many cycles since the layout may be the last before
  // the stop (drawings come every tenth cycle).
  bool NearStop() const { return stopAfter_ && cyclesSinceLayout_ + 10 > *stopAfter_; }
  int32_t pace_ = 0;
  int64_t paceOriginNs_ = 0;   // the pace's clock: cycles are due at origin + k / pace
  int64_t pacedCycles_ = 0;    // cycles run since the origin
  int64_t sampleEvery_ = 0;
  std::function<void()> sample_;
  std::function<void()> afterCycle_;
  bool stopAtStrike_ = false;
  std::optional<int32_t> stoppedAtStrike_;
  // Collisions after each of the last kRecentCycles + 1 cycles, by cycles since the layout modulo that.
  std::array<int64_t, kRecentCycles + 1> collisionsAt_{};
};

// The strike chart's points: a row every Every() cycles since the layout (the count after the cycle,
// the collisions so far, the strikes since the row before, the seconds since Start, the flux
// granules' mean heading), at most kMostPoints of them: when they are full, every other one goes and K
// doubles. The window's chart and the page's keep their points here.
class ChartSamples {
 public:
  static constexpr std::size_t kMostPoints = 2000;
  static constexpr int64_t kDefaultEvery = 100;

  ChartSamples();
  // A new layout: no points; the count at `start`.
  void Clear(int64_t start = 0);
  // The sample after a cycle whose cycles since the layout are a multiple of Every(); its strikes are
  // counted here. Full, the points are thinned first (and a sample that is not a point of the new K
  // is not kept). Returns whether K changed.
  bool Add(int64_t cycle, int64_t collisions, double seconds, std::optional<double> fluxHeading = {});
  // A larger K keeps the points at its multiples (each one's strikes counted from the point before it
  // that stays); a smaller one keeps them all and takes more from now on. Returns whether K changed.
  bool SetEvery(int64_t every);
  int64_t Every() const { return every_; }
  int64_t Start() const { return start_; }
  const std::vector<SeriesRow>& Rows() const { return rows_; }

 private:
  void Thin(int64_t every);
  int64_t every_ = kDefaultEvery;
  int64_t start_ = 0;
  std::vector<SeriesRow> rows_;
};

}  // namespace veltrane::runs
