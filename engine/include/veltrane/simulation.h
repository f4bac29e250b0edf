#pragma once
// The simulation: its state, the initial layout and the cycle.
//
// One Simulation object holds everything; tests and tools make their own. Its tables are sized once,
// at construction, for the largest configuration; nothing is allocated and no thread is made while it
// runs. Slots are addressed 1..TotalCount as in the rest of the program: element 0 of every
// per-particle array exists but is never used.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "veltrane/distribution.h"
#include "veltrane/geometry.h"
#include "veltrane/parameters.h"
#include "veltrane/random.h"
#include "veltrane/thread_choice.h"

namespace veltrane {

// One particle's fields, in the record order of the design.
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

// The particle table as parallel arrays, so that the motion pass streams only what it reads and the
// drawing only what it reads. Callers read it (Simulation::Particles); only DrawnX and DrawnY are
// theirs to write (Simulation::Drawn).
struct ParticleTable {
  std::vector<double> X, Y, VX, VY, Angle;
  std::vector<int32_t> DrawnX, DrawnY, Hit;
  std::vector<uint8_t> IsFlux;

  ParticleTable();
  TParticle Record(int32_t i) const;
};

// A layout: settled parameters (see ValidateParameters and ValidateParameterTexts), a distribution and
// where its random draws come from: a seed, or the simulation's generator as it stands.
struct LayoutRequest {
  Parameters parameters;
  Distribution distribution = Distribution::Uniform;
  std::optional<uint64_t> seed;
};

// What a cycle asks of its caller. The written loop draws where the count before the cycle ends in 1,
// and shows the count and handles events where the count after it does.
struct CycleResult {
  bool drawDue = false;
  bool pumpDue = false;
  int32_t strikes = 0;  // strikes in this cycle
};

// One strike of a cycle: the free granule that was struck and the flux granule that struck it (slots).
struct Strike {
  int32_t free = 0;
  int32_t flux = 0;
};

// A simulation's state as a plain value: the parameters in use, the distribution of the layout, the
// counters, the generator (its seed and the draws since: see Random::Skip) and every granule's place,
// heading, Hit and kind, slot k + 1 as element k. Nothing the engine derives from these (the grid,
// the velocities, the flux granules' index) is in it: Restore makes them again, so that a run continued
// from a restored state gives the same bits as the run that was saved, continued.
struct SimulationState {
  Parameters parameters;
  veltrane::Distribution distribution = veltrane::Distribution::Uniform;
  int32_t cycles = 0;
  int64_t collisions = 0;
  uint64_t seed = 0;
  uint64_t draws = 0;
  std::vector<double> x, y, angle;
  std::vector<int32_t> hit;
  std::vector<uint8_t> isFlux;
};

enum class StartOutcome { AlreadyRunning, NothingToRun, Started };

namespace detail {
struct Internals;
}
namespace testing {
class GridView;
}

class Simulation {
 public:
  Simulation();
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // --- State (names as in the written design) ---
  double Diameter = 0.0;
  double DiameterSq = 0.0;
  double Step = 0.0;
  int32_t FreeCount = 0;
  int32_t FluxCount = 0;
  int32_t TotalCount = 0;
  // The counters and flags, to read: they change only through the operations below (Layout, Start,
  // Stop, RunCycle, CountFrom, Restore).
  // The distribution of the last layout (Layout sets it from its request).
  const veltrane::Distribution& Distribution = distribution_;
  const bool& Running = running_;
  const int32_t& Cycles = cycles_;      // wraps from 2147483647 to 0
  const int64_t& Collisions = collisions_;  // 64 bits: a long run can pass 2^31 strikes

  // Cell counts after the last cycle or layout, [i][j] with i, j from 1 to GridSize.
  int32_t GridCount[GridSize + 1][GridSize + 1] = {};

  Random Rng;

  const ParticleTable& Particles() const { return particles_; }
  // Where the drawing records the pixel each particle was drawn at.
  struct DrawnPixels {
    int32_t* DrawnX;
    int32_t* DrawnY;
  };
  DrawnPixels Drawn() { return {particles_.DrawnX.data(), particles_.DrawnY.data()}; }

  // --- Layout: slots 1..TotalCount, every counter reset ---
  void Layout(const LayoutRequest& request);

  // --- Saving and restoring ---
  // What a continued run needs (see SimulationState); Restore takes it, rebuilding what the engine
  // derives from it, or says why no run can be in that state and changes nothing.
  SimulationState Save() const;
  [[nodiscard]] std::string Restore(const SimulationState& state);
  // Why `state` is no state a run can be in (the first fault found); empty when it is one.
  static std::string CheckState(const SimulationState& state);

  // --- Cycle ---
  // Start's rules; the caller then runs cycles while Running, and keeps its own clock of the run.
  StartOutcome Start();
  void Stop() { running_ = false; }
  // The cycle count from here on is `count` (0 to 2147483647; a negative count is taken as 0), as a
  // run that continues another's count (the batch tool's --count-from); nothing else changes.
  void CountFrom(int32_t count) { cycles_ = count < 0 ? 0 : count; }
  CycleResult RunCycle();
  // The strikes of the last cycle, in the order they were counted (ascending free granule); none after
  // a layout. Valid until the next cycle or layout.
  std::span<const Strike> LastStrikes() const;

  // Threads that may share a cycle, this one included; 0 means one per processor given (see
  // ProcessorCount). SetThreads uses that many for every cycle with as many parts (fewer for fewer);
  // SetThreadsAuto uses as many of them as are measured to pay (see ThreadChoice). Results are the same
  // bits for every choice. Call them between cycles.
  void SetThreads(int32_t threads);
  void SetThreadsAuto(int32_t most = 0);
  int32_t Threads() const;  // the most that may share a cycle
  const ThreadChoice& Choice() const;
  // The processors the system gives this process (veltrane/processors.h).
  static int32_t ProcessorCount();

  // The heading after a deflection with factor f: 2 atan(f sin a / (f cos a + 1)) - a. When
  // f cos a + 1 is zero the quotient is an infinity and the result its IEEE limit; nothing traps.
  static double DeflectedAngle(double a, double f);

  // Bytes held by this object and its tables.
  std::size_t MemoryBytes() const;

 private:
  friend class testing::GridView;
  friend struct detail::Internals;

  void InitializeSimulation(const Parameters& p);
  void ClearGrid();
  void AddToGrid(int32_t n);

  veltrane::Distribution distribution_ = veltrane::Distribution::Uniform;
  bool running_ = false;
  int32_t cycles_ = 0;
  int64_t collisions_ = 0;

  ParticleTable particles_;
  std::unique_ptr<detail::Internals> in_;
};

}  // namespace veltrane
