#pragma once
// The simulation state and the operations on it: the spatial grid, the initial layout and the cycle.
//
// One Simulation object holds everything; tests and tools make their own. All tables are sized once,
// at construction, for the largest configuration, and nothing is allocated afterwards. Slots are
// addressed 1..TotalCount as in the rest of the program: element 0 of every per-particle array exists
// but is never used.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "veltrane/geometry.h"
#include "veltrane/parameters.h"
#include "veltrane/random.h"

namespace veltrane {

// One particle's fields, in the record order of the design. The engine keeps them as parallel arrays
// (see ParticleTable); this record is how tools and tests look at a single slot.
struct TParticle {
  double X = 0.0;
  double Y = 0.0;
  int32_t DrawnX = 0;
  int32_t DrawnY = 0;
  double Angle = 0.0;
  double VX = 0.0;
  double VY = 0.0;
  int32_t Hit = 0;
  uint8_t IsFlux = 0;
};

// The particle table as parallel arrays, so that the motion pass streams only what it reads
// (X, Y, VX, VY) and the renderer only what it reads (X, Y, DrawnX, DrawnY, IsFlux).
struct ParticleTable {
  std::vector<double> X, Y, VX, VY, Angle;
  std::vector<int32_t> DrawnX, DrawnY, Hit;
  std::vector<uint8_t> IsFlux;

  ParticleTable();
  TParticle Record(int32_t i) const;
};

// Hooks the cycle calls. Each runs once in ten cycles at most, so a std::function costs nothing that
// matters; none of them may allocate on the engine's behalf.
struct CycleHooks {
  std::function<void()> Draw;  // the count before the cycle ended in 1: bring the picture up to date
  std::function<void()> Pump;  // the count after the cycle ends in 1: show it and handle events
  std::function<void()> Beep;  // Start found no granules at all
};

enum class StartOutcome { AlreadyRunning, NothingToRun, Started };

class Simulation {
 public:
  Simulation();

  // --- State (names as in the written design) ---
  ParticleTable Particles;

  double Diameter = 0.0;
  double DiameterSq = 0.0;
  double Step = 0.0;
  int32_t FreeCount = 0;
  int32_t FluxCount = 0;
  int32_t TotalCount = 0;
  int32_t Distribution = 1;  // 1 uniform, 2 gradient random, 3 gradient linear, 4 gradient random2

  bool Running = false;
  int32_t Cycles = 0;      // wraps from 2147483647 to 0
  int32_t LastCycles = 0;  // Cycles at the previous statistics tick
  int64_t Collisions = 0;  // 64 bits: a long run can pass 2^31 strikes
  double StartTime = 0.0;  // set by Start from the caller's clock
  int32_t ElapsedSeconds = 0;

  // Cell counts, indexed [i][j] with i, j from 1 to GridSize (row and column 0 unused).
  int32_t GridCount[GridSize + 1][GridSize + 1] = {};
  int32_t GridCellX = 0;  // result of the last FindGridCell, 0 when no cell
  int32_t GridCellY = 0;

  Random Rng;
  CycleHooks Hooks;

  // --- Grid ---
  void ClearGrid();
  void AddToGrid(int32_t n);
  void FindGridCell(int32_t n);
  // Cell (i, j)'s list, in the order entered (entry k of the written design is element k - 1).
  // A scan of all entries: for tests and tools, not for the cycle.
  std::vector<int32_t> GridList(int32_t i, int32_t j) const;
  // Calls f(i, j, particle) for every entry of every cell, each cell's entries in the order entered.
  template <class F>
  void ForEachGridEntry(F&& f) const {
    if (cycleFilled_ > 0) {
      for (std::size_t n = 1; n <= static_cast<std::size_t>(cycleFilled_); ++n) {
        const int32_t cell = cycleCodes_[n] & kCellCodeMask;
        if (cell != kNoCellCode) f(cell / (GridSize + 1), cell % (GridSize + 1), static_cast<int32_t>(n));
      }
      return;
    }
    for (std::size_t e = 0; e < static_cast<std::size_t>(gridEntries_); ++e) {
      const int32_t cell = gridEntryCell_[e];
      f(cell / (GridSize + 1), cell % (GridSize + 1), gridEntry_[e]);
    }
  }

