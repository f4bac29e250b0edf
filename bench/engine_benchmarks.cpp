// Google Benchmark micro-benchmarks of the engine's parts.

#include <benchmark/benchmark.h>

#include <memory>

#include "render/field_render.h"
#include "veltrane/grid_view.h"
#include "veltrane/simulation.h"

namespace {

using namespace veltrane;

// The layout is made once, outside the timing, and the iterations run on from it: each one times
// the next cycle of a single run, not the same cycle again.
void BM_Cycle(benchmark::State& state) {
  const auto free = static_cast<int32_t>(state.range(0));
  const auto dist = static_cast<int32_t>(state.range(1));
  auto sim = std::make_unique<Simulation>();
  sim->Layout({ValidateParameters({0.01, 0.005, 500, free}), *DistributionNumbered(dist), 1});
  for (auto _ : state) sim->RunCycle();
  state.counters["granules"] = free + 500;
  // Flux granules count as items too: 49,500 free ones make 50,000 items a cycle.
  state.SetItemsProcessed(state.iterations() * (free + 500));
}
BENCHMARK(BM_Cycle)->ArgsProduct({{1000, 10000, 49500}, {1, 2, 3, 4}})->Unit(benchmark::kMicrosecond);

// One simulation is laid out again and again, so its construction and the parameters' validation
// stay out of the time.
void BM_Layout(benchmark::State& state) {
  auto sim = std::make_unique<Simulation>();
  const Distribution d = *DistributionNumbered(state.range(0));
  const Parameters p = ValidateParameters({0.01, 0.005, 500, 49500});
  for (auto _ : state) sim->Layout({p, d, std::nullopt});
}
BENCHMARK(BM_Layout)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

void BM_FindGridCell(benchmark::State& state) {
  auto sim = std::make_unique<Simulation>();
  sim->Layout({ValidateParameters({0.01, 0.005, 500, 49500}), sim->Distribution, std::nullopt});
  testing::GridView grid(*sim);
  int32_t n = 1;
  for (auto _ : state) {
    grid.FindGridCell(n);
    benchmark::DoNotOptimize(grid.GridCellX);
    // Slots are 1-based and end at 49,500 + 500 = 50,000, so n goes from there back to 1.
    n = n == 50000 ? 1 : n + 1;
  }
}
BENCHMARK(BM_FindGridCell);

void BM_DrawParticles(benchmark::State& state) {
  auto sim = std::make_unique<Simulation>();
  sim->Layout({ValidateParameters({0.01, 0.005, 500, static_cast<int32_t>(state.range(0))}), sim->Distribution, 1});
  QImage field = NewField();
  FieldRenderer renderer;
  for (auto _ : state) {
    // The ten cycles are not timed, but without them each drawing would find the particles unmoved
    // since the last.
    state.PauseTiming();
    for (int k = 0; k < 10; ++k) sim->RunCycle();
    state.ResumeTiming();
    renderer.DrawParticles(field, *sim);
  }
}
BENCHMARK(BM_DrawParticles)->Arg(10000)->Arg(49500)->Unit(benchmark::kMicrosecond);

}  // namespace
