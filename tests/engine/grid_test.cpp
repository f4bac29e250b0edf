// Which cell holds a position, and the order of each cell's list.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "reference/literal_simulation.h"
#include "veltrane/grid_view.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One position and the cell expected for it; i counts along x and j along y, both from 1. A
// position outside on either axis expects 0 for both, even when the other coordinate is inside.
struct CellCase {
  const char* what;
  double x, y;
  int32_t i, j;  // 0, 0: no cell
};

const CellCase kCellCases[] = {
    {"x on the left edge", 0.0, 5.0, 0, 0},
    {"y on the bottom edge", 5.0, 0.0, 0, 0},
    {"border belongs to the lower cell", 0.5, 0.5, 1, 1},
    {"just above a border", std::nextafter(0.5, 1.0), std::nextafter(0.5, 1.0), 2, 2},
    {"right and top edges", 10.0, 10.0, 20, 20},
    {"just beyond the right edge", std::nextafter(10.0, 11.0), 5.0, 0, 0},
    {"just beyond the top edge", 5.0, std::nextafter(10.0, 11.0), 0, 0},
    {"a cell's middle", 0.25, 9.75, 1, 20},
    {"smallest positive double", std::numeric_limits<double>::denorm_min(), 1e-300, 1, 1},
    {"negative x", -0.25, 5.0, 0, 0},
    {"negative zero", -0.0, 5.0, 0, 0},
    {"negative y", 5.0, -1e-9, 0, 0},
    {"NaN x", kNaN, 5.0, 0, 0},
    {"NaN y", 5.0, kNaN, 0, 0},
    {"infinite x", kInf, 5.0, 0, 0},
    {"inner border", 3.0, 7.5, 6, 15},
};

TEST(GridMembership, FindGridCellFollowsTheOpenLowerClosedUpperRule) {
  Simulation sim;
  testing::GridView grid(sim);
  for (const auto& c : kCellCases) {
    testing::Writable(sim).X[1] = c.x;
    testing::Writable(sim).Y[1] = c.y;
    // 99 is no cell's index, so a lookup that leaves these fields untouched fails even where 0 is
    // expected.
    grid.GridCellX = grid.GridCellY = 99;
    grid.FindGridCell(1);
    EXPECT_EQ(grid.GridCellX, c.i) << c.what;
    EXPECT_EQ(grid.GridCellY, c.j) << c.what;
  }
}

TEST(GridMembership, AddToGridEntersExactlyWhereFindGridCellPoints) {
  for (const auto& c : kCellCases) {
    Simulation sim;
    testing::GridView grid(sim);
    grid.ClearGrid();
    testing::Writable(sim).X[7] = c.x;
    testing::Writable(sim).Y[7] = c.y;
    grid.AddToGrid(7);
    // Summing all 400 cells catches a granule entered in a wrong cell or in more than one, which a
    // look at the expected cell alone would miss.
    int32_t total = 0;
    for (int32_t i = 1; i <= GridSize; ++i) {
      for (int32_t j = 1; j <= GridSize; ++j) total += sim.GridCount[i][j];
    }
    if (c.i == 0) {
      EXPECT_EQ(total, 0) << c.what;
    } else {
      EXPECT_EQ(total, 1) << c.what;
      EXPECT_EQ(sim.GridCount[c.i][c.j], 1) << c.what;
      EXPECT_EQ(grid.GridList(c.i, c.j), std::vector<int32_t>{7}) << c.what;
    }
  }
}