  // --- Layout ---
  // Takes validated parameters (see ValidateParameters) and lays out slots 1..TotalCount.
  void InitializeSimulation(const Parameters& p);

  // --- Cycle ---
  StartOutcome Start(double now);  // Start's rules; the caller then runs cycles while Running
  void Stop() { Running = false; }
  void RunCycle();                 // one cycle, hooks included
  void RunWhileRunning();          // cycles until Running is found false after a cycle

  // The heading after a deflection with factor f: 2 atan(f sin a / (f cos a + 1)) - a.
  static double DeflectedAngle(double a, double f);
  // The same from given sin a and cos a. When f cos a + 1 is zero the quotient is an infinity and the
  // result its IEEE limit; nothing traps.
  static double DeflectedAngle(double a, double sinA, double cosA, double f);

  // Bytes held by this object and its tables.
  std::size_t MemoryBytes() const;

 private:
  // Flat cell number for (i, j): i * (GridSize + 1) + j, so that it indexes GridCount directly.
  static constexpr int32_t kNoCell = -1;
  static constexpr int32_t kCellSlots = (GridSize + 1) * (GridSize + 1);

 public:
  // The flat cell number of a position, kNoCell (-1) when it lies in no cell.
  static int32_t CellOf(double x, double y);
  // A particle's code after a cycle's motion: its flat cell or kNoCellCode, plus kWrappedFlag when a
  // wrap rule moved it.
  static constexpr int32_t kNoCellCode = 1023;
  static constexpr int32_t kWrappedFlag = 1024;
  static constexpr int32_t kCellCodeMask = kWrappedFlag - 1;

 private:
  int32_t* CountOf(int32_t cell) { return &GridCount[0][0] + cell; }
  void Enter(int32_t n, int32_t cell);
  void Deflect(int32_t p, double f);

  // The grid's entries. The layout and AddToGrid append (particle, cell) pairs to a log; a cell's list
  // is its entries in log order. A cycle enters the particles 1..TotalCount in ascending order, so its
  // filling is kept as each slot's cell code instead (cycleCodes_, slots 1..cycleFilled_), which the
  // cycle writes anyway; AddToGrid turns it into the log before appending.
  std::vector<int32_t> gridEntry_;
  std::vector<int16_t> gridEntryCell_;
  int32_t gridEntries_ = 0;
  std::vector<int32_t> cycleCodes_;  // per slot: flat cell or kNoCellCode, plus kWrappedFlag
  int32_t cycleFilled_ = 0;
  static_assert(kCellSlots <= kNoCellCode);

  // The heading from which VX and VY of each flux slot were last computed. The cycle recomputes them
  // only when the heading changed, which gives the same numbers as recomputing them every step.
  // Free granules keep their layout heading, so their VX and VY never go stale.
  std::vector<double> fluxVelocityAngle_;

  // Per-cycle scratch: the flux granules of each cell. Cell c's granules are
  // fluxByCell_[fluxCellStart_[c] .. fluxCellStart_[c + 1]).
  std::array<int32_t, kCellSlots + 1> fluxCellStart_{};
  std::array<int32_t, kCellSlots> fluxCellFill_{};
  struct FluxBox {
    double minX, maxX, minY, maxY;
  };
  std::array<FluxBox, kCellSlots> fluxBox_{};
  // Counts per cell code; slot 1023 takes the granules in no cell and is never summed.
  std::array<std::array<int32_t, 1024>, 4> partialCounts_{};
  std::array<uint8_t, 2048> attention_{};  // per cell code: see RunCycle
  std::vector<int32_t> fluxCell_;  // cell of flux k (0-based), kNoCell when none
  struct FluxEntry {
    double y, x;
    int32_t index;
  };
  std::vector<FluxEntry> fluxByCell_;  // grouped by cell, each cell's group sorted by y
};

}  // namespace veltrane
