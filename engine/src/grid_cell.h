#pragma once
// Inline pieces of the grid that the cycle's hot loop needs (see grid.cpp for the reasoning).

#include "veltrane/simulation.h"

namespace veltrane {

static_assert(GridSize / WorldWidth == 2.0 && GridSize / WorldHeight == 2.0,
              "the computed cell relies on cells of exactly 0.5 world units");

inline int32_t Simulation::CellOf(double x, double y) {
  // The negated form also sends NaN to "no cell".
  if (!(x > 0.0 && x <= WorldWidth && y > 0.0 && y <= WorldHeight)) return kNoCell;
  const double tx = x * (GridSize / WorldWidth);  // exact
  const double ty = y * (GridSize / WorldHeight);
  auto i = static_cast<int32_t>(tx);  // floor, tx being positive
  auto j = static_cast<int32_t>(ty);
  if (i < tx) ++i;  // ceil
  if (j < ty) ++j;
  return i * (GridSize + 1) + j;
}

inline void Simulation::Enter(int32_t n, int32_t cell) {
  if (cycleFilled_ > 0) {
    const int32_t filled = cycleFilled_;
    cycleFilled_ = 0;
    for (int32_t k = 1; k <= filled; ++k) {
      const int32_t c = cycleCodes_[static_cast<std::size_t>(k)] & kCellCodeMask;
      if (c == kNoCellCode) continue;
      gridEntry_[static_cast<std::size_t>(gridEntries_)] = k;
      gridEntryCell_[static_cast<std::size_t>(gridEntries_)] = static_cast<int16_t>(c);
      ++gridEntries_;
    }
  }
  // The callers enter each particle at most once between clearings, so the log cannot fill; the test
  // only keeps a caller's mistake from writing past it.
  if (gridEntries_ == MaxParticles) return;
  gridEntry_[static_cast<std::size_t>(gridEntries_)] = n;
  gridEntryCell_[static_cast<std::size_t>(gridEntries_)] = static_cast<int16_t>(cell);
  ++gridEntries_;
  ++*CountOf(cell);
}

}  // namespace veltrane
