// veltrane-compare: the engine measured in one run on one machine, in alternating rounds (so that a slow
// minute hurts every contender alike), medians reported. Read the ratios, not the absolute figures: the
// machines are shared and their speed varies from minute to minute.
//
//  1. One core at 50,000 granules, both distributions: the engine on one thread against the lean cycle
//     (bench/lean_cycle.h, the same run by the plainest fast loop) and the literal reference.
//  2. What the flux granules add to a cycle at 10,500 granules (their index and the strikes): the same
//     free granules with 500 flux granules and with none.
//  3. Threads at 10,500, 20,500 and 50,000 granules: wall time and processor time per cycle for 1, 2, 4
//     and 8 threads and the default (auto), the speed-up over one thread and the cores kept busy.
//  4. The engine's memory, and the literal reference's.
//  5. One thread held to each processor in turn beside all threads, a cache line's round trip, the
//     default against one thread beside a busy neighbour, and the cost of drawing.
//
// veltrane-compare [rounds] (default 5).

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "lean_cycle.h"
#include "reference/literal_simulation.h"
#include "render/field_render.h"
#include "veltrane/processors.h"
#include "veltrane/simulation.h"

namespace {

using namespace veltrane;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Processor seconds of this process (every thread), user and system.
double ProcessorSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

// Wall and processor seconds of f().
struct Spent {
  double wall = 0, processor = 0;
};
template <class F>
Spent Measure(F f) {
  const double p0 = ProcessorSeconds();
  const auto t0 = Clock::now();
  f();
  return {std::chrono::duration<double>(Clock::now() - t0).count(), ProcessorSeconds() - p0};
}

template <class Sim>
void Cycles(Sim& sim, int64_t n) {
  for (int64_t k = 0; k < n; ++k) sim.RunCycle();
}

// Cycles per second over about `seconds`.
template <class Sim>
double CyclesPerSecond(Sim& sim, double seconds) {
  int64_t cycles = 0;
  const auto begin = Clock::now();
  double elapsed = 0;
  do {
    Cycles(sim, 10);
    cycles += 10;
    elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  } while (elapsed < seconds);
  return static_cast<double>(cycles) / elapsed;
}

std::string ProcessorModel() {
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "an unknown processor";
}

Parameters Granules(int32_t free, int32_t flux = 500) { return ValidateParameters({0.01, 0.005, flux, free}); }

// 1. One core: the engine on one thread, the lean cycle and the literal reference, from the same layout,
// all three in step (they compute the same run), timed in turns over the same stretch of cycles.
void OneCore(int rounds) {
  std::printf("One core, 50,000 granules (49,500 free, 500 flux; diameter 0.01, step 0.005, seed 1): microseconds a\n"
              "cycle over cycles 1,001 on, median of %d rounds taking turns (the literal reference by time)\n",
              rounds);
  std::printf("%-14s %12s %12s %12s %16s %16s\n", "distribution", "engine", "lean cycle", "literal", "engine / lean",
              "engine / literal");
  for (const Distribution d : {Distribution::Uniform, Distribution::GradientRandom}) {
    auto engine = std::make_unique<Simulation>();
    engine->SetThreads(1);
    engine->Layout({Granules(49500), d, 1});
    auto lean = std::make_unique<bench::LeanCycle>(*engine);
    literal::LiteralSimulation* const ref = &literal::Fresh();
    ref->Distribution = NumberOf(d);
    ref->Rng.Seed(1);
    ref->InitializeSimulation(Granules(49500));
    Cycles(*engine, 1000);
    Cycles(*lean, 1000);
    const auto stretch = static_cast<int64_t>(CyclesPerSecond(*engine, 0.3) * 0.3);
    Cycles(*lean, engine->Cycles - 1000);
    std::vector<double> e, l, r;
    for (int k = 0; k < rounds; ++k) {
      e.push_back(Measure([&] { Cycles(*engine, stretch); }).wall / static_cast<double>(stretch) * 1e6);
      l.push_back(Measure([&] { Cycles(*lean, stretch); }).wall / static_cast<double>(stretch) * 1e6);
      r.push_back(1e6 / CyclesPerSecond(*ref, 0.5));
    }
    const bool same = engine->Collisions == lean->Collisions();
    std::printf("%-14s %12.1f %12.1f %12.0f %15.2fx %15.0fx%s\n", d == Distribution::Uniform ? "1 uniform" : "2 random",
                Median(e), Median(l), Median(r), Median(l) / Median(e), Median(r) / Median(e),
                same ? "" : "  (the lean cycle's collisions differ!)");
    std::fflush(stdout);
  }
  std::printf("(engine / lean: how many times as fast as the lean cycle the engine runs, and the same for the reference)\n");
}

// 2. The flux granules' part of a cycle at 10,500 granules: with 500 flux granules against none, the
// same 10,000 free granules; the difference is their index (moving, sorting, marking) and their strikes.
void FluxShare(int rounds) {
  auto with = std::make_unique<Simulation>();
  auto without = std::make_unique<Simulation>();
  with->SetThreads(1);
  without->SetThreads(1);
  with->Layout({Granules(10000, 500), Distribution::Uniform, 1});
  without->Layout({Granules(10000, 0), Distribution::Uniform, 1});
  Cycles(*with, 1000);
  Cycles(*without, 1000);
  const auto stretch = static_cast<int64_t>(CyclesPerSecond(*with, 0.2) * 0.2);
  std::vector<double> a, b;
  for (int k = 0; k < 3 * rounds; ++k) {
    a.push_back(Measure([&] { Cycles(*with, stretch); }).wall / static_cast<double>(stretch) * 1e6);
    b.push_back(Measure([&] { Cycles(*without, stretch); }).wall / static_cast<double>(stretch) * 1e6);
  }
  std::printf("\nThe flux granules at 10,500 granules (distribution 1, one thread, cycles 1,001 on, median of %d "
              "rounds):\n  10,000 free and 500 flux %.1f us a cycle, 10,000 free alone %.1f us: the flux granules "
              "add %.1f us (%.0f%%)\n",
              3 * rounds, Median(a), Median(b), Median(a) - Median(b), 100 * (Median(a) - Median(b)) / Median(a));
}

// 3. Threads: each number of threads on a simulation of its own, all in step, taking turns over the same
// stretches of cycles; processor time from the system's count for the whole process.
void Threads(int rounds) {
  const int32_t given = ProcessorsGiven();
  std::vector<int32_t> counts;
  for (const int32_t n : {1, 2, 4, 8}) {
    if (n <= given) counts.push_back(n);
  }
  std::printf("\nThreads (distribution 1; %d processors given: %s): per cycle over cycles 1,001 on, median of %d\n"
              "rounds taking turns; processor time is the whole process's (user + system)\n",
              given, ProcessorModel().c_str(), rounds);
  std::printf("%-9s %-10s %10s %12s %10s %12s %14s\n", "granules", "threads", "wall us", "processor us", "speed-up",
              "cores busy", "processor / 1");
  for (const int32_t free : {10000, 20000, 49500}) {
    std::vector<std::unique_ptr<Simulation>> sims;
    for (const int32_t n : counts) {
      sims.push_back(std::make_unique<Simulation>());
      sims.back()->SetThreads(n);
    }
    sims.push_back(std::make_unique<Simulation>());
    sims.back()->SetThreadsAuto();
    for (auto& sim : sims) {
      sim->Layout({Granules(free), Distribution::Uniform, 1});
      Cycles(*sim, 1000);
    }
    const auto stretch = static_cast<int64_t>(CyclesPerSecond(*sims[0], 0.3) * 0.3);
    for (std::size_t k = 1; k < sims.size(); ++k) Cycles(*sims[k], sims[0]->Cycles - sims[k]->Cycles);
    std::vector<std::vector<double>> wall(sims.size()), processor(sims.size());
    for (int r = 0; r < rounds; ++r) {
      for (std::size_t j = 0; j < sims.size(); ++j) {
        const std::size_t k = (j + static_cast<std::size_t>(r)) % sims.size();  // who goes first turns
        const Spent s = Measure([&] { Cycles(*sims[k], stretch); });
        wall[k].push_back(s.wall / static_cast<double>(stretch) * 1e6);
        processor[k].push_back(s.processor / static_cast<double>(stretch) * 1e6);
      }
    }
    for (std::size_t k = 0; k < sims.size(); ++k) {
      const bool chosen = k == sims.size() - 1;
      const std::string name = chosen ? "default (" + std::to_string(sims[k]->Choice().Chosen()) + ")" : std::to_string(counts[k]);
      const double w = Median(wall[k]), p = Median(processor[k]);
      std::printf("%-9d %-10s %10.1f %12.1f %9.2fx %12.2f %13.2fx\n", free + 500, name.c_str(), w, p,
                  Median(wall[0]) / w, p / w, p / Median(processor[0]));
    }
    std::fflush(stdout);
  }
  std::printf("(default (n): the number of threads the default had chosen at the end)\n");
}

void Memory() {
  auto sim = std::make_unique<Simulation>();
  sim->SetThreadsAuto();
  sim->Layout({Granules(49500), Distribution::Uniform, 1});
  std::printf("\nengine memory at 50,000 granules: %.2f MB (threads: %d); literal reference: %.2f MB (its grid lists "
              "alone: %.2f MB)\n",
              static_cast<double>(sim->MemoryBytes()) / 1e6, sim->Threads(),
              static_cast<double>(sizeof(literal::LiteralSimulation) + (MaxParticles + 1) * sizeof(TParticle) +
                                  size_t{GridSize} * GridSize * MaxParticles * sizeof(int32_t)) / 1e6,
              static_cast<double>(size_t{GridSize} * GridSize * MaxParticles * sizeof(int32_t)) / 1e6);
}

#if defined(__linux__)
// The calling thread on processor `cpu` alone; false when the system refuses.
bool PinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// Nanoseconds for a cache line to go from processor `a` to processor `b` and back (median of a few
// series); 0 when the system refuses to hold the threads there. Threads sharing a cycle hand each
// other lines every cycle; on a virtual machine this time changes with where the host places the
// processors, and the threads' gain with it.
double RoundTrip(int a, int b) {
  cpu_set_t original;
  if (pthread_getaffinity_np(pthread_self(), sizeof original, &original) != 0) return 0;
  constexpr int kTrips = 20000;
  alignas(64) std::atomic<int> ball{0};
  bool pinned = true;
  std::thread partner([&] {
    pinned = PinTo(b);
    for (int k = 0; k < 5 * kTrips; ++k) {
      while (ball.load(std::memory_order_acquire) != 2 * k + 1) {
      }
      ball.store(2 * k + 2, std::memory_order_release);
    }
  });
  const bool here = PinTo(a);
  std::vector<double> series;
  for (int r = 0; r < 5; ++r) {
    const auto begin = Clock::now();
    for (int k = r * kTrips; k < (r + 1) * kTrips; ++k) {
      ball.store(2 * k + 1, std::memory_order_release);
      while (ball.load(std::memory_order_acquire) != 2 * k + 2) {
      }
    }
    series.push_back(std::chrono::duration<double>(Clock::now() - begin).count() / kTrips * 1e9);
  }
  partner.join();
  pthread_setaffinity_np(pthread_self(), sizeof original, &original);
  return here && pinned ? Median(series) : 0;
}

// How much each processor gives one thread, beside what all threads make of them: on a shared machine
// the processors need not be equally fast, and a single thread's rate depends on where it runs.
void PerProcessor(int rounds) {
  cpu_set_t original;
  if (pthread_getaffinity_np(pthread_self(), sizeof original, &original) != 0) return;
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 8; ++c) {
    if (CPU_ISSET(c, &original)) cpus.push_back(c);
  }
  if (cpus.size() < 2) return;
  auto fast = std::make_unique<Simulation>();
  auto shared = std::make_unique<Simulation>();
  shared->SetThreads(static_cast<int32_t>(cpus.size()));
  fast->Layout({Granules(49500), Distribution::Uniform, 1});
  shared->Layout({Granules(49500), Distribution::Uniform, 1});
  const auto stretch = static_cast<int64_t>(CyclesPerSecond(*fast, 0.5) / 2);
  Cycles(*shared, fast->Cycles);
  std::vector<std::vector<double>> pinned(cpus.size());
  std::vector<double> all;
  const double tripBefore = RoundTrip(cpus[0], cpus[1]);
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < cpus.size(); ++k) {
      if (!PinTo(cpus[k])) return;
      pinned[k].push_back(static_cast<double>(stretch) / Measure([&] { Cycles(*fast, stretch); }).wall);
    }
    pthread_setaffinity_np(pthread_self(), sizeof original, &original);
    const int64_t cycles = stretch * static_cast<int64_t>(cpus.size());
    all.push_back(static_cast<double>(cycles) / Measure([&] { Cycles(*shared, cycles); }).wall);
    Cycles(*fast, stretch * static_cast<int64_t>(cpus.size() - 1));  // stay in step
  }
  pthread_setaffinity_np(pthread_self(), sizeof original, &original);
  double sum = 0;
  std::printf("\nat 50000 granules, one thread held to each processor (median of %d rounds):", rounds);
  for (std::size_t k = 0; k < cpus.size(); ++k) {
    const double rate = Median(pinned[k]);
    sum += rate;
    std::printf(" %d: %.0f", cpus[k], rate);
  }
  std::printf(" cyc/s;\n%zu threads: %.0f cyc/s, %.0f%% of their sum\n", cpus.size(), Median(all), 100 * Median(all) / sum);
  const double tripAfter = RoundTrip(cpus[0], cpus[1]);
  if (tripBefore > 0 && tripAfter > 0) {
    std::printf("a cache line from processor %d to %d and back: %.0f ns before these rounds, %.0f ns after\n",
                cpus[0], cpus[1], tripBefore, tripAfter);
  }
}

