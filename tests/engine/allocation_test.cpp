// Nothing is allocated while the simulation runs: every table is sized at construction.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "veltrane/simulation.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// The replacements below pair malloc with free; GCC cannot see that through operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace veltrane {
namespace {

TEST(Allocation, CyclesAndLayoutsAllocateNothing) {
  auto sim = std::make_unique<Simulation>();
  int draws = 0;
  int pumps = 0;
  sim->Hooks.Draw = [&] { ++draws; };
  sim->Hooks.Pump = [&] { ++pumps; };
  for (const int32_t dist : {1, 2, 3, 4}) {
    sim->Distribution = dist;
    const long before = allocations.load();
    sim->InitializeSimulation(ValidateParameters({0.05, 0.025, 500, 49500}));
    for (int k = 0; k < 60; ++k) sim->RunCycle();
    EXPECT_EQ(allocations.load() - before, 0) << "distribution " << dist;
  }
  EXPECT_GT(sim->Collisions, 0);
  EXPECT_GT(draws, 0);
  EXPECT_GT(pumps, 0);
}

}  // namespace
}  // namespace veltrane
