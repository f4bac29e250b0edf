#pragma once
// The grid as the design describes it, and write access to the particles, for tests and benchmarks:
// not part of what the program's own code uses.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "veltrane/simulation.h"

namespace veltrane::testing {

class GridView {
 public:
  explicit GridView(Simulation& sim) : sim_(sim) {}

  void ClearGrid();
  void AddToGrid(int32_t n);
  // The cell of particle n into GridCellX and GridCellY; 0 and 0 when it lies in no cell.
  void FindGridCell(int32_t n);
  int32_t GridCellX = 0;
  int32_t GridCellY = 0;

  // Cell (i, j)'s list, in the order entered (entry k of the design is element k - 1).
  std::vector<int32_t> GridList(int32_t i, int32_t j) const;
  // f(i, j, particle) for every entry of every cell, each cell's entries in the order entered.
  void ForEachGridEntry(const std::function<void(int32_t i, int32_t j, int32_t n)>& f) const;

  // The particle table, for setting up a situation by hand. Each change must come through a call of its
  // own: the call tells the engine that its table may change, so that the next cycle takes nothing for
  // settled (see Settled) that it has not seen since.
  ParticleTable& Particles();

  // The collision count, set by hand (a run that has counted this many).
  void SetCollisions(int64_t collisions);

  // Whether the free granules have settled: every y within the wrap thresholds, so that it no longer
  // moves, and the cycle moves only x. KeepGeneral(true): the cycle never takes them for settled, so
  // that tests can hold the general cycle to the settled one.
  bool Settled() const;
  void KeepGeneral(bool general);

  // The fewest free granules per thread for which a cycle is shared (by default a few thousand, below
  // which sharing costs more than it saves), so that tests can share small runs too.
  void SetSmallestShare(int32_t granules);

  // From the next cycle on, the worker thread of part `part` (1 or more; -1 for none) takes no part
  // until let go, as a thread that the system does not run, and every cycle starts its stretches from
  // the middle, as the first one does; so the other threads must take the held part's blocks, and the
  // caller must run the part itself.
  void HoldPart(int32_t part);
  // Blocks of free granules that part `part` took in the last cycle (whichever thread ran it).
  int32_t BlocksTakenBy(int32_t part) const;
  // A bit for each part that a worker thread ran in the last cycle (not the calling thread), and for
  // each worker that the last cycle woke from its sleep.
  uint32_t PartsRunByWorkers() const;
  uint32_t WorkersWoken() const;
  // How long a waiting thread now watches before it sleeps.
  std::chrono::nanoseconds Watch() const;
  // From the next cycle on, the calling thread begins its part only once a worker has begun the flux
  // granules' stage, so that a worker does it (needs a worker that runs: none held).
  void LetAWorkerIndex(bool worker);

  // The deflected heading from given sin a and cos a (the cycle's formula).
  static double DeflectedAngle(double a, double sinA, double cosA, double f);

 private:
  Simulation& sim_;
};

}  // namespace veltrane::testing

namespace veltrane::testing {

// The particle table of sim, writable.
inline ParticleTable& Writable(Simulation& sim) { return GridView(sim).Particles(); }

}  // namespace veltrane::testing
