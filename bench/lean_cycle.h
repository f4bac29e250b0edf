#pragma once
// A lean cycle: the same simulation written as plainly and as fast as one loop over the granules can
// be, without the engine's vector kernels, threads or care for any state that a layout does not make.
// It is the benchmark's yardstick of what one core can do (the engine must be at least as fast on one
// thread), and the same run, bit for bit (a test holds it to the engine).
//
// It takes a laid-out simulation's table and parameters, and then runs by itself:
// - the first cycle moves every granule along both axes, as written;
// - after it, a free granule's y lies within the wrap thresholds and never moves again: only x is moved,
//   and the row of the granule's cell and of its square are kept from then on;
// - the cell counts are kept from the granules whose column changed (the old and the new columns, one
//   byte each, compared eight at a time);
// - a free granule is tested exactly only where it stands on a square (1/64 of a world unit along each
//   axis) marked within a diameter of a flux granule of its cell, found without a branch in a bit map.

#include <cstdint>
#include <vector>

#include "veltrane/simulation.h"

namespace veltrane::bench {

class LeanCycle {
 public:
  // The table and parameters of `laidOut`, which has just been laid out (no cycle run yet).
  explicit LeanCycle(const Simulation& laidOut);

  void RunCycle();

  int64_t Collisions() const { return collisions_; }
  int32_t TotalCount() const { return total_; }
  // Slot i's fields, as the engine's table holds them (1..TotalCount).
  TParticle Record(int32_t i) const;
  // Granules in cell (i, j), flat cell i * 21 + j.
  int32_t Count(int32_t i, int32_t j) const { return count_[static_cast<std::size_t>(i * (GridSize + 1) + j)]; }

 private:
  void FirstCycle();
  void MoveFlux();
  void MarkSquares();
  int32_t StrikerOf(int32_t cell, double x, double y) const;
  void Strike(int32_t i, int32_t flux);
  void Deflect(int32_t slot, double f);

  int32_t free_ = 0, flux_ = 0, total_ = 0;
  double diameter_ = 0, diameterSq_ = 0, step_ = 0;
  double nearLimit_ = 0, farLimit_ = 0, nearPlace_ = 0, farPlace_ = 0;
  int64_t collisions_ = 0;
  bool first_ = true;

  // Every slot, 1-based as in the engine.
  std::vector<double> x_, y_, angle_, vx_, vy_;
  std::vector<int32_t> hit_;
  // Free granules: the column of each one's cell (old and new), the row of its cell, the first word of
  // its row of squares.
  std::vector<uint8_t> column_, newColumn_, row_;
  std::vector<uint16_t> squareRow_;
  std::vector<int32_t> marked_;  // this cycle's granules on marked squares
  // Flux granules: the heading their step was worked out from, their cells, and each cell's list in
  // ascending slot (cellStart_ into byCell_).
  std::vector<double> stepAngle_;
  std::vector<int32_t> cell_, cellStart_, fill_, byCell_;
  // The marks: 641 rows of 11 words of 64 bits, and the words marked in the last cycle.
  std::vector<uint64_t> bits_;
  std::vector<uint32_t> markedWords_;
  std::vector<int32_t> count_;  // per flat cell, free and flux granules
  struct Hit {
    int32_t free, flux;
  };
  std::vector<Hit> strikes_;
};

}  // namespace veltrane::bench
