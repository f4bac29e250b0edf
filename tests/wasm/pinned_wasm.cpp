// The pinned runs in WebAssembly: the engine built with emscripten runs the table of
// tests/engine/pinned_runs.h under node (one thread, the scalar code) and must end every run with the
// fingerprint the native build ends it with. Prints one line a run and "N passed, N failed".

#include <cinttypes>
#include <cstdio>
#include <memory>

#include <cmath>
#include <limits>

#include "pinned_runs.h"
#include "veltrane/lanes.h"
#include "veltrane/simulation.h"

// The lane type's conversion to int32 against the scalar one on the values where WebAssembly's own
// conversion (which saturates, and gives 0 for NaN) differs; no lane type at all in a scalar build.
int CheckConversions(int& passed, int& failed) {
#if VELTRANE_WASM_VECTORS
  using veltrane::lanes::TruncateToInt32;
  using W = veltrane::lanes::Wasm128;
  const double values[] = {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           1e300, -1e300, 2147483647.5, 2147483648.0, -2147483648.5, -2147483649.0, 0.5, -0.5,
                           999.9, 10.0, -0.001, 123456.75, -7.99};
  for (double a : values) {
    for (double b : values) {
      const double pair[2] = {a, b};
      int32_t out[2] = {0, 0};
      W::StoreInt32(out, W::Load(pair));
      const bool same = out[0] == TruncateToInt32(a) && out[1] == TruncateToInt32(b);
      if (!same) std::printf("FAIL conversion of %g, %g: %d, %d\n", a, b, out[0], out[1]);
      (same ? passed : failed) += 1;
    }
  }
  std::printf("WebAssembly vectors: the conversions to int32 checked\n");
  return 1;
#else
  (void)passed;
  (void)failed;
  std::printf("scalar code: no vector conversions to check\n");
  return 0;
#endif
}

int main() {
  using namespace veltrane;
  int passed = 0, failed = 0;
  CheckConversions(passed, failed);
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
