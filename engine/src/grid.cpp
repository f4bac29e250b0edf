// The spatial grid: 20 x 20 cells of 0.5 x 0.5 world units. Cell (i, j) holds the positions with
// (i - 1) * 0.5 < x <= i * 0.5 and (j - 1) * 0.5 < y <= j * 0.5: lower bounds open, upper bounds
// closed, so a point on a border belongs to the lower cell and a point on the world's left or bottom
// edge (x = 0 or y = 0) to none.
//
// Instead of scanning the 400 cells, the cell is computed: every bound is a multiple of 0.5, and
// 2 * x is exact, so the column is the smallest whole number i with 2x <= i, i.e. ceil(2x). That is
// the same cell the scan finds, for every double including the borders.
//
// Instead of one list per cell sized for the whole table (80 MB), entries go to one log of
// (particle, cell) pairs; a cell's list is its entries in log order, which is the order entered.

#include <algorithm>
#include <cstring>

#include "grid_cell.h"

namespace veltrane {

void Simulation::ClearGrid() {
  std::memset(GridCount, 0, sizeof GridCount);
  gridEntries_ = 0;
  cycleFilled_ = 0;
}

void Simulation::AddToGrid(int32_t n) {
  const int32_t cell = CellOf(Particles.X[static_cast<std::size_t>(n)], Particles.Y[static_cast<std::size_t>(n)]);
  if (cell != kNoCell) Enter(n, cell);
}

void Simulation::FindGridCell(int32_t n) {
  const int32_t cell = CellOf(Particles.X[static_cast<std::size_t>(n)], Particles.Y[static_cast<std::size_t>(n)]);
  GridCellX = cell == kNoCell ? 0 : cell / (GridSize + 1);
  GridCellY = cell == kNoCell ? 0 : cell % (GridSize + 1);
}

std::vector<int32_t> Simulation::GridList(int32_t i, int32_t j) const {
  std::vector<int32_t> list;
  ForEachGridEntry([&](int32_t ci, int32_t cj, int32_t n) {
    if (ci == i && cj == j) list.push_back(n);
  });
  return list;
}

}  // namespace veltrane
