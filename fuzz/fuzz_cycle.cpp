// Layout and cycles on whatever the validation lets through: the engine must stay in bounds, keep its
// grid consistent, and, for tables small enough to check quickly, agree bit for bit with the literal
// reference.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "reference/literal_simulation.h"
#include "veltrane/simulation.h"

using namespace veltrane;

namespace {

template <class T>
T Take(const uint8_t*& data, size_t& size) {
  T v{};
  const size_t n = size < sizeof(T) ? size : sizeof(T);
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}

bool Same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* fast = new Simulation();
  static auto* ref = new literal::LiteralSimulation();

  const auto diameter = Take<double>(data, size);
  const auto step = Take<double>(data, size);
  const auto flux = Take<int32_t>(data, size);
  const auto free = Take<int32_t>(data, size);
  const auto distribution = static_cast<int32_t>(Take<uint8_t>(data, size) % 4 + 1);
  const auto seed = Take<uint64_t>(data, size);
  const int cycles = Take<uint8_t>(data, size) % 8 + 1;

  const Parameters p = ValidateParameters({diameter, step, flux, free});
  const bool compare = p.TotalCount <= 3000;
  fast->Layout({p, *DistributionNumbered(distribution), seed});
  if (compare) {
    ref->Distribution = distribution;
    ref->Rng.Seed(seed);
    ref->InitializeSimulation(p);
  }
  for (int c = 0; c < cycles; ++c) {
    fast->RunCycle();
    int64_t entries = 0;
    for (int32_t i = 1; i <= GridSize; ++i) {
      for (int32_t j = 1; j <= GridSize; ++j) entries += fast->GridCount[i][j];
    }
    if (entries != fast->TotalCount) std::abort();  // after a cycle every granule stands in a cell
    if (!compare) continue;
    ref->RunCycle();
    if (fast->Collisions != ref->Collisions || fast->Cycles != ref->Cycles) std::abort();
    for (int32_t i = 1; i <= p.TotalCount; ++i) {
      const TParticle a = fast->Particles().Record(i);
      const TParticle& b = ref->Particles[static_cast<size_t>(i)];
      if (!Same(a.X, b.X) || !Same(a.Y, b.Y) || !Same(a.Angle, b.Angle) || !Same(a.VX, b.VX) || !Same(a.VY, b.VY) ||
          a.Hit != b.Hit || a.IsFlux != b.IsFlux) {
        std::abort();
      }
    }
  }
  return 0;
}
