// One simulation cycle.
//
// As written, a cycle moves every particle and enters it into the grid (ascending index), then tests
// every particle against every other particle of its own cell. Only a free granule with Hit = 0 meeting
// a flux granule closer than one diameter has any effect, and for a given free granule only the first
// such flux granule of its cell's list counts. The list holds the particles in ascending index order,
// and every flux slot lies above every free slot, so that is the lowest-indexed flux granule of the cell
// within reach.
//
// This cycle reaches the same state with far less work:
// - Motion depends on nothing but the particle itself, so the flux granules (at most 500) move first and
//   are sorted by cell; then each free granule moves and is tested at once against the flux granules of
//   its cell. Strikes therefore still happen in ascending order of the free granule, which is the order
//   that matters: a deflection changes only a flux granule's heading, which no later test of this cycle
//   reads, and the deflections of one flux granule are applied in the same sequence as written.
// - The flux granules are entered into the grid after the free granules, so the entry order is still
//   ascending.
// - VX and VY are recomputed from the heading only when it changed (cos and sin of an unchanged
//   heading give the unchanged result).

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "veltrane/simulation.h"

namespace veltrane {

double Simulation::DeflectedAngle(double a, double sinA, double cosA, double f) {
  // f * cos a + 1 is zero only when cos a is -1/f; then the quotient is an infinity and arctan of it
  // is +-pi/2, the limit the formula tends to. No floating-point trap is enabled anywhere.
  return 2 * std::atan(f * sinA / (f * cosA + 1)) - a;
}

double Simulation::DeflectedAngle(double a, double f) { return DeflectedAngle(a, std::sin(a), std::cos(a), f); }

void Simulation::Deflect(int32_t p, double f) {
  auto& angle = Particles.Angle[static_cast<std::size_t>(p)];
  angle = DeflectedAngle(angle, f);
}

void Simulation::RunCycle() {
  ClearGrid();

  double* const X = Particles.X.data();
  double* const Y = Particles.Y.data();
  double* const VX = Particles.VX.data();
  double* const VY = Particles.VY.data();
  int32_t* const Hit = Particles.Hit.data();
  const double* const Angle = Particles.Angle.data();

  const double h = Diameter / 2;
  const double nearLimit = h + Step;        // a coordinate below it wraps to the far side
  const double farLimit = 10.0 - h - Step;  // a coordinate above it wraps to the near side
  const double nearPlace = 0.0 + Diameter;
  const double farPlace = 10.0 - Diameter;
  const double step = Step;

  // Moves particle i one step with the four wrap rules in their order (each sees what the ones before
  // it left; all comparisons strict) and returns its cell.
  auto move = [&](std::size_t i) {
    double x = X[i] + VX[i];
    double y = Y[i] + VY[i];
    bool wrapped = false;
    if (nearLimit > y) { y = farPlace; wrapped = true; }
    if (farLimit < y) { y = nearPlace; wrapped = true; }
    if (nearLimit > x) { x = farPlace; wrapped = true; }
    if (farLimit < x) { x = nearPlace; wrapped = true; }
    if (wrapped) Hit[i] = 0;
    X[i] = x;
    Y[i] = y;
    return CellAt(x, y);
  };

  // Flux granules: move, then counting-sort by cell (stable, so ascending index within a cell).
  const auto firstFlux = static_cast<std::size_t>(FreeCount) + 1;
  const auto fluxCount = static_cast<std::size_t>(FluxCount);
  fluxCellStart_.fill(0);
  for (std::size_t k = 0; k < fluxCount; ++k) {
    const std::size_t m = firstFlux + k;
    if (std::bit_cast<uint64_t>(Angle[m]) != std::bit_cast<uint64_t>(fluxVelocityAngle_[k])) {
      VX[m] = std::cos(Angle[m]) * step;
      VY[m] = std::sin(Angle[m]) * step;
      fluxVelocityAngle_[k] = Angle[m];
    }
    const int32_t cell = move(m);
    fluxCell_[k] = cell;
    if (cell != kNoCell) ++fluxCellStart_[static_cast<std::size_t>(cell) + 1];
  }
  for (std::size_t c = 1; c < fluxCellStart_.size(); ++c) fluxCellStart_[c] += fluxCellStart_[c - 1];
  std::copy(fluxCellStart_.begin(), fluxCellStart_.end() - 1, fluxCellFill_.begin());
  for (std::size_t k = 0; k < fluxCount; ++k) {
    if (fluxCell_[k] == kNoCell) continue;
    const auto slot = static_cast<std::size_t>(fluxCellFill_[static_cast<std::size_t>(fluxCell_[k])]++);
    fluxByCell_[slot] = static_cast<int32_t>(firstFlux + k);
    fluxByCellX_[slot] = X[firstFlux + k];
    fluxByCellY_[slot] = Y[firstFlux + k];
  }

  // Free granules: move, enter, and test against the flux granules of the cell.
  const auto freeCount = static_cast<std::size_t>(FreeCount);
  const double diameterSq = DiameterSq;
  for (std::size_t i = 1; i <= freeCount; ++i) {
    const int32_t cell = move(i);
    if (cell == kNoCell) continue;
    Enter(static_cast<int32_t>(i), cell);
    const auto c = static_cast<std::size_t>(cell);
    const int32_t end = fluxCellStart_[c + 1];
    int32_t s = fluxCellStart_[c];
    if (s == end || Hit[i] != 0) continue;
    for (; s < end; ++s) {
      const double dx = X[i] - fluxByCellX_[static_cast<std::size_t>(s)];
      const double dy = Y[i] - fluxByCellY_[static_cast<std::size_t>(s)];
      if (dx * dx + dy * dy < diameterSq) {
        const int32_t other = fluxByCell_[static_cast<std::size_t>(s)];
        ++Collisions;
        Hit[i] = -1;
        Deflect(other, 25.0);
        if (other + 1 <= TotalCount) Deflect(other + 1, 34.0);
        if (other - 1 > FreeCount) Deflect(other - 1, 34.0);
        break;  // later pairs of this granule fail its Hit test
      }
    }
  }
  for (std::size_t k = 0; k < fluxCount; ++k) {
    if (fluxCell_[k] != kNoCell) Enter(static_cast<int32_t>(firstFlux + k), fluxCell_[k]);
  }

  if (Cycles % 10 == 1 && Hooks.Draw) Hooks.Draw();
  Cycles = Cycles == INT32_MAX ? 0 : Cycles + 1;
  if (Cycles % 10 == 1 && Hooks.Pump) Hooks.Pump();
}

StartOutcome Simulation::Start(double now) {
  if (Running) return StartOutcome::AlreadyRunning;
  if (FreeCount == 0 && FluxCount == 0) {
    if (Hooks.Beep) Hooks.Beep();
    return StartOutcome::NothingToRun;
  }
  StartTime = now;
  Running = true;
  return StartOutcome::Started;
}

void Simulation::RunWhileRunning() {
  do {
    RunCycle();
  } while (Running);
}

}  // namespace veltrane