// One processor kept busy by another process, as a browser, a compiler or another job would: the
// default (threads chosen by measure) against one thread, over the first 1,000 and 10,000 cycles of a
// run, each from a fresh layout (the choice learns from the start). The two runs take turns, 50 cycles
// at a time, so that both see the same minutes of the machine.
void BusyNeighbour(int rounds) {
  const pid_t neighbour = ::fork();
  if (neighbour == 0) {
    volatile uint64_t spin = 0;
    for (;;) spin = spin + 1;  // until killed
  }
  if (neighbour < 0) return;
  std::printf("\nwith a busy neighbour (a process spinning on one processor): cycles per second, the default "
              "against one thread,\nmedian of %d rounds, each run from its layout, the two taking turns 50 cycles "
              "at a time\n", rounds);
  std::printf("%-9s %8s %14s %14s %10s %22s\n", "granules", "cycles", "1 thread", "default", "default/1",
              "lowest, highest ratio");
  for (const int32_t free : {10000, 20000, 49500}) {
    for (const int64_t cycles : {int64_t{1000}, int64_t{10000}}) {
      std::vector<double> one, chosen, ratios;
      for (int r = 0; r < rounds; ++r) {
        std::unique_ptr<Simulation> sims[2] = {std::make_unique<Simulation>(), std::make_unique<Simulation>()};
        sims[1]->SetThreadsAuto();
        double seconds[2] = {0, 0};
        for (auto& sim : sims) sim->Layout({Granules(free), Distribution::Uniform, 1});
        for (int64_t done = 0; done < cycles; done += 50) {
          for (int k = 0; k < 2; ++k) {
            const int which = (k + r) % 2;  // who goes first alternates from round to round
            seconds[which] += Measure([&] { Cycles(*sims[which], 50); }).wall;
          }
        }
        one.push_back(static_cast<double>(cycles) / seconds[0]);
        chosen.push_back(static_cast<double>(cycles) / seconds[1]);
        ratios.push_back(seconds[0] / seconds[1]);
      }
      const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
      std::printf("%-9d %8lld %14.0f %14.0f %9.2fx %10.2fx, %.2fx\n", free + 500, static_cast<long long>(cycles),
                  Median(one), Median(chosen), Median(ratios), *lowest, *highest);
      std::fflush(stdout);
    }
  }
  ::kill(neighbour, SIGKILL);
  ::waitpid(neighbour, nullptr, 0);
}
#endif

