// The motion kernel of every vector path, in this one process, against the wrap rules written out one
// granule at a time: every pair of a table of edge values (the thresholds and the cells' bounds and the
// doubles either side of them, the world's edges, zeros, denormals, infinities, NaN) as a position,
// with steps that land on the thresholds exactly and steps that do not.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "motion_kernel.h"
#include "veltrane/simd.h"

namespace veltrane::kernels {
namespace {

using Block = std::size_t (*)(double*, double*, int32_t*, std::size_t, double, double, const Motion&);
using Each = std::size_t (*)(double*, double*, const double*, const double*, int32_t*, std::size_t, const Motion&);

struct Path {
  const char* name;
  std::size_t width;
  Block block, blockKeptInside;
  Each each, eachKeptInside;
  bool runsHere;
};

std::vector<Path> Paths() {
  std::vector<Path> paths = {{"scalar", 1, MoveBlock<lanes::Scalar, false>, MoveBlock<lanes::Scalar, true>,
                              MoveEach<lanes::Scalar, false>, MoveEach<lanes::Scalar, true>, true}};
#if VELTRANE_X86_VECTORS
  paths.push_back({"sse2", 2, MoveBlock<lanes::Sse2, false>, MoveBlock<lanes::Sse2, true>, MoveEach<lanes::Sse2, false>,
                   MoveEach<lanes::Sse2, true>, true});
  paths.push_back({"avx2", 4, MoveBlockAvx2, MoveBlockAvx2KeptInside, MoveEachAvx2, MoveEachAvx2KeptInside,
                   __builtin_cpu_supports("avx2") != 0});
#endif
  return paths;
}

struct Moved {
  double x, y;
  int32_t code;
};

// The rules in their order, each on what the one before left; the cell from the position after them.
Moved Expected(double x, double y, double vx, double vy, const Motion& m) {
  x = x + vx;
  y = y + vy;
  bool wrapped = false;
  if (m.nearLimit > y) y = m.farPlace, wrapped = true;
  if (m.farLimit < y) y = m.nearPlace, wrapped = true;
  if (m.nearLimit > x) x = m.farPlace, wrapped = true;
  if (m.farLimit < x) x = m.nearPlace, wrapped = true;
  // The cell whose bounds, (i - 1) w / 20 < x <= i w / 20 and the same along y, hold the position.
  int32_t code = kNoCellCode;
  for (int32_t i = 1; i <= GridSize; ++i) {
    for (int32_t j = 1; j <= GridSize; ++j) {
      if ((i - 1) * WorldWidth / GridSize < x && x <= i * WorldWidth / GridSize &&
          (j - 1) * WorldHeight / GridSize < y && y <= j * WorldHeight / GridSize) {
        code = i * (GridSize + 1) + j;
      }
    }
  }
  return {x, y, code + (wrapped ? kWrappedFlag : 0)};
}

// The rules of diameter 0.01 and step 0.001, which keep every granule inside the world, and rules that
// let a granule stay outside it.
constexpr Motion kKeepsInside{0.005 + 0.001, 10.0 - 0.005 - 0.001, 0.0 + 0.01, 10.0 - 0.01};
constexpr Motion kLetsOut{-1.0, 11.0, -0.5, 10.5};

std::vector<double> EdgeValues(const Motion& m) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {0.0,   -0.0,   1e-310, -1e-310, 0.25,  5.0,    9.75,  -0.5, 10.5,
                           1e300, -1e300, inf,    -inf,    std::numeric_limits<double>::quiet_NaN()};
  for (const double edge : {m.nearLimit, m.farLimit, m.nearPlace, m.farPlace, 0.5, 1.0, 9.5, 10.0}) {
    v.push_back(std::nextafter(edge, -inf));
    v.push_back(edge);
    v.push_back(std::nextafter(edge, inf));
  }
  return v;
}

bool SameDouble(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (a != a && b != b); }

// Every pair of edge values as (x, y), moved by the kernel and finished by the scalar lanes, as the
// cycle does; the count the kernel did must be a whole number of its widths.
void Check(const Path& path, bool keptInside, bool each, const Motion& m, double vx, double vy) {
  const std::vector<double> values = EdgeValues(m);
  std::vector<double> X, Y, VX, VY;
  for (const double x : values) {
    for (const double y : values) {
      X.push_back(x);
      Y.push_back(y);
      // Each granule its own step: the step given, its opposite, and none, in turn.
      const double k = static_cast<double>(static_cast<int>(X.size() % 3)) - 1.0;
      VX.push_back(each ? vx * k : vx);
      VY.push_back(each ? vy * k : vy);
    }
  }
  const std::size_t n = X.size();
  std::vector<double> startX = X, startY = Y;
  std::vector<int32_t> codes(n, -7);
  std::size_t done = 0;
  if (each) {
    done = (keptInside ? path.eachKeptInside : path.each)(X.data(), Y.data(), VX.data(), VY.data(), codes.data(), n, m);
  } else {
    done = (keptInside ? path.blockKeptInside : path.block)(X.data(), Y.data(), codes.data(), n, vx, vy, m);
  }
  ASSERT_EQ(done, n - n % path.width);
  if (keptInside) {
    MoveEach<lanes::Scalar, true>(X.data() + done, Y.data() + done, VX.data() + done, VY.data() + done,
                                  codes.data() + done, n - done, m);
  } else {
    MoveEach<lanes::Scalar, false>(X.data() + done, Y.data() + done, VX.data() + done, VY.data() + done,
                                   codes.data() + done, n - done, m);
  }
  int failures = 0;
  for (std::size_t t = 0; t < n && failures < 5; ++t) {
    const Moved e = Expected(startX[t], startY[t], VX[t], VY[t], m);
    if (SameDouble(X[t], e.x) && SameDouble(Y[t], e.y) && codes[t] == e.code) continue;
    ++failures;
    ADD_FAILURE() << "granule " << t << " at (" << startX[t] << ", " << startY[t] << ") step (" << VX[t] << ", "
                  << VY[t] << "): got (" << X[t] << ", " << Y[t] << ") code " << codes[t] << ", expected (" << e.x
                  << ", " << e.y << ") code " << e.code << (t < done ? "" : " (in the scalar tail)");
  }
}

class MotionKernel : public ::testing::TestWithParam<Path> {};

TEST_P(MotionKernel, FollowsTheWrapRulesOnEveryEdgeValue) {
  const Path& path = GetParam();
  if (!path.runsHere) GTEST_SKIP() << "this processor has no " << path.name;
  const struct {
    const char* name;
    Motion motion;
    bool keptInside;
  } rules[] = {{"keeps inside, general code", kKeepsInside, false},
               {"keeps inside, NaN test only", kKeepsInside, true},
               {"lets granules out", kLetsOut, false}};
  for (const auto& r : rules) {
    for (const bool each : {false, true}) {
      for (const double step : {0.0, 0.001, -0.001, 0.005}) {
        SCOPED_TRACE(std::string(r.name) + (each ? ", a step each" : ", one step") + ", step " + std::to_string(step));
        Check(path, r.keptInside, each, r.motion, step, -step);
        Check(path, r.keptInside, each, r.motion, 0.0, step);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, MotionKernel, ::testing::ValuesIn(Paths()),
                         [](const ::testing::TestParamInfo<Path>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace veltrane::kernels
