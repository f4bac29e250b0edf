#pragma once
// The flux granules of a cycle, moved and sorted by cell: each cell's flux granules by y, a map of the
// squares of the cell that they can strike, and the attention table, which says what a free granule's
// cell code asks for beyond being counted (clearing Hit after a wrap, a test against the flux granules
// of its cell). One thread builds it while the others move free granules; then every thread reads it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "motion_kernel.h"
#include "veltrane/geometry.h"
#include "veltrane/simulation.h"

namespace veltrane::detail {

using kernels::kCellCodeMask;
using kernels::kNoCellCode;
using kernels::kWrappedFlag;

// Flat cell numbers: i * (GridSize + 1) + j, so that they index GridCount directly.
inline constexpr int32_t kNoCell = -1;
inline constexpr int32_t kCellSlots = (GridSize + 1) * (GridSize + 1);
inline constexpr int32_t kCodeSlots = 2 * kWrappedFlag;
// What the code of a free granule asks for beyond being counted (see the attention table).
inline constexpr uint8_t kClearHit = 1;
inline constexpr uint8_t kTestFlux = 2;

static_assert(GridSize / WorldWidth == 2.0 && GridSize / WorldHeight == 2.0,
              "the computed cell relies on cells of exactly 0.5 world units");

// The flat cell of a position, kNoCell when it lies in no cell (see grid.cpp).
inline int32_t CellOf(double x, double y) {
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

struct FluxEntry {
  double y, x;
  int32_t index;
};

// Where the flux granules of a cell can strike: the cell cut into kReachSide squares along each axis,
// row v of the map holding bit u for every square that lies within a diameter of one of them (see
// MapReach).
inline constexpr int32_t kReachSide = 32;
using ReachMap = std::array<uint32_t, kReachSide>;

// Square number of a coordinate v along one axis, counted over the whole world: floor(2 kReachSide v)
// for v >= 0 (the product is exact), towards zero below. A coordinate of cell column (or row) i, which
// lies in ((i - 1) / 2, i / 2], has a number from kReachSide (i - 1) to kReachSide i; modulo kReachSide,
// the cell's far edge shares the number of its first square, and the map marks both.
inline int32_t ReachSquare(double v) { return static_cast<int32_t>(v * (2 * kReachSide)); }

class FluxIndex {
 public:
  FluxIndex();

  // A new layout of `count` flux granules: their headings are new, and they enter in table order.
  void Layout(std::size_t count);
  // Moves the flux granules (slots first .. first + count - 1; VX and VY recomputed where the heading
  // changed), writes their codes to codes[first ..] and notes each one's cell.
  void Move(ParticleTable& P, std::size_t first, std::size_t count, double step, const kernels::Motion& motion,
            bool keptInside, int32_t* codes);
  // Sorts them by cell (entered in the last cycle's order), each cell's by y, maps each cell's reach,
  // and fills the attention table.
  void Index(const ParticleTable& P, std::size_t first, std::size_t count, double diameter);

  // What a free granule with this cell code asks for (kClearHit, kTestFlux).
  uint8_t Attention(std::size_t code) const { return attention_[code]; }
  // Whether a flux granule of cell c can strike a free granule at (x, y) at all.
  bool Reaches(std::size_t c, double x, double y) const {
    constexpr int32_t kLast = kReachSide - 1;
    const uint32_t row = reach_[c][static_cast<std::size_t>(ReachSquare(y) & kLast)];
    return ((row >> (ReachSquare(x) & kLast)) & 1U) != 0;
  }
  // The flux granule of cell c that strikes a free granule at (x, y): the first of the cell's list
  // closer than one diameter, which is the one with the lowest index; INT32_MAX when none is.
  int32_t Striker(std::size_t c, double x, double y, double diameter, double diameterSq) const;
  // The cell of flux granule k (from 0), kNoCell when none.
  int32_t CellOfFlux(std::size_t k) const { return cell_[k]; }

  // Asks for what the tests read (the attention table, the reach maps of the cells with flux granules),
  // just written by another thread, all at once rather than one line after another.
  void Fetch() const;
  // Claims for writing what the next cycle's build rewrites and the other threads read, once they are
  // done with it: their copies go now, all at once, rather than one line at a time at the stores.
  void Claim(std::size_t count) const;

  std::size_t Bytes() const;

 private:
  void MapReach(std::size_t c, double diameter);
  const int16_t* Cells() const { return cellLists_[static_cast<std::size_t>(nowList_)].data(); }

  // The heading from which VX and VY of each flux slot were last computed. They are recomputed only
  // when the heading changed, which gives the same numbers as recomputing them every step.
  std::vector<double> velocityAngle_;
  // Cell c's flux granules are byCell_[cellStart_[c] .. cellStart_[c + 1]), sorted by y, and reach_[c]
  // shows where they can strike (kept only for cells with flux granules).
  std::array<int32_t, kCellSlots + 1> cellStart_{};
  std::array<int32_t, kCellSlots> cellFill_{};
  alignas(64) std::array<ReachMap, kCellSlots> reach_{};  // a map is two whole cache lines
  std::vector<int32_t> cell_;  // cell of flux k (0-based), kNoCell when none
  // The flux granules (0-based) in the order the last cycle's index held them, cell by cell and by y
  // (those in no cell last); entered in this order, each cell's granules come nearly sorted.
  std::vector<int16_t> order_;
  std::vector<FluxEntry> byCell_;
  // The cells that have flux granules in this cycle (cellLists_[nowList_]), and those that had them in
  // the last (the other list): the two trade places every cycle.
  std::array<std::array<int16_t, kCellSlots>, 2> cellLists_{};
  int32_t nowList_ = 0;
  int32_t cellCount_ = 0;
  int32_t cellCountBefore_ = 0;
  // What a free granule's code asks for beyond being counted: at first, as for cells without flux
  // granules (a wrapped granule's Hit is cleared wherever it lands).
  std::array<uint8_t, kCodeSlots> attention_{};
};

}  // namespace veltrane::detail
