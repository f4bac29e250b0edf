// Saving and restoring a simulation's state. What a cycle reads besides the state saved is derived
// from it: the grid from the places, the free granules' velocities from the step (they never turn),
// the flux granules' from their headings (the flux index recomputes them at the next cycle, as after a
// layout, and a heading unchanged since gives the same bits), and the settled rows from the places (the
// next cycle is a general one and settles them again). The order of the flux granules in the index
// only decides how a cell is searched, never which granule strikes (the lowest slot within reach).

#include <algorithm>
#include <cmath>
#include <string>

#include "internals.h"
#include "veltrane/maths.h"
#include "veltrane/number_text.h"

namespace veltrane {

namespace {

// Every layout places its free granules within a unit of the 10 x 10 world (a linear gradient's last
// row lies a little below it, a random one's last column a little beyond it), and its flux granules in
// a column from y = 2 up, one diameter apart, which may reach far above it; every cycle brings them
// into it. A place beyond that is no place a run reaches.
constexpr double kWorldMargin = 1.0;
bool InWorld(double v, double most = 10.0 + kWorldMargin) { return std::isfinite(v) && v >= -kWorldMargin && v <= most; }

std::string Number(double v) { return ExactDecimal(v, "."); }

bool SameBits(double a, double b) { return detail::BitsOf(a) == detail::BitsOf(b); }

}  // namespace

SimulationState Simulation::Save() const {
  SimulationState s;
  s.parameters = {Diameter, Step, FluxCount, FreeCount, TotalCount};
  s.distribution = distribution_;
  s.cycles = cycles_;
  s.collisions = collisions_;
  s.seed = Rng.CurrentSeed();
  s.draws = Rng.Draws();
  const auto n = static_cast<std::size_t>(TotalCount);
  const auto& P = particles_;
  s.x.assign(P.X.begin() + 1, P.X.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  s.y.assign(P.Y.begin() + 1, P.Y.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  s.angle.assign(P.Angle.begin() + 1, P.Angle.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  s.hit.assign(P.Hit.begin() + 1, P.Hit.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  s.isFlux.assign(P.IsFlux.begin() + 1, P.IsFlux.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  return s;
}

std::string Simulation::CheckState(const SimulationState& s) {
  const Parameters& p = s.parameters;
  // In range: the validation keeps every value (and the total is their sum).
  const Parameters kept = ValidateParameters({p.Diameter, p.Step, p.FluxCount, p.FreeCount});
  if (!SameBits(kept.Diameter, p.Diameter)) {
    return "the diameter " + Number(p.Diameter) + " is out of range (" + RuleText(ParameterBox::Diameter, ".") + ")";
  }
  if (!SameBits(kept.Step, p.Step)) {
    return "the step " + Number(p.Step) + " is out of range (" + RuleText(ParameterBox::Step, ".", p.Diameter) + ")";
  }
  if (kept.FluxCount != p.FluxCount) {
    return "the flux granules' count " + std::to_string(p.FluxCount) + " is out of range (" +
           RuleText(ParameterBox::Flux, ".") + ")";
  }
  if (kept.FreeCount != p.FreeCount) {
    return "the free granules' count " + std::to_string(p.FreeCount) + " is out of range (" +
           RuleText(ParameterBox::Free, ".") + ")";
  }
  if (p.TotalCount != p.FreeCount + p.FluxCount) {
    return "the counts do not add up: " + std::to_string(p.FreeCount) + " free and " + std::to_string(p.FluxCount) +
           " flux granules, but a total of " + std::to_string(p.TotalCount);
  }
  if (!DistributionNumbered(NumberOf(s.distribution))) {
    return "there is no distribution " + std::to_string(NumberOf(s.distribution)) + " (1 to 4)";
  }
  if (s.cycles < 0) return "the cycle count " + std::to_string(s.cycles) + " is negative";
  if (s.collisions < 0) return "the collision count " + std::to_string(s.collisions) + " is negative";
  const auto n = static_cast<std::size_t>(p.TotalCount);
  for (const std::size_t size : {s.x.size(), s.y.size(), s.angle.size(), s.hit.size(), s.isFlux.size()}) {
    if (size != n) {
      return "the counts do not add up: " + std::to_string(p.TotalCount) + " granules in use, but " +
             std::to_string(size) + " in the state";
    }
  }
  int64_t struck = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::string granule = "granule " + std::to_string(k + 1);
    const bool flux = k + 1 > static_cast<std::size_t>(p.FreeCount);
    if (s.isFlux[k] != (flux ? 1 : 0)) {
      return granule + " is " + (s.isFlux[k] == 1 ? "a flux granule" : s.isFlux[k] == 0 ? "a free granule" : "of no kind") +
             ", but its slot is a " + (flux ? "flux" : "free") + " granule's";
    }
    // The k-th flux granule's place in the layout's column.
    const double column = flux ? 2 + static_cast<double>(k - static_cast<std::size_t>(p.FreeCount)) * p.Diameter : 0.0;
    if (!InWorld(s.x[k]) || !InWorld(s.y[k], std::max(10.0 + kWorldMargin, column))) {
      return granule + " lies outside the world (" + Number(s.x[k]) + ", " + Number(s.y[k]) + ")";
    }
    if (!std::isfinite(s.angle[k])) return granule + " has no heading (" + Number(s.angle[k]) + ")";
    if (!flux && !SameBits(s.angle[k], 0.0)) {
      return granule + " is a free granule heading " + Number(s.angle[k]) + " (free granules never turn from 0)";
    }
    // Only a free granule is struck (Hit -1 until it wraps); a flux granule's Hit stays 0.
    if (s.hit[k] != 0 && (flux || s.hit[k] != -1)) {
      return granule + " has Hit " + std::to_string(s.hit[k]) + (flux ? " (a flux granule's is 0)" : " (0 or -1)");
    }
    struck += s.hit[k] != 0 ? 1 : 0;
  }
  if (struck > s.collisions) {
    return "the counts do not add up: " + std::to_string(struck) + " granules struck, but " +
           std::to_string(s.collisions) + " collisions";
  }
  return {};
}

std::string Simulation::Restore(const SimulationState& s) {
  if (std::string why = CheckState(s); !why.empty()) return why;
  Diameter = s.parameters.Diameter;
  Step = s.parameters.Step;
  FluxCount = s.parameters.FluxCount;
  FreeCount = s.parameters.FreeCount;
  TotalCount = s.parameters.TotalCount;
  DiameterSq = Diameter * Diameter;
  distribution_ = s.distribution;
  running_ = false;
  cycles_ = s.cycles;
  collisions_ = s.collisions;
  Rng.Seed(s.seed);
  Rng.Skip(s.draws);
  in_->lastStrikes = 0;
  in_->settled = false;
  ClearGrid();
  auto& P = particles_;
  double freeSine = 0, freeCosine = 0;
  SinCos(0.0, &freeSine, &freeCosine);  // the layout's heading of every free granule
  for (int32_t i = 1; i <= TotalCount; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    const auto m = static_cast<std::size_t>(i);
    P.X[m] = s.x[k];
    P.Y[m] = s.y[k];
    P.Angle[m] = s.angle[k];
    P.Hit[m] = s.hit[k];
    P.IsFlux[m] = s.isFlux[k];
    P.DrawnX[m] = 0;
    P.DrawnY[m] = 0;
    double sine = freeSine, cosine = freeCosine;
    if (s.isFlux[k] != 0) SinCos(s.angle[k], &sine, &cosine);
    P.VX[m] = cosine * Step;
    P.VY[m] = sine * Step;
    AddToGrid(i);
  }
  in_->flux.Layout(static_cast<std::size_t>(FluxCount));
  return {};
}

}  // namespace veltrane
