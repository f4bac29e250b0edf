// veltrane-compare: cycles per second of the engine (on one thread and as it runs by default: up to every
// processor, shared while measured faster) and of the literal reference, measured in one run on the same
// machine, and the engine's memory; then the same beside a busy neighbour. Read the ratios,
// not the absolute figures: the machines are shared and their speed varies from minute to minute.
//
// Each size runs the engine and the reference in alternating rounds, so that a slow minute hurts both.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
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

#include "field_render.h"
#include "literal_simulation.h"
#include "veltrane/simulation.h"

namespace {

using namespace veltrane;
using Clock = std::chrono::steady_clock;

struct Size {
  int32_t free;
  int32_t flux;
};

template <class Sim>
double CyclesPerSecond(Sim& sim, double seconds) {
  int64_t cycles = 0;
  const auto begin = Clock::now();
  double elapsed = 0;
  do {
    for (int k = 0; k < 10; ++k) sim.RunCycle();
    cycles += 10;
    elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  } while (elapsed < seconds);
  return static_cast<double>(cycles) / elapsed;
}

// Cycles per second over the next `cycles` cycles.
template <class Sim>
double RateOver(Sim& sim, int64_t cycles) {
  const auto begin = Clock::now();
  for (int64_t k = 0; k < cycles; ++k) sim.RunCycle();
  return static_cast<double>(cycles) / std::chrono::duration<double>(Clock::now() - begin).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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
  const Parameters p = ValidateParameters({0.01, 0.005, 500, 49500});
  auto fast = std::make_unique<Simulation>();
  auto shared = std::make_unique<Simulation>();
  shared->SetThreads(Simulation::ProcessorCount());
  fast->Layout({p, Distribution::Uniform, 1});
  shared->Layout({p, Distribution::Uniform, 1});
  const auto stretch = static_cast<int64_t>(CyclesPerSecond(*fast, 0.5) / 2);
  for (int64_t k = 0; k < fast->Cycles; k += 1) shared->RunCycle();
  std::vector<std::vector<double>> pinned(cpus.size());
  std::vector<double> all;
  const double tripBefore = RoundTrip(cpus[0], cpus[1]);
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < cpus.size(); ++k) {
      if (!PinTo(cpus[k])) return;
      pinned[k].push_back(RateOver(*fast, stretch));
    }
    pthread_setaffinity_np(pthread_self(), sizeof original, &original);
    all.push_back(RateOver(*shared, stretch * static_cast<int64_t>(cpus.size())));
    for (std::size_t k = 1; k < cpus.size(); ++k) RateOver(*fast, stretch);  // stay in step
  }
  pthread_setaffinity_np(pthread_self(), sizeof original, &original);
  double sum = 0;
  std::printf("\nat 50000 granules, one thread held to each processor (median of %d rounds):", rounds);
  for (std::size_t k = 0; k < cpus.size(); ++k) {
    const double rate = Median(pinned[k]);
    sum += rate;
    std::printf(" %d: %.0f", cpus[k], rate);
  }
  std::printf(" cyc/s;\nall threads: %.0f cyc/s, %.0f%% of their sum\n", Median(all), 100 * Median(all) / sum);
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
    const Parameters p = ValidateParameters({0.01, 0.005, 500, free});
    for (const int64_t cycles : {int64_t{1000}, int64_t{10000}}) {
      std::vector<double> one, chosen, ratios;
      for (int r = 0; r < rounds; ++r) {
        Simulation* sims[2] = {new Simulation, new Simulation};  // one thread, default
        sims[1]->SetThreadsAuto();
        double seconds[2] = {0, 0};
        for (Simulation* sim : sims) sim->Layout({p, Distribution::Uniform, 1});
        for (int64_t done = 0; done < cycles; done += 50) {
          for (int k = 0; k < 2; ++k) {
            const int which = (k + r) % 2;  // who goes first alternates from round to round
            const auto begin = Clock::now();
            for (int c = 0; c < 50; ++c) sims[which]->RunCycle();
            seconds[which] += std::chrono::duration<double>(Clock::now() - begin).count();
          }
        }
        for (Simulation* sim : sims) delete sim;
        one.push_back(static_cast<double>(cycles) / seconds[0]);
        chosen.push_back(static_cast<double>(cycles) / seconds[1]);
        ratios.push_back(seconds[0] / seconds[1]);
      }
      const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
      std::printf("%-9d %8lld %14.0f %14.0f %9.2fx %10.2fx, %.2fx\n", p.TotalCount, static_cast<long long>(cycles),
                  Median(one), Median(chosen), Median(ratios), *lowest, *highest);
      std::fflush(stdout);
    }
  }
  ::kill(neighbour, SIGKILL);
  ::waitpid(neighbour, nullptr, 0);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const Size sizes[] = {{10000, 500}, {20000, 500}, {49500, 500}};
  const int32_t threads = Simulation::ProcessorCount();
  std::printf("distribution 1, diameter 0.01, step 0.005; median of %d alternating rounds; %d processors\n\n", rounds,
              threads);
  std::printf("%-9s %14s %14s %14s %12s %12s %14s\n", "granules", "literal cyc/s", "1 thread", "default",
              "1 / literal", "default / 1", "engine memory");
  // The default (up to every processor, shared while measured faster) against one thread within each
  // round (the two run back to back): how far the ratio moves with the machine's minutes and with the
  // processor that the single thread gets.
  std::string spread;
  for (const Size s : sizes) {
    const Parameters p = ValidateParameters({0.01, 0.005, s.flux, s.free});
    auto fast = std::make_unique<Simulation>();
    auto shared = std::make_unique<Simulation>();
    auto ref = std::make_unique<literal::LiteralSimulation>();
    shared->SetThreadsAuto(threads);
    ref->Rng.Seed(1);
    fast->Layout({p, Distribution::Uniform, 1});
    shared->Layout({p, Distribution::Uniform, 1});
    ref->InitializeSimulation(p);
    std::vector<double> fastRates;
    std::vector<double> sharedRates;
    std::vector<double> refRates;
    // The two engines stay in step (they compute the same bits), so each round times both over the
    // same stretch of the run: about a second of the single thread's.
    const double warm = CyclesPerSecond(*fast, 0.5);
    const auto stretch = static_cast<int64_t>(warm);
    for (int64_t k = 0; k < fast->Cycles; k += 1) shared->RunCycle();
    for (int r = 0; r < rounds; ++r) {
      fastRates.push_back(RateOver(*fast, stretch));
      sharedRates.push_back(RateOver(*shared, stretch));
      refRates.push_back(CyclesPerSecond(*ref, 1.0));
    }
    std::vector<double> roundRatios;
    for (std::size_t r = 0; r < fastRates.size(); ++r) roundRatios.push_back(sharedRates[r] / fastRates[r]);
    const auto [lowest, highest] = std::minmax_element(roundRatios.begin(), roundRatios.end());
    char range[64];
    std::snprintf(range, sizeof range, "%s%d: %.2fx to %.2fx", spread.empty() ? "" : "; ", p.TotalCount, *lowest,
                  *highest);
    spread += range;
    const double f = Median(fastRates);
    const double t = Median(sharedRates);
    const double l = Median(refRates);
    std::printf("%-9d %14.1f %14.0f %14.0f %11.0fx %11.2fx %11.2f MB\n", p.TotalCount, l, f, t, f / l, t / f,
                static_cast<double>(shared->MemoryBytes()) / 1e6);
  }
  std::printf("default / 1 in single rounds, lowest to highest: %s\n", spread.c_str());
  std::printf("\nliteral reference memory: %.2f MB (its grid lists alone: %.2f MB)\n",
              static_cast<double>(sizeof(literal::LiteralSimulation) + (MaxParticles + 1) * sizeof(TParticle) +
                                  size_t{GridSize} * GridSize * MaxParticles * sizeof(int32_t)) / 1e6,
              static_cast<double>(size_t{GridSize} * GridSize * MaxParticles * sizeof(int32_t)) / 1e6);

#if defined(__linux__)
  PerProcessor(rounds);
  BusyNeighbour(rounds);
#endif

  // Drawing, as the window does it: once after every ten cycles, the particles having moved.
  {
    auto sim = std::make_unique<Simulation>();
    sim->Layout({ValidateParameters({0.01, 0.005, 500, 49500}), sim->Distribution, 1});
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
        const auto t0 = Clock::now();
        for (int k = 0; k < 10; ++k) sim->RunCycle();
        const auto t1 = Clock::now();
        renderer.DrawParticles(field, *sim);
        const auto t2 = Clock::now();
        c += std::chrono::duration<double>(t1 - t0).count() / 10;
        d += std::chrono::duration<double>(t2 - t1).count();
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
  return 0;
}
