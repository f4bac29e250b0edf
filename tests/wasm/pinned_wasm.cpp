// The pinned runs in WebAssembly: the engine built with emscripten runs the table of
// tests/engine/pinned_runs.h under node (one thread, the scalar code) and must end every run with the
// fingerprint the native build ends it with. Prints one line a run and "N passed, N failed".

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "pinned_runs.h"
#include "veltrane/simulation.h"

int main() {
  using namespace veltrane;
  int passed = 0, failed = 0;
  for (const pinned::Pinned& c : pinned::kPinned) {
    const Parameters p = ValidateParameters({c.diameter, c.step, c.flux, c.free});
    auto sim = std::make_unique<Simulation>();
    sim->SetThreads(1);
    sim->Layout({p, c.distribution, c.seed});
    for (int32_t k = 0; k < c.cycles; ++k) sim->RunCycle();
    const uint64_t fingerprint = pinned::FingerprintOf(*sim);
    const bool same = fingerprint == c.fingerprint && sim->Collisions == c.collisions;
    std::printf("%s seed %" PRIu64 ": %" PRId64 " collisions, fingerprint 0x%016" PRIx64 " (pinned %" PRId64 ", 0x%016" PRIx64 ")\n",
                same ? "ok  " : "FAIL", c.seed, static_cast<int64_t>(sim->Collisions), fingerprint, c.collisions, c.fingerprint);
    (same ? passed : failed) += 1;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
