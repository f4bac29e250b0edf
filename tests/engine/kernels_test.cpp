// The motion kernel of every vector path, in this one process, against the wrap rules written out one
// granule at a time: every pair of a table of edge values (the thresholds and the cells' bounds and the
// doubles either side of them, the world's edges, zeros, denormals, infinities, NaN) as a position,
// with steps that land on the thresholds exactly and steps that do not.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <ostream>
#include <random>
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

namespace veltrane::kernels {
namespace {

// The settled free granules' kernel of every vector path: x moves by the two rules for x, and the
// granules that wrapped or changed column, and those on marked squares, are listed in order.
struct SettledPath {
  const char* name;
  std::size_t (*move)(SettledBlock&, std::size_t, std::size_t, double, const Motion&);  // tested
  std::size_t (*find)(SettledBlock&, std::size_t, std::size_t);
  bool runsHere;
};

template <class L>
std::size_t MoveTested(SettledBlock& b, std::size_t from, std::size_t n, double vx, const Motion& m) {
  return MoveSettled<L, true>(b, from, n, vx, m);
}
template <class L>
std::size_t FindOnly(SettledBlock& b, std::size_t from, std::size_t n) {
  return FindMarked<L>(b, from, n);
}
#if VELTRANE_X86_VECTORS
std::size_t MoveTestedAvx2(SettledBlock& b, std::size_t from, std::size_t n, double vx, const Motion& m) {
  return from == 0 ? MoveSettledAvx2Tested(b, n, vx, m) : from;
}
std::size_t FindAvx2(SettledBlock& b, std::size_t from, std::size_t n) { return from == 0 ? FindMarkedAvx2(b, n) : from; }
#endif

std::vector<SettledPath> SettledPaths() {
  std::vector<SettledPath> paths = {{"scalar", MoveTested<lanes::Scalar>, FindOnly<lanes::Scalar>, true}};
#if VELTRANE_X86_VECTORS
  paths.push_back({"sse2", MoveTested<lanes::Sse2>, FindOnly<lanes::Sse2>, true});
  paths.push_back({"avx2", MoveTestedAvx2, FindAvx2, __builtin_cpu_supports("avx2") != 0});
#endif
  return paths;
}

void PrintTo(const SettledPath& p, std::ostream* out) { *out << p.name; }

class SettledKernel : public ::testing::TestWithParam<SettledPath> {};

TEST_P(SettledKernel, MovesListsAndFindsMarkedSquaresAsWritten) {
  const SettledPath& path = GetParam();
  if (!path.runsHere) GTEST_SKIP() << "this processor has no " << path.name;
  const double inf = std::numeric_limits<double>::infinity();
  for (const double step : {0.005, 0.0005, 0.025}) {
    const Motion m{0.005 + step, 10.0 - 0.005 - step, 0.01, 10.0 - 0.01};
    // x inside the world: the thresholds, the cells' bounds and the places, and the doubles beside them.
    std::vector<double> X;
    for (const double edge : {m.nearLimit, m.farLimit, m.nearPlace, m.farPlace, 0.5 - step, 0.5, 1.0, 4.5 - step, 9.5,
                              9.5 - step, 10.0 - step, 3.0 / 64, 5.0 / 64 - step}) {
      for (const double x : {std::nextafter(edge, -inf), edge, std::nextafter(edge, inf)}) {
        if (x >= m.nearLimit && x <= m.farLimit) X.push_back(x);
      }
    }
    while (X.size() % 8 != 5) X.push_back(5.0 + 0.001 * static_cast<double>(X.size()));  // a tail for every path
    const std::size_t n = X.size();
    // Marks at random, a row of them for each granule.
    std::mt19937 random(7);
    std::vector<uint32_t> bits(kReachWords);
    for (uint32_t& word : bits) word = static_cast<uint32_t>(random()) & static_cast<uint32_t>(random());
    std::vector<uint16_t> rowWord(n + 8);
    for (std::size_t t = 0; t < n; ++t) rowWord[t] = static_cast<uint16_t>((random() % kSquareRows) * kWordsPerRow);
    for (const bool alone : {false, true}) {  // moved and tested at once, or moved then tested
      std::vector<double> x = X;
      std::vector<uint16_t> events(n), marked(n);
      SettledBlock block{x.data(), rowWord.data(), bits.data(), events.data(), 0, marked.data(), 0};
      if (alone) {
        MoveSettled<lanes::Scalar, false>(block, 0, n, step, m);
        FindMarked<lanes::Scalar>(block, path.find(block, 0, n), n);
      } else {
        MoveSettled<lanes::Scalar, true>(block, path.move(block, 0, n, step, m), n, step, m);
      }
      std::size_t event = 0, mark = 0;
      for (std::size_t t = 0; t < n; ++t) {
        double e = X[t] + step;
        bool wrapped = false;
        if (m.nearLimit > e) e = m.farPlace, wrapped = true;
        if (m.farLimit < e) e = m.nearPlace, wrapped = true;
        ASSERT_TRUE(SameDouble(x[t], e)) << path.name << ": granule " << t << " at " << X[t];
        if (wrapped || std::ceil(2 * X[t]) != std::ceil(2 * e)) {
          ASSERT_LT(event, block.eventCount) << path.name << ": granule " << t << " at " << X[t] << " not listed";
          EXPECT_EQ(events[event], static_cast<uint16_t>(t | (wrapped ? kWrappedEvent : 0))) << path.name << ", " << t;
          ++event;
        }
        const auto sx = static_cast<int32_t>(std::floor(64 * e));
        if (((bits[rowWord[t] + static_cast<std::size_t>(sx / 32)] >> (sx % 32)) & 1U) != 0) {
          ASSERT_LT(mark, block.markedCount) << path.name << ": granule " << t << " on a marked square not listed";
          EXPECT_EQ(marked[mark], t) << path.name;
          ++mark;
        }
      }
      if (!alone) {
        EXPECT_EQ(event, block.eventCount) << path.name << ": more granules listed than moved";
      }
      EXPECT_EQ(mark, block.markedCount) << path.name << ": more granules listed than marked";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, SettledKernel, ::testing::ValuesIn(SettledPaths()),
                         [](const ::testing::TestParamInfo<SettledPath>& p) { return std::string(p.param.name); });

// A flux granule's marks: every free granule of its cell that it strikes (closer than a diameter, the
// cycle's test) stands on a marked square; the marks stay within the cell; and the AVX2 marks are those
// made one at a time.
TEST(MarkRects, EveryStruckGranuleStandsOnAMarkedSquareOfItsCell) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const double diameter : {0.005, 0.01, 0.0333, 0.05}) {
    const double reach = diameter + 1e-9;
    const MarkRules rules{reach * kColumnsPerUnit, reach * kRowsPerUnit, false};
    constexpr std::size_t kFlux = 203;
    std::vector<double> fx(kFlux), fy(kFlux);
    std::vector<int32_t> cell(kFlux);
    for (std::size_t k = 0; k < kFlux; ++k) {
      const int32_t i = 1 + static_cast<int32_t>(random() % GridSize), j = 1 + static_cast<int32_t>(random() % GridSize);
      // Near the cell's edges as often as not.
      auto within = [&](int32_t c) {
        const double low = (c - 1) * 0.5, high = c * 0.5;
        const double u = unit(random);
        const double v = u < 0.25 ? low + diameter * unit(random) : u < 0.5 ? high - diameter * unit(random) : low + 0.5 * unit(random);
        return std::clamp(v == low ? std::nextafter(low, 10.0) : v, std::nextafter(low, 10.0), high);
      };
      fx[k] = within(i);
      fy[k] = within(j);
      cell[k] = k % 17 == 0 ? kNoCellCode : i * (GridSize + 1) + j;
    }
    std::vector<uint32_t> wide(kFlux), rows(kFlux), wideAvx(kFlux), rowsAvx(kFlux);
    std::vector<uint64_t> lo(kFlux), hi(kFlux), loAvx(kFlux), hiAvx(kFlux);
    MarkRectsScalar(fx.data(), fy.data(), cell.data(), 0, kFlux, rules, {wide.data(), rows.data(), lo.data(), hi.data()});
#if VELTRANE_X86_VECTORS
    if (__builtin_cpu_supports("avx2")) {
      MarkRectsAvx2(fx.data(), fy.data(), cell.data(), kFlux, rules, {wideAvx.data(), rowsAvx.data(), loAvx.data(), hiAvx.data()});
      for (std::size_t k = 0; k < kFlux; ++k) {
        ASSERT_TRUE(wide[k] == wideAvx[k] && rows[k] == rowsAvx[k] && lo[k] == loAvx[k] && hi[k] == hiAvx[k])
            << "granule " << k << ": the AVX2 marks differ";
      }
    }
#endif
    for (std::size_t k = 0; k < kFlux; ++k) {
      if (cell[k] == kNoCellCode) {
        EXPECT_EQ(rows[k], 0U);
        continue;
      }
      const int32_t i = cell[k] / (GridSize + 1), j = cell[k] % (GridSize + 1);
      // The marked squares, as (column, row) pairs: bits of `lo` from column 64 (wide % 11) and of `hi` after.
      auto marked = [&](int32_t u, int32_t v) {
        const int32_t firstRow = static_cast<int32_t>(wide[k]) / kWidesPerRow;
        const int32_t firstColumn = 64 * (static_cast<int32_t>(wide[k]) % kWidesPerRow);
        if (v < firstRow || v >= firstRow + static_cast<int32_t>(rows[k])) return false;
        const int32_t bit = u - firstColumn;
        return bit >= 0 && bit < 128 && (((bit < 64 ? lo[k] >> bit : hi[k] >> (bit - 64)) & 1U) != 0);
      };
      for (int trial = 0; trial < 400; ++trial) {
        // A free granule of the same cell within about a diameter of it.
        const double x = fx[k] + diameter * (2 * unit(random) - 1), y = fy[k] + diameter * (2 * unit(random) - 1);
        if (!(x > (i - 1) * 0.5 && x <= i * 0.5 && y > (j - 1) * 0.5 && y <= j * 0.5)) continue;
        const double dx = x - fx[k], dy = y - fy[k];
        if (!(dx * dx + dy * dy < diameter * diameter)) continue;
        ASSERT_TRUE(marked(SquareOf(x), RowOf(y))) << "diameter " << diameter << ", flux granule at (" << fx[k] << ", "
                                                   << fy[k] << "), free granule at (" << x << ", " << y << ")";
      }
      // Nothing outside the cell's squares (its last column and row of squares hold its far edges).
      for (int32_t u = 0; u <= GridSize * kColumnsPerCell; ++u) {
        for (int32_t v = 0; v <= GridSize * kRowsPerCell; ++v) {
          const bool inCell = u >= kColumnsPerCell * (i - 1) && u <= kColumnsPerCell * i && v >= kRowsPerCell * (j - 1) &&
                              v <= kRowsPerCell * j;
          if (!inCell) {
            ASSERT_FALSE(marked(u, v)) << "a mark outside the cell at (" << u << ", " << v << ")";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace veltrane::kernels
