#pragma once
// The grid's entries. A layout and AddToGrid append (particle, cell) pairs to a log; a cell's list is
// its entries in log order, which is the order entered. A cycle enters the particles 1..TotalCount in
// ascending order, so its filling is kept as each slot's cell code instead (the codes, slots 1 ..
// filled), which the cycle writes anyway; Enter turns it into the log before appending.

#include <cstdint>
#include <vector>

#include "flux_index.h"

namespace veltrane::detail {

class GridLog {
 public:
  GridLog();

  void Clear() {
    entries_ = 0;
    filled_ = 0;
  }
  // Particle n enters cell `cell` (counted in counts, the flat cell table).
  void Enter(int32_t n, int32_t cell, int32_t* counts);
  // The cycle's filling: the codes of slots 1..total are the grid.
  void FilledByCycle(int32_t total) {
    entries_ = 0;
    filled_ = total;
  }
  // Per slot: the flat cell or kNoCellCode, plus kWrappedFlag; written by every cycle.
  int32_t* Codes() { return codes_.data(); }
  const int32_t* Codes() const { return codes_.data(); }

  // f(cell, particle) for every entry, each cell's in the order entered.
  template <class F>
  void ForEach(F f) const {
    if (filled_ > 0) {
      for (std::size_t n = 1; n <= static_cast<std::size_t>(filled_); ++n) {
        const int32_t cell = codes_[n] & kCellCodeMask;
        if (cell != kNoCellCode) f(cell, static_cast<int32_t>(n));
      }
      return;
    }
    for (std::size_t e = 0; e < static_cast<std::size_t>(entries_); ++e) f(int32_t{entryCell_[e]}, entry_[e]);
  }

  std::size_t Bytes() const;

 private:
  std::vector<int32_t> entry_;
  std::vector<int16_t> entryCell_;
  int32_t entries_ = 0;
  std::vector<int32_t> codes_;
  int32_t filled_ = 0;
};

}  // namespace veltrane::detail
