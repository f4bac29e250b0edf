#pragma once
// What a drawing of the field reads of a run: the counts, the diameter, the cycle count and the
// particle table's columns. A view, never a copy: of a Simulation's own tables (the window and the batch
// tool draw from the simulation itself), or of copies of them that another thread holds (the page for
// browsers paints in a worker of its own, which has no simulation).

#include <cstdint>

#include "veltrane/simulation.h"

namespace veltrane {

// The particle table's columns, indexed by slot (1 to TotalCount) as ParticleTable's are.
struct ParticleColumns {
  const double* X = nullptr;
  const double* Y = nullptr;
  const double* VX = nullptr;
  const double* VY = nullptr;
  const double* Angle = nullptr;
  const int32_t* DrawnX = nullptr;
  const int32_t* DrawnY = nullptr;
  const int32_t* Hit = nullptr;
  const uint8_t* IsFlux = nullptr;
};

struct FieldState {
  int32_t FreeCount = 0;
  int32_t TotalCount = 0;
  int32_t Cycles = 0;
  double Diameter = 0.0;
  ParticleColumns columns;

  FieldState() = default;
  // The simulation's own tables: a drawing takes a Simulation wherever it takes a FieldState, as a
  // string view takes a string.
  FieldState(const Simulation& sim)  // NOLINT(google-explicit-constructor)
      : FreeCount(sim.FreeCount), TotalCount(sim.TotalCount), Cycles(sim.Cycles), Diameter(sim.Diameter) {
    const ParticleTable& p = sim.Particles();
    columns = {p.X.data(), p.Y.data(), p.VX.data(), p.VY.data(), p.Angle.data(), p.DrawnX.data(), p.DrawnY.data(), p.Hit.data(), p.IsFlux.data()};
  }
  const ParticleColumns& Particles() const { return columns; }
};

}  // namespace veltrane