// Drawing, as the window does it: once after every ten cycles, the particles having moved.
void Drawing(int rounds) {
  auto sim = std::make_unique<Simulation>();
  sim->Layout({Granules(49500), sim->Distribution, 1});
  QImage field = NewField();
  FieldRenderer renderer;
  renderer.DrawParticles(field, *sim);
  std::vector<double> ratios;
  double cycleSeconds = 0;
  double drawSeconds = 0;
  for (int r = 0; r < rounds; ++r) {
    double c = 0;
    double d = 0;
    int draws = 0;
    const auto roundStart = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - roundStart).count() < 1.0) {
      c += Measure([&] { Cycles(*sim, 10); }).wall / 10;
      d += Measure([&] { renderer.DrawParticles(field, *sim); }).wall;
      ++draws;
    }
    ratios.push_back(d / c);
    cycleSeconds += c / draws / rounds;
    drawSeconds += d / draws / rounds;
  }
  std::printf("\ndrawing at 50000 granules: %.0f us per DrawParticles, %.0f us per cycle; "
              "one drawing costs %.2f cycles (median of %d rounds), so drawing once in ten cycles adds %.0f%%\n",
              drawSeconds * 1e6, cycleSeconds * 1e6, Median(ratios), rounds, Median(ratios) * 10);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("veltrane-compare on %s, %d processors given\n\n", ProcessorModel().c_str(), ProcessorsGiven());
  OneCore(rounds);
  FluxShare(rounds);
  Threads(rounds);
  Memory();
#if defined(__linux__)
  PerProcessor(rounds);
  BusyNeighbour(rounds);
#endif
  Drawing(rounds);
  return 0;
}