// Every border, each side of it by one ulp, and a spread of ordinary values: the computed cell must be
// the one the 400-cell scan finds.
TEST(GridMembership, AgreesWithTheFullScanAroundEveryBorder) {
  std::vector<double> values = {kNaN, -kInf, kInf, -1.0, 0.0, -0.0, 1e-320, 10.5, 20.0};
  // k = 20 is the far edge at 10.0, and k = 21 adds a border beyond the world.
  for (int k = 0; k <= 21; ++k) {
    const double border = k * 0.5;
    double below = border;
    double above = border;
    // The first round pushes the border itself twice; the next two push the doubles one and two
    // steps away on each side.
    for (int u = 0; u < 3; ++u) {
      values.push_back(below);
      values.push_back(above);
      below = std::nextafter(below, -1.0);
      above = std::nextafter(above, 100.0);
    }
  }
  Random rng(7);
  // A draw of 0 gives -0.5 and one of 1,000,000,000 gives 10.5, so the spread overruns the world
  // at both ends.
  for (int k = 0; k < 2000; ++k) values.push_back(rng(1'000'000'000) * 1.1e-8 - 0.5);

  Simulation sim;
  testing::GridView grid(sim);
  literal::LiteralSimulation& ref = literal::Fresh();
  int inside = 0;
  for (const double x : values) {
    // The last y repeats x, which puts every border value and NaN on the y axis too.
    for (const double y : {0.0, 0.25, 5.0, 9.999999999, 10.0, std::nextafter(10.0, 11.0), x}) {
      testing::Writable(sim).X[1] = ref.Particles[1].X = x;
      testing::Writable(sim).Y[1] = ref.Particles[1].Y = y;
      grid.FindGridCell(1);
      ref.FindGridCell(1);
      ASSERT_EQ(grid.GridCellX, ref.GridCellX) << "x=" << x << " y=" << y;
      ASSERT_EQ(grid.GridCellY, ref.GridCellY) << "x=" << x << " y=" << y;
      inside += grid.GridCellX != 0;
    }
  }
  // Guards against an empty agreement in which both lookups answer 0 for nearly everything.
  EXPECT_GT(inside, 1000) << "the sweep should reach many cells";
}

TEST(GridLists, KeepTheOrderEnteredAndCountDuplicates) {
  Simulation sim;
  testing::GridView grid(sim);
  grid.ClearGrid();
  // Granule 5 is entered twice and must be listed twice; the order is unsorted, so a list sorted
  // by number would fail.
  const int32_t order[] = {5, 3, 9, 5};
  for (const int32_t n : {3, 5, 9}) {
    testing::Writable(sim).X[n] = 1.2;  // cell (3, 5)
    testing::Writable(sim).Y[n] = 2.3;
  }
  testing::Writable(sim).X[4] = 0.0;  // in no cell
  testing::Writable(sim).Y[4] = 2.3;
  for (const int32_t n : order) grid.AddToGrid(n);
  // Granule 4 lies on the open left edge, so this call must leave the count below at 4.
  grid.AddToGrid(4);
  EXPECT_EQ(sim.GridCount[3][5], 4);
  EXPECT_EQ(grid.GridList(3, 5), (std::vector<int32_t>{5, 3, 9, 5}));
  grid.FindGridCell(4);
  EXPECT_EQ(grid.GridCellX + grid.GridCellY, 0);
}

TEST(GridLists, ClearingEmptiesTheCountsButNotTheLookup) {
  Simulation sim;
  testing::GridView grid(sim);
  // 7.0 is the upper border of column 14 (14 * 0.5), and 0.75 lies in row 2 (0.5 < y <= 1.0).
  testing::Writable(sim).X[2] = 7.0;
  testing::Writable(sim).Y[2] = 0.75;
  grid.ClearGrid();
  grid.AddToGrid(2);
  ASSERT_EQ(sim.GridCount[14][2], 1);
  grid.ClearGrid();
  EXPECT_EQ(sim.GridCount[14][2], 0);
  EXPECT_TRUE(grid.GridList(14, 2).empty());
  // The lookup depends on the granule's position, not on the lists, so it still answers after the
  // clear.
  grid.FindGridCell(2);
  EXPECT_EQ(grid.GridCellX, 14);
  EXPECT_EQ(grid.GridCellY, 2);
}

}  // namespace
}  // namespace veltrane
