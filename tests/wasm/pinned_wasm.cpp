// The pinned runs in WebAssembly: the engine built with emscripten runs the table of
// tests/engine/pinned_runs.h under node (one thread, the scalar code) and must end every run with the
// fingerprint the native build ends it with. Prints one line a run and "N passed, N failed".

#include <cinttypes>
#include <cstdio>
#include <memory>

#include <algorithm>
#include <cmath>
#include <limits>

#include <cstring>
#include <random>
#include <vector>

#include "motion_kernel.h"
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

// The settled free granules' kernel (moved and tested at once, or moved and then tested) and the flux
// granules' marks, in WebAssembly's vectors and the rest one at a time, against the scalar code: x on the
// wrap thresholds, the places, the cells' and the squares' bounds and the doubles beside them, with
// marks at random; flux granules near their cells' edges, some in no cell.
void CheckKernels(int& passed, int& failed) {
#if VELTRANE_WASM_VECTORS
  using namespace veltrane::kernels;
  using veltrane::lanes::Scalar;
  using veltrane::lanes::Wasm128;
  auto same = [&](bool ok, const char* what, double at) {
    if (!ok) std::printf("FAIL %s at %.17g\n", what, at);
    (ok ? passed : failed) += 1;
  };
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937 random(7);
  for (const double step : {0.005, 0.0005, 0.025}) {
    const Motion m{0.005 + step, 10.0 - 0.005 - step, 0.01, 10.0 - 0.01};
    std::vector<double> X;
    for (const double edge : {m.nearLimit, m.farLimit, m.nearPlace, m.farPlace, 0.5 - step, 0.5, 1.0, 4.5 - step, 9.5,
                              9.5 - step, 10.0 - step, 3.0 / 64, 5.0 / 64 - step, 321.0 / 64, 639.0 / 64 - step}) {
      for (const double x : {std::nextafter(edge, -inf), edge, std::nextafter(edge, inf)}) {
        if (x >= m.nearLimit && x <= m.farLimit) X.push_back(x);
      }
    }
    while (X.size() % 8 != 5) X.push_back(5.0 + 0.001 * static_cast<double>(X.size()));  // a tail after the vectors
    const std::size_t n = X.size();
    std::vector<uint32_t> bits(kReachWords);
    for (uint32_t& word : bits) word = static_cast<uint32_t>(random()) & static_cast<uint32_t>(random());
    std::vector<uint16_t> rowWord(n + 8);
    for (std::size_t t = 0; t < n; ++t) rowWord[t] = static_cast<uint16_t>((random() % kSquareRows) * kWordsPerRow);
    for (const bool alone : {false, true}) {
      std::vector<double> xw = X, xs = X;
      std::vector<uint16_t> ew(n), es(n), mw(n), ms(n);
      SettledBlock w{xw.data(), rowWord.data(), bits.data(), ew.data(), 0, mw.data(), 0};
      SettledBlock s{xs.data(), rowWord.data(), bits.data(), es.data(), 0, ms.data(), 0};
      if (alone) {
        MoveSettled<Scalar, false>(w, MoveSettled<Wasm128, false>(w, 0, n, step, m), n, step, m);
        FindMarked<Scalar>(w, FindMarked<Wasm128>(w, 0, n), n);
        MoveSettled<Scalar, false>(s, 0, n, step, m);
        FindMarked<Scalar>(s, 0, n);
      } else {
        MoveSettled<Scalar, true>(w, MoveSettled<Wasm128, true>(w, 0, n, step, m), n, step, m);
        MoveSettled<Scalar, true>(s, 0, n, step, m);
      }
      same(std::memcmp(xw.data(), xs.data(), n * sizeof(double)) == 0, "settled granules' x", step);
      same(w.eventCount == s.eventCount && std::equal(ew.begin(), ew.begin() + s.eventCount, es.begin()),
           "settled granules' events", step);
      same(w.markedCount == s.markedCount && std::equal(mw.begin(), mw.begin() + s.markedCount, ms.begin()),
           "settled granules on marked squares", step);
    }
  }
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const double diameter : {0.005, 0.01, 0.0333, 0.05}) {
    for (const bool whole : {false, true}) {
      const double reach = diameter + 1e-9;
      const MarkRules rules{reach * kColumnsPerUnit, reach * kRowsPerUnit, whole};
      constexpr std::size_t kFlux = 203;
      std::vector<double> fx(kFlux), fy(kFlux);
      std::vector<int32_t> cell(kFlux);
      for (std::size_t k = 0; k < kFlux; ++k) {
        const int32_t i = 1 + static_cast<int32_t>(random() % veltrane::GridSize);
        const int32_t j = 1 + static_cast<int32_t>(random() % veltrane::GridSize);
        auto within = [&](int32_t c) {  // near the cell's edges as often as not
          const double low = (c - 1) * 0.5, high = c * 0.5, u = unit(random);
          const double v = u < 0.25 ? low + diameter * unit(random) : u < 0.5 ? high - diameter * unit(random) : low + 0.5 * unit(random);
          return std::clamp(v, std::nextafter(low, 10.0), high);
        };
        fx[k] = within(i);
        fy[k] = within(j);
        cell[k] = k % 17 == 0 ? kNoCellCode : i * (veltrane::GridSize + 1) + j;
      }
      std::vector<uint32_t> wide(kFlux), rows(kFlux), wideW(kFlux, 7), rowsW(kFlux, 7);
      std::vector<uint64_t> lo(kFlux), hi(kFlux), loW(kFlux, 7), hiW(kFlux, 7);
      MarkRectsScalar(fx.data(), fy.data(), cell.data(), 0, kFlux, rules, {wide.data(), rows.data(), lo.data(), hi.data()});
      MarkRectsWasm128(fx.data(), fy.data(), cell.data(), kFlux, rules, {wideW.data(), rowsW.data(), loW.data(), hiW.data()});
      bool all = true;
      for (std::size_t k = 0; k < kFlux; ++k) all &= wide[k] == wideW[k] && rows[k] == rowsW[k] && lo[k] == loW[k] && hi[k] == hiW[k];
      same(all, whole ? "a whole cell's marks, diameter" : "flux granules' marks, diameter", diameter);
    }
  }
  std::printf("WebAssembly vectors: the settled granules' kernel and the marks checked\n");
#else
  (void)passed;
  (void)failed;
  std::printf("scalar code: no vector kernels to check\n");
#endif
}

int main() {
  using namespace veltrane;
  int passed = 0, failed = 0;
  CheckConversions(passed, failed);
  CheckKernels(passed, failed);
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
