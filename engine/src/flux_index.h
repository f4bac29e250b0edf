#pragma once
// The flux granules of a cycle, moved and sorted by cell: each cell's flux granules by y, and a bit map
// of the squares of the world where they can strike. One thread builds it while the others move free
// granules; then every thread reads it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "motion_kernel.h"
#include "veltrane/geometry.h"
#include "veltrane/simulation.h"

namespace veltrane::detail {

using kernels::kCellCodeMask;
using kernels::kNoCellCode;
using kernels::kWrappedFlag;

// The bits of a double (std::bit_cast, which the WebAssembly toolchain lacks).
inline uint64_t BitsOf(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Flat cell numbers: i * (GridSize + 1) + j, so that they index GridCount directly.
inline constexpr int32_t kNoCell = -1;
inline constexpr int32_t kCellSlots = (GridSize + 1) * (GridSize + 1);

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

// Where flux granules can strike (see kernels::Marked): a bit for every square within a diameter of a
// flux granule of the square's cell (see FluxIndex::Mark). A cell of column i holds the x of
// ((i - 1) / 2, i / 2], so its squares along x are 32 (i - 1) to 32 i: the last one, holding only the
// cell's far edge, is also the next cell's first, and its bit stands for both; the same along y. A bit is a hint: a granule on a marked square is then tested exactly
// against the flux granules of its own cell.
using kernels::kColumnsPerCell;
using kernels::kColumnsPerUnit;
using kernels::kReachWords;
using kernels::kRowsPerCell;
using kernels::kRowsPerUnit;
using kernels::kSquareRows;
using kernels::kWidesPerRow;
using kernels::kWordsPerRow;
using kernels::Marked;
using kernels::RowOf;
using kernels::SquareOf;

// One thread's marks (see FluxIndex::Mark), and what it marked last, so that the next marks clear it.
struct MarkTable {
  MarkTable();
  std::vector<uint32_t> bits;  // kWordsPerRow words for each row of squares, row sy from word sy * kWordsPerRow
  std::vector<uint32_t> wide, rows;
  std::vector<uint64_t> lo, hi;
  std::size_t count = 0;  // granules marked last
  uint32_t most = 0;      // the most rows one of them marked
  std::size_t Bytes() const;
};

class FluxIndex {
 public:
  FluxIndex();

  // A new layout of `count` flux granules: their headings are new, and they enter in table order.
  void Layout(std::size_t count);
  // The heading of flux slot `slot` may have changed (a deflection), or, with no slot, any heading.
  void Turned(std::size_t slot) {
    const std::size_t k = slot - first_;
    if (isTurned_[k] != 0) return;
    isTurned_[k] = 1;
    turned_[turnedCount_++] = static_cast<int16_t>(k);
  }
  void AnyTurned() { anyTurned_ = true; }
  // Moves the flux granules (slots first .. first + count - 1; VX and VY recomputed where the heading
  // changed), writes their codes to codes[first ..], clears Hit where one wrapped, and takes their new
  // places and cells.
  void Move(ParticleTable& P, std::size_t first, std::size_t count, double step, const kernels::Motion& motion,
            bool keptInside, int32_t* codes);
  // Sorts them by cell, and with byY each cell's by y (which lets a crowded cell be searched by halving).
  void Index(bool byY);
  // Makes the marks of this cycle's flux granules in `table` (its last marks cleared): every square
  // where one of them can strike. Each thread that tests free granules makes its own (the work of a few
  // microseconds), so that no thread reads another's marks through the caches, line after line, every
  // cycle; the sorted granules, a few kilobytes read in order, are all they share.
  void Mark(MarkTable& table, double diameter) const;

  // The flux granule of cell c that strikes a free granule at (x, y): the one of the cell closer than
  // one diameter with the lowest index (the first of the cell's list); INT32_MAX when none is.
  int32_t Striker(std::size_t c, double x, double y, double diameter, double diameterSq) const;
  // Flux granules in cell c.
  int32_t CountIn(std::size_t c) const { return range_[c].end - range_[c].begin; }

  // Claims for writing what the next cycle's build rewrites and the other threads read, once they are
  // done with it: their copies go now, all at once, rather than one line at a time at the stores.
  void Claim() const;

  std::size_t Bytes() const;

 private:
  void Insert(std::size_t n);

  // The heading from which VX and VY of each flux slot were last computed. They are recomputed only
  // when the heading changed, which gives the same numbers as recomputing them every step; only the
  // granules turned since are looked at, unless any may have.
  std::vector<double> velocityAngle_;
  std::vector<int16_t> turned_;
  std::vector<uint8_t> isTurned_;
  std::size_t turnedCount_ = 0;
  bool anyTurned_ = true;
  // Flux granule k (slot first_ + k) lies at (x_[k], y_[k]) in flat cell cell_[k] (kNoCellCode for
  // none). order_ holds their numbers by cell (those in no cell last), each cell's by y where byY_,
  // sorted from the last cycle's order, which needs little sorting. Cell c's are order_[range_[c].begin ..
  // range_[c].end - 1]; the cells that have any are cells_.
  std::vector<double> y_, x_;
  std::vector<int16_t> order_;
  std::vector<int16_t> starts_;  // where each cell's stretch of order_ begins (while indexing)
  std::vector<int32_t> cell_;
  std::size_t first_ = 0, count_ = 0;
  bool fresh_ = true;  // a layout since the last Move
  bool byY_ = false;   // each cell's granules in order of y
  struct Range {
    int32_t begin = 0, end = 0;
  };
  std::array<Range, kNoCellCode + 1> range_{};  // [kNoCellCode]: those in no cell
  std::array<int16_t, MaxFluxCount + 1> cells_{};
  int32_t cellCount_ = 0;
};

}  // namespace veltrane::detail
