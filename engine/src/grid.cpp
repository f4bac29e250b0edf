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

namespace detail {

GridLog::GridLog()
    : entry_(static_cast<std::size_t>(MaxParticles)), entryCell_(static_cast<std::size_t>(MaxParticles)),
      codes_(static_cast<std::size_t>(MaxParticles) + 1) {}

std::size_t GridLog::Bytes() const {
  return entry_.capacity() * sizeof(int32_t) + entryCell_.capacity() * sizeof(int16_t) + codes_.capacity() * sizeof(int32_t);
}

void GridLog::Enter(int32_t n, int32_t cell, int32_t* counts) {
  if (filled_ > 0) {
    const int32_t filled = filled_;
    filled_ = 0;
    for (int32_t k = 1; k <= filled; ++k) {
      const int32_t c = codes_[static_cast<std::size_t>(k)] & kCellCodeMask;
      if (c == kNoCellCode) continue;
      entry_[static_cast<std::size_t>(entries_)] = k;
      entryCell_[static_cast<std::size_t>(entries_)] = static_cast<int16_t>(c);
      ++entries_;
    }
  }
  // The callers enter each particle at most once between clearings, so the log cannot fill; the test
  // only keeps a caller's mistake from writing past it.
  if (entries_ == MaxParticles) return;
  entry_[static_cast<std::size_t>(entries_)] = n;
  entryCell_[static_cast<std::size_t>(entries_)] = static_cast<int16_t>(cell);
  ++entries_;
  ++counts[cell];
}

}  // namespace detail

void Simulation::ClearGrid() {
  std::memset(GridCount, 0, sizeof GridCount);
  in_->grid.Clear();
}

void Simulation::AddToGrid(int32_t n) {
  const auto s = static_cast<std::size_t>(n);
  const int32_t cell = detail::CellOf(particles_.X[s], particles_.Y[s]);
  if (cell != detail::kNoCell) in_->grid.Enter(n, cell, &GridCount[0][0]);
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
  sim_.in_->grid.ForEach([&](int32_t cell, int32_t n) { f(cell / (GridSize + 1), cell % (GridSize + 1), n); });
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

uint32_t GridView::WorkersWoken() const { return sim_.in_->pool.WorkersWoken(); }

std::chrono::nanoseconds GridView::Watch() const { return sim_.in_->pool.Spin(); }

int32_t GridView::BlocksTakenBy(int32_t part) const { return sim_.in_->scheduler.Taken(part); }

ParticleTable& GridView::Particles() {
  // The next cycle takes nothing for settled, and no flux granule's heading for unchanged, that it has
  // not seen since.
  sim_.in_->settled = false;
  sim_.in_->flux.AnyTurned();
  return sim_.particles_;
}

void GridView::SetCollisions(int64_t collisions) { sim_.collisions_ = collisions; }

void GridView::KeepGeneral(bool general) { sim_.in_->keepGeneral = general; }

bool GridView::Settled() const { return sim_.in_->settled; }

double GridView::DeflectedAngle(double a, double sinA, double cosA, double f) {
  return detail::DeflectedAngle(a, sinA, cosA, f);
}

}  // namespace testing
}  // namespace veltrane
