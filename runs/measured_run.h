#pragma once
// One measured run, the one every front end runs: the batch tool, a sweep's runs and the Python
// module. Cycles from where the simulation stands, the collisions after the warm-up, a time series row
// every `every` cycles (and one after the last), what the caller does after each cycle, and a
// cancellation asked between cycles; out come the counts, the seconds, the measures of the window
// after the warm-up (veltrane/measures.h), its blocks and its drift (runs/drift.h), and the repeat
// strikes (runs/repeat_strikes.h) of each block, of each series row and of the window.

#include <cstdint>
#include <functional>
#include <vector>

#include "formats/series.h"
#include "formats/time_blocks.h"
#include "veltrane/measures.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {

struct RunRequest {
  int64_t cycles = 0;
  int64_t warmup = 0;  // 0 to cycles: the cycles before the measured window
  int64_t every = 0;   // a series row every `every` cycles and after the last; 0: no series
  int64_t blocks = 0;  // the measured window in blocks of this many cycles; 0: ten blocks (runs/drift.h)
};

struct RunHooks {
  // After each cycle (drawing the field, a movie's frame, a progress bar); `done` counts from 1.
  std::function<void(const CycleResult& cycle, int64_t done)> afterCycle;
  // Each series row: the count after the cycle, the collisions so far, the strikes (and the repeat
  // strikes) since the row before (or since the run began), the seconds since the run began.
  std::function<void(const SeriesRow& row)> row;
  // Asked after each cycle but the last: true ends the run there.
  std::function<bool()> cancelled;
};

struct RunOutcome {
  int64_t done = 0;                   // cycles run
  bool cancelled = false;             // ended before the cycles asked: no measures
  int64_t collisionsAtStart = 0;
  int64_t collisionsAfterWarmup = 0;  // at the start where there is no warm-up
  int64_t collisions = 0;             // after the run
  double seconds = 0;                 // the cycles' own time
  Measures measures;                  // of the window after the warm-up; meaningful unless cancelled
  std::vector<Block> blocks;          // the window's blocks, in order (those finished, when cancelled)
  Drift drift;                        // of the window; meaningful unless cancelled
};

RunOutcome RunMeasured(Simulation& sim, const RunRequest& request, const RunHooks& hooks = {});

}  // namespace veltrane::runs
