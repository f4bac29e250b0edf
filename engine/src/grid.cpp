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

#include "veltrane/simulation.h"

namespace veltrane {

static_assert(GridSize / WorldWidth == 2.0 && GridSize / WorldHeight == 2.0,
              "the computed cell relies on cells of exactly 0.5 world units");

int32_t Simulation::CellAt(double x, double y) {
  // The negated form also sends NaN to "no cell".
  if (!(x > 0.0 && x <= WorldWidth && y > 0.0 && y <= WorldHeight)) return kNoCell;
  const double tx = x * (GridSize / WorldWidth);
  const double ty = y * (GridSize / WorldHeight);
  auto i = static_cast<int32_t>(tx);  // floor, tx being positive
  auto j = static_cast<int32_t>(ty);
  if (i < tx) ++i;
  if (j < ty) ++j;
  return i * (GridSize + 1) + j;
}

void Simulation::ClearGrid() {
  std::memset(GridCount, 0, sizeof GridCount);
  gridEntries_ = 0;
}

void Simulation::Enter(int32_t n, int32_t cell) {
  // The callers enter each particle at most once between clearings, so the log cannot fill; the test
  // only keeps a caller's mistake from writing past it.
  if (gridEntries_ == MaxParticles) return;
  gridEntry_[static_cast<std::size_t>(gridEntries_)] = n;
  gridEntryCell_[static_cast<std::size_t>(gridEntries_)] = static_cast<int16_t>(cell);
  ++gridEntries_;
  ++*CountOf(cell);
}

void Simulation::AddToGrid(int32_t n) {
  const int32_t cell = CellAt(Particles.X[static_cast<std::size_t>(n)], Particles.Y[static_cast<std::size_t>(n)]);
  if (cell != kNoCell) Enter(n, cell);
}

void Simulation::FindGridCell(int32_t n) {
  const int32_t cell = CellAt(Particles.X[static_cast<std::size_t>(n)], Particles.Y[static_cast<std::size_t>(n)]);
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
