// The initial layout. Each formula is evaluated left to right as written, integers converted to double
// where they meet a real number; the differential tests hold the engine to that bit for bit.

#include <cmath>
#include <limits>
#include <numbers>

#include "internals.h"
#include "veltrane/maths.h"

namespace veltrane {

void Simulation::Layout(const LayoutRequest& request) {
  distribution_ = request.distribution;
  if (request.seed) Rng.Seed(*request.seed);
  InitializeSimulation(request.parameters);
}

void Simulation::InitializeSimulation(const Parameters& p) {
  Diameter = p.Diameter;
  Step = p.Step;
  FluxCount = p.FluxCount;
  FreeCount = p.FreeCount;
  TotalCount = p.TotalCount;

  DiameterSq = Diameter * Diameter;
  collisions_ = 0;
  cycles_ = 0;
  in_->lastStrikes = 0;
  in_->settled = false;
  ClearGrid();

  auto& P = particles_;
  // No count in the accepted range lies halfway between two squares, so rounding mode is moot.
  const auto n = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(FreeCount))));
  const double rowUnit = 10.0 / (n + 1) / (n + 2);
  const double W = 10 - 2 * Diameter;
  const auto freeSq = static_cast<double>(static_cast<int64_t>(FreeCount) * FreeCount);

  for (int32_t i = 1; i <= FreeCount; ++i) {
    const int32_t q = i / n;
    const int32_t r = i % n;
    double x = 0.0;
    double y = 0.0;
    switch (Distribution) {
      case Distribution::GradientRandom:
      case Distribution::GradientRandom2: {
        // Three draws per granule, in this order, before the next granule's.
        const int32_t a = Rng(4);
        const int32_t b = Rng(n);
        const int32_t c = Rng(i);
        x = b * W / n + a * 2 * Diameter;
        if (Distribution == Distribution::GradientRandom) {
          y = W - c * W / FreeCount;
        } else {
          const auto cSq = static_cast<double>(static_cast<int64_t>(c) * c);
          y = W - cSq * W / freeSq;
        }
        break;
      }
      case Distribution::GradientLinear: {
        const auto rowFactor = static_cast<double>(static_cast<int64_t>(q + 1) * (q + 2) + 1);
        x = static_cast<double>(r) / n * W + 2 * Diameter;
        y = 10 - rowUnit * rowFactor;
        break;
      }
      case Distribution::Uniform:
      default:  // a number outside 1..4 cannot be made through the request; uniform as before
        x = r * W / n;
        y = q * W / n + 2 * Diameter;
        break;
    }
    const auto s = static_cast<std::size_t>(i);
    P.X[s] = x;
    P.Y[s] = y;
    AddToGrid(i);
    P.DrawnX[s] = 0;
    P.DrawnY[s] = 0;
    // Every distribution starts the free granules heading along +x; a slot that held a flux granule in
    // an earlier layout does not keep that granule's heading.
    P.Angle[s] = 0.0;
    double sine = 0, cosine = 0;
    SinCos(P.Angle[s], &sine, &cosine);
    P.VX[s] = cosine * Step;
    P.VY[s] = sine * Step;
    P.Hit[s] = 0;
    P.IsFlux[s] = 0;
  }

  const double columnX = Diameter + 4.9;
  for (int32_t k = 1; k <= FluxCount; ++k) {
    const int32_t m = FreeCount + k;
    const auto s = static_cast<std::size_t>(m);
    P.X[s] = columnX;
    P.Y[s] = 2 + (k - 1) * Diameter;
    AddToGrid(m);
    P.DrawnX[s] = 0;
    P.DrawnY[s] = 0;
    P.Angle[s] = std::numbers::pi / 2;
    P.VX[s] = 0;
    P.VY[s] = Step;
    P.Hit[s] = 0;
    P.IsFlux[s] = 1;
  }
  // VX = 0 is not what the first motion step computes (cos(pi/2) * Step is not 0): the flux index
  // recomputes it.
  in_->flux.Layout(static_cast<std::size_t>(FluxCount));
}

}  // namespace veltrane
