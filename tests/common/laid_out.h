#pragma once
// A simulation laid out from a seed, a distribution and parameters, as tests and tools start one.

#include <cstdint>
#include <memory>

#include "veltrane/simulation.h"

namespace veltrane::testing {

inline std::unique_ptr<Simulation> LaidOut(uint64_t seed, int32_t distribution, const Parameters& p) {
  auto sim = std::make_unique<Simulation>();
  sim->Layout({p, *DistributionNumbered(distribution), seed});
  return sim;
}

}  // namespace veltrane::testing
