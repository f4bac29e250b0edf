// The spatial grid: 20 x 20 cells of 0.5 x 0.5 world units. Cell (i, j) holds the positions with
// (i - 1) * 0.5 < x <= i * 0.5 and (j - 1) * 0.5 < y <= j * 0.5: lower bounds open, upper bounds
// closed, so a point on a border belongs to the lower cell and a point on the world's left or bottom
// edge (x = 0 or y = 0) to none.
//
// Instead of scanning the 400 cells, the cell is computed (CellOf): every bound is a multiple of 0.5,
// and 2 * x is exact, so the column is the smallest whole number i with 2x <= i, i.e. ceil(2x). That is
// the same cell the scan finds, for every double including the borders.
//
// Instead of one list per cell sized for the whole table (80 MB), entries go to one log of
// (particle, cell) pairs; a cell's list is its entries in log order, which is the order entered.

#include <cstring>

#include "internals.h"
#include "veltrane/grid_view.h"

namespace veltrane {

void detail::Internals::Enter(int32_t n, int32_t cell) {
  if (cycleFilled > 0) {
    const int32_t filled = cycleFilled;
    cycleFilled = 0;
    for (int32_t k = 1; k <= filled; ++k) {
      const int32_t c = cycleCodes[static_cast<std::size_t>(k)] & kCellCodeMask;
      if (c == kNoCellCode) continue;
      gridEntry[static_cast<std::size_t>(gridEntries)] = k;
      gridEntryCell[static_cast<std::size_t>(gridEntries)] = static_cast<int16_t>(c);
      ++gridEntries;
    }
  }
  // The callers enter each particle at most once between clearings, so the log cannot fill; the test
  // only keeps a caller's mistake from writing past it.
  if (gridEntries == MaxParticles) return;
  gridEntry[static_cast<std::size_t>(gridEntries)] = n;
  gridEntryCell[static_cast<std::size_t>(gridEntries)] = static_cast<int16_t>(cell);
  ++gridEntries;
  ++(&sim.GridCount[0][0])[cell];
}

void Simulation::ClearGrid() {
  std::memset(GridCount, 0, sizeof GridCount);
  in_->gridEntries = 0;
  in_->cycleFilled = 0;
}

void Simulation::AddToGrid(int32_t n) {
  const auto s = static_cast<std::size_t>(n);
  const int32_t cell = detail::CellOf(particles_.X[s], particles_.Y[s]);
  if (cell != detail::kNoCell) in_->Enter(n, cell);
}

namespace testing {

void GridView::ClearGrid() { sim_.ClearGrid(); }
void GridView::AddToGrid(int32_t n) { sim_.AddToGrid(n); }

void GridView::FindGridCell(int32_t n) {
  const auto s = static_cast<std::size_t>(n);
  const int32_t cell = detail::CellOf(sim_.particles_.X[s], sim_.particles_.Y[s]);
  GridCellX = cell == detail::kNoCell ? 0 : cell / (GridSize + 1);
  GridCellY = cell == detail::kNoCell ? 0 : cell % (GridSize + 1);
}

void GridView::ForEachGridEntry(const std::function<void(int32_t i, int32_t j, int32_t n)>& f) const {
  const detail::Internals& in = *sim_.in_;
  if (in.cycleFilled > 0) {
    for (std::size_t n = 1; n <= static_cast<std::size_t>(in.cycleFilled); ++n) {
      const int32_t cell = in.cycleCodes[n] & detail::kCellCodeMask;
      if (cell != detail::kNoCellCode) f(cell / (GridSize + 1), cell % (GridSize + 1), static_cast<int32_t>(n));
    }
    return;
  }
  for (std::size_t e = 0; e < static_cast<std::size_t>(in.gridEntries); ++e) {
    const int32_t cell = in.gridEntryCell[e];
    f(cell / (GridSize + 1), cell % (GridSize + 1), in.gridEntry[e]);
  }
}

std::vector<int32_t> GridView::GridList(int32_t i, int32_t j) const {
  std::vector<int32_t> list;
  ForEachGridEntry([&](int32_t ci, int32_t cj, int32_t n) {
    if (ci == i && cj == j) list.push_back(n);
  });
  return list;
}

void GridView::SetSmallestShare(int32_t granules) { sim_.in_->smallestShare = granules < 1 ? 1 : granules; }

void GridView::HoldPart(int32_t part) {
  sim_.in_->heldPart = part;
  sim_.in_->pool.Hold(part);
}

void GridView::LetAWorkerIndex(bool worker) { sim_.in_->workerIndexes = worker; }

uint32_t GridView::PartsRunByWorkers() const { return sim_.in_->pool.PartsRunByWorkers(); }

int32_t GridView::BlocksTakenBy(int32_t part) const {
  const auto& parts = sim_.in_->parts;
  return part >= 0 && static_cast<std::size_t>(part) < parts.size() ? parts[static_cast<std::size_t>(part)].taken : 0;
}

ParticleTable& GridView::Particles() { return sim_.particles_; }

double GridView::DeflectedAngle(double a, double sinA, double cosA, double f) {
  return detail::DeflectedAngle(a, sinA, cosA, f);
}

}  // namespace testing
}  // namespace veltrane
