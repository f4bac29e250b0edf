// The strike chart's points of one paced run, as the window takes them: the run of a page's address
// (runs/run_description.h) run by the run loop at a pace against a clock that this program moves, a
// sample every K cycles into the chart's points. The page's test compares the page's points with these.
//   run_loop_samples FRAGMENT PACE EVERY   prints "cycle,collisions,strikes" a point a line (cycles since
//                                           the layout), after the address's cycles
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "runs/run_description.h"
#include "runs/run_loop.h"

int main(int argc, char** argv) {
  using namespace veltrane;
  if (argc != 4) {
    std::fprintf(stderr, "usage: run_loop_samples FRAGMENT PACE EVERY\n");
    return 2;
  }
  const runs::AddressRun a = runs::ReadAddress(argv[1]);
  if (!a.isRun || !a.refusal.empty() || !a.seedGiven) {
    std::fprintf(stderr, "run_loop_samples: not a run with a seed: %s\n", a.refusal.c_str());
    return 2;
  }
  auto sim = std::make_unique<Simulation>();
  sim->SetThreads(1);
  runs::LayOut(*sim, a.run);
  int64_t clock = 0;
  runs::RunLoop loop(*sim, [&clock] { return clock; });
  runs::ChartSamples samples;
  loop.LaidOut();
  samples.Clear(sim->Cycles);
  samples.SetEvery(std::atoll(argv[3]));
  loop.SampleEvery(samples.Every(), [&] { samples.Add(sim->Cycles, sim->Collisions, 0.0); });
  loop.SetPace(std::atoi(argv[2]));
  loop.StopAfter(a.run.cycles);
  sim->Start();
  loop.Started(0);
  while (sim->Running) {
    clock += 1'000'000;  // a millisecond between two turns
    loop.PacedSlice([] {});
  }
  for (const SeriesRow& r : samples.Rows()) {
    std::printf("%lld,%lld,%lld\n", static_cast<long long>(runs::CyclesBetween(static_cast<int32_t>(samples.Start()), static_cast<int32_t>(r.cycle))),
                static_cast<long long>(r.collisions), static_cast<long long>(r.strikes));
  }
  return 0;
}
