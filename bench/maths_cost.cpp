// veltrane-maths-cost: what the engine's own sine, cosine and arc tangent cost a cycle at 50,000
// granules, against the C library's: the same engine built twice, this program with its own maths and
// veltrane-maths-cost-libm beside it with the C library's, run in alternating rounds of the same cycles
// from the same layout (one thread), so that a slow minute hurts both. Read the ratio.
//
//   veltrane-maths-cost            the rounds and their medians (each round runs in a process of its own)
//   veltrane-maths-cost --round    one round: microseconds a cycle, and the collisions (both builds must agree)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "veltrane/simulation.h"

namespace {

using namespace veltrane;

constexpr int kCycles = 3000;
constexpr int kRounds = 11;

// One round: the layout of 49,500 free and 500 flux granules (distribution 1, seed 1), then kCycles
// cycles timed.
int Round() {
  auto sim = std::make_unique<Simulation>();
  sim->SetThreads(1);
  const Parameters p = ValidateParameters({0.01, 0.005, 500, 49500});
  sim->Layout({p, Distribution::Uniform, 1});
  const auto begin = std::chrono::steady_clock::now();
  for (int k = 0; k < kCycles; ++k) sim->RunCycle();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("%.3f %lld\n", seconds / kCycles * 1e6, static_cast<long long>(sim->Collisions));
  return 0;
}

// Runs `program --round` and reads its line.
bool RunRound(const std::string& program, double& microseconds, long long& collisions) {
  FILE* out = ::popen(("'" + program + "' --round").c_str(), "r");
  if (out == nullptr) return false;
  const bool read = std::fscanf(out, "%lf %lld", &microseconds, &collisions) == 2;
  return ::pclose(out) == 0 && read;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--round") == 0) return Round();
  const std::string self = argv[0];
  const std::string libm = self + "-libm";
  std::vector<double> own, theirs;
  long long ownCollisions = -1, libmCollisions = -1;
  std::printf("%d cycles at 50,000 granules (distribution 1, seed 1), one thread, %d rounds each, alternating\n",
              kCycles, kRounds);
  for (int r = 0; r < kRounds; ++r) {
    double us = 0;
    if (!RunRound(self, us, ownCollisions)) return std::fprintf(stderr, "veltrane-maths-cost: a round failed\n"), 1;
    own.push_back(us);
    if (!RunRound(libm, us, libmCollisions)) {
      return std::fprintf(stderr, "veltrane-maths-cost: %s did not run\n", libm.c_str()), 1;
    }
    theirs.push_back(us);
  }
  const double a = Median(own), b = Median(theirs);
  std::printf("  own maths (correctly rounded)   %8.2f us a cycle (median; rounds %.2f to %.2f)\n", a,
              *std::min_element(own.begin(), own.end()), *std::max_element(own.begin(), own.end()));
  std::printf("  the C library's maths           %8.2f us a cycle (median; rounds %.2f to %.2f)\n", b,
              *std::min_element(theirs.begin(), theirs.end()), *std::max_element(theirs.begin(), theirs.end()));
  std::printf("  own maths cost                  %+8.2f %% of a cycle (medians)\n", (a - b) / b * 100);
  // On a busy machine a round can only be slowed, never sped up: the fastest rounds are the least
  // disturbed.
  const double fastOwn = *std::min_element(own.begin(), own.end()), fastTheirs = *std::min_element(theirs.begin(), theirs.end());
  std::printf("                                  %+8.2f %% of a cycle (fastest rounds)\n", (fastOwn - fastTheirs) / fastTheirs * 100);
  std::printf("  collisions                      %lld and %lld (%s)\n", ownCollisions, libmCollisions,
              ownCollisions == libmCollisions ? "the same run" : "the runs differ: the C library's last bits moved it");
  return 0;
}
