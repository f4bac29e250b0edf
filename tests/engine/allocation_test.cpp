// Nothing is allocated while the simulation runs: every table is sized at construction.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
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

// Threads of this process, as the system lists them.
std::size_t ThreadsNow() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(Allocation, CyclesAndLayoutsAllocateNothingAndMakeNoThreads) {
  for (const int32_t threads : {1, 2, 3}) {
    auto sim = std::make_unique<Simulation>();
    sim->SetThreads(threads);
    const std::size_t threadsBefore = ThreadsNow();
    int draws = 0;
    int pumps = 0;
    for (const Distribution dist : {Distribution::Uniform, Distribution::GradientRandom, Distribution::GradientLinear,
                                    Distribution::GradientRandom2}) {
      const long before = allocations.load();
      sim->Layout({ValidateParameters({0.05, 0.025, 500, 49500}), dist, std::nullopt});
      for (int k = 0; k < 60; ++k) {
        const CycleResult r = sim->RunCycle();
        draws += r.drawDue;
        pumps += r.pumpDue;
      }
      EXPECT_EQ(allocations.load() - before, 0) << "distribution " << NumberOf(dist) << ", " << threads << " threads";
    }
    EXPECT_EQ(ThreadsNow(), threadsBefore) << threads << " threads";
    EXPECT_EQ(sim->Threads(), threads);
    EXPECT_GT(sim->Collisions, 0);
    EXPECT_GT(draws, 0);
    EXPECT_GT(pumps, 0);
  }
}

}  // namespace
}  // namespace veltrane
