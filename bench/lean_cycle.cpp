#include "lean_cycle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "veltrane/maths.h"

namespace veltrane::bench {
namespace {

constexpr int32_t kCells = (GridSize + 1) * (GridSize + 1);
constexpr int32_t kNoCell = -1;
// Squares of 1/64 world unit: 641 along each axis (a coordinate of 10 lies in the last), 11 words of
// 64 bits to a row.
constexpr int32_t kSquares = 641;
constexpr int32_t kWords = 11;

// The cell of (x, y): column ceil(2x), row ceil(2y), for a position inside the world.
int32_t CellOf(double x, double y) {
  if (!(x > 0.0 && x <= WorldWidth && y > 0.0 && y <= WorldHeight)) return kNoCell;
  auto column = static_cast<int32_t>(2 * x);
  auto row = static_cast<int32_t>(2 * y);
  column += column < 2 * x ? 1 : 0;
  row += row < 2 * y ? 1 : 0;
  return column * (GridSize + 1) + row;
}

int32_t Square(double v) { return static_cast<int32_t>(v * 64); }

}  // namespace

LeanCycle::LeanCycle(const Simulation& laidOut)
    : free_(laidOut.FreeCount), flux_(laidOut.FluxCount), total_(laidOut.TotalCount), diameter_(laidOut.Diameter),
      diameterSq_(laidOut.DiameterSq), step_(laidOut.Step) {
  const double h = diameter_ / 2;
  nearLimit_ = h + step_;
  farLimit_ = 10.0 - h - step_;
  nearPlace_ = 0.0 + diameter_;
  farPlace_ = 10.0 - diameter_;
  const auto slots = static_cast<std::size_t>(total_) + 8;
  const ParticleTable& P = laidOut.Particles();
  x_.assign(P.X.begin(), P.X.begin() + total_ + 1);
  y_.assign(P.Y.begin(), P.Y.begin() + total_ + 1);
  angle_.assign(P.Angle.begin(), P.Angle.begin() + total_ + 1);
  vx_.assign(P.VX.begin(), P.VX.begin() + total_ + 1);
  vy_.assign(P.VY.begin(), P.VY.begin() + total_ + 1);
  hit_.assign(P.Hit.begin(), P.Hit.begin() + total_ + 1);
  column_.assign(slots, 0);
  newColumn_.assign(slots, 0);
  row_.assign(slots, 0);
  squareRow_.assign(slots, 0);
  marked_.assign(slots, 0);
  stepAngle_.assign(static_cast<std::size_t>(flux_), std::numeric_limits<double>::quiet_NaN());
  cell_.assign(static_cast<std::size_t>(flux_), kNoCell);
  cellStart_.assign(kCells + 1, 0);
  fill_.assign(kCells, 0);
  byCell_.assign(static_cast<std::size_t>(flux_), 0);
  bits_.assign(static_cast<std::size_t>(kSquares) * kWords, 0);
  markedWords_.reserve(static_cast<std::size_t>(flux_) * 64);
  count_.assign(kCells, 0);
  strikes_.reserve(static_cast<std::size_t>(free_));
}

TParticle LeanCycle::Record(int32_t i) const {
  const auto s = static_cast<std::size_t>(i);
  return {x_[s], y_[s], 0, 0, angle_[s], vx_[s], vy_[s], hit_[s], static_cast<uint8_t>(i > free_ ? 1 : 0)};
}

// The flux granules: their steps where their headings changed, their motion with the four rules, their
// cells and each cell's list (in ascending slot, as the grid's lists hold them); the free granules'
// counts are kept apart, so the counts are made afresh from both.
void LeanCycle::MoveFlux() {
  std::fill(cellStart_.begin(), cellStart_.end(), 0);
  for (int32_t k = 0; k < flux_; ++k) {
    const auto m = static_cast<std::size_t>(free_ + 1 + k);
    if (std::memcmp(&angle_[m], &stepAngle_[static_cast<std::size_t>(k)], sizeof(double)) != 0) {
      double sine = 0, cosine = 0;
      SinCos(angle_[m], &sine, &cosine);
      vx_[m] = cosine * step_;
      vy_[m] = sine * step_;
      stepAngle_[static_cast<std::size_t>(k)] = angle_[m];
    }
    double x = x_[m] + vx_[m];
    double y = y_[m] + vy_[m];
    bool wrapped = false;
    if (nearLimit_ > y) y = farPlace_, wrapped = true;
    if (farLimit_ < y) y = nearPlace_, wrapped = true;
    if (nearLimit_ > x) x = farPlace_, wrapped = true;
    if (farLimit_ < x) x = nearPlace_, wrapped = true;
    if (wrapped) hit_[m] = 0;
    x_[m] = x;
    y_[m] = y;
    const int32_t cell = CellOf(x, y);
    cell_[static_cast<std::size_t>(k)] = cell;
    if (cell != kNoCell) ++cellStart_[static_cast<std::size_t>(cell) + 1];
  }
  for (int32_t c = 0; c < kCells; ++c) cellStart_[static_cast<std::size_t>(c) + 1] += cellStart_[static_cast<std::size_t>(c)];
  std::vector<int32_t>& fill = fill_;
  std::copy(cellStart_.begin(), cellStart_.end() - 1, fill.begin());
  for (int32_t k = 0; k < flux_; ++k) {
    const int32_t cell = cell_[static_cast<std::size_t>(k)];
    if (cell != kNoCell) byCell_[static_cast<std::size_t>(fill[static_cast<std::size_t>(cell)]++)] = free_ + 1 + k;
  }
}

// The squares within a diameter (and 1e-9) of each flux granule, in its own cell: a struck free granule
// lies there, as the engine's flux index argues.
void LeanCycle::MarkSquares() {
  for (const uint32_t w : markedWords_) bits_[w] = 0;
  markedWords_.clear();
  const double reach = diameter_ + 1e-9;
  for (int32_t k = 0; k < flux_; ++k) {
    const int32_t cell = cell_[static_cast<std::size_t>(k)];
    if (cell == kNoCell) continue;
    const auto m = static_cast<std::size_t>(free_ + 1 + k);
    const int32_t column = cell / (GridSize + 1), row = cell % (GridSize + 1);
    const int32_t u0 = std::max(Square(x_[m] - reach), 32 * (column - 1));
    const int32_t u1 = std::min(Square(x_[m] + reach), 32 * column);
    const int32_t v0 = std::max(Square(y_[m] - reach), 32 * (row - 1));
    const int32_t v1 = std::min(Square(y_[m] + reach), 32 * row);
    // Bits u0..u1 (at most 33) from bit u0 % 64 of word u0 / 64, the rest in the next.
    const uint64_t ones = ~uint64_t{0} >> (63 - (u1 - u0));
    const uint64_t low = ones << (u0 % 64);
    const uint64_t high = u0 % 64 == 0 ? 0 : ones >> (64 - u0 % 64);
    for (int32_t v = v0; v <= v1; ++v) {
      const auto w = static_cast<uint32_t>(v * kWords + u0 / 64);
      bits_[w] |= low;
      markedWords_.push_back(w);
      if (high != 0) {
        bits_[w + 1] |= high;
        markedWords_.push_back(w + 1);
      }
    }
  }
}

// The first flux granule of the cell's list closer than a diameter (the lowest slot), or 0.
int32_t LeanCycle::StrikerOf(int32_t cell, double x, double y) const {
  for (int32_t n = cellStart_[static_cast<std::size_t>(cell)]; n < cellStart_[static_cast<std::size_t>(cell) + 1]; ++n) {
    const auto m = static_cast<std::size_t>(byCell_[static_cast<std::size_t>(n)]);
    const double dx = x - x_[m];
    const double dy = y - y_[m];
    if (dx * dx + dy * dy < diameterSq_) return static_cast<int32_t>(m);
  }
  return 0;
}

void LeanCycle::Strike(int32_t i, int32_t flux) {
  hit_[static_cast<std::size_t>(i)] = -1;
  strikes_.push_back({i, flux});
}

void LeanCycle::Deflect(int32_t slot, double f) {
  double& a = angle_[static_cast<std::size_t>(slot)];
  double sine = 0, cosine = 0;
  SinCos(a, &sine, &cosine);
  a = 2 * Atan(f * sine / (f * cosine + 1)) - a;
}

// As written: every free granule along both axes, the counts from scratch, and a test of every free
// granule in a cell with flux granules. Then what the next cycles keep.
void LeanCycle::FirstCycle() {
  MoveFlux();
  std::fill(count_.begin(), count_.end(), 0);
  for (int32_t i = 1; i <= free_; ++i) {
    const auto s = static_cast<std::size_t>(i);
    double x = x_[s] + vx_[s];
    double y = y_[s] + vy_[s];
    bool wrapped = false;
    if (nearLimit_ > y) y = farPlace_, wrapped = true;
    if (farLimit_ < y) y = nearPlace_, wrapped = true;
    if (nearLimit_ > x) x = farPlace_, wrapped = true;
    if (farLimit_ < x) x = nearPlace_, wrapped = true;
    if (wrapped) hit_[s] = 0;
    x_[s] = x;
    y_[s] = y;
    // The layouts keep y within the thresholds from now on, for every validated parameter.
    if (!(y >= nearLimit_ && y <= farLimit_)) throw std::logic_error("a free granule's y lies outside the thresholds");
    const int32_t cell = CellOf(x, y);
    column_[s] = static_cast<uint8_t>(cell / (GridSize + 1));
    row_[s] = static_cast<uint8_t>(cell % (GridSize + 1));
    squareRow_[s] = static_cast<uint16_t>(Square(y) * kWords);
    ++count_[static_cast<std::size_t>(cell)];
    if (hit_[s] != 0) continue;
    if (const int32_t f = StrikerOf(cell, x, y); f != 0) Strike(i, f);
  }
  MarkSquares();
}

void LeanCycle::RunCycle() {
  strikes_.clear();
  // The free granules' counts: take the flux granules' of the last cycle out.
  for (int32_t k = 0; k < flux_ && !first_; ++k) {
    if (cell_[static_cast<std::size_t>(k)] != kNoCell) --count_[static_cast<std::size_t>(cell_[static_cast<std::size_t>(k)])];
  }
  if (first_) {
    FirstCycle();
    first_ = false;
  } else {
    MoveFlux();
    MarkSquares();
    const double x0 = Cos(0.0) * step_;  // the free granules' step along x
    // The pointers apart from the object: the compiler need not load them again after every store.
    double* const __restrict X = x_.data();
    int32_t* const __restrict hit = hit_.data();
    uint8_t* const __restrict newColumn = newColumn_.data();
    const uint16_t* const __restrict squareRow = squareRow_.data();
    const uint64_t* const __restrict bits = bits_.data();
    int32_t* const __restrict markedList = marked_.data();
    const double nearLimit = nearLimit_, farLimit = farLimit_, nearPlace = nearPlace_, farPlace = farPlace_;
    std::size_t marked = 0;
    for (int32_t i = 1; i <= free_; ++i) {
      const auto s = static_cast<std::size_t>(i);
      double x = X[s] + x0;
      if (nearLimit > x) x = farPlace, hit[s] = 0;
      if (farLimit < x) x = nearPlace, hit[s] = 0;
      X[s] = x;
      auto column = static_cast<uint32_t>(2 * x);
      column += column < 2 * x ? 1U : 0U;
      newColumn[s] = static_cast<uint8_t>(column);
      const auto u = static_cast<uint32_t>(Square(x));
      markedList[marked] = i;
      marked += (bits[squareRow[s] + u / 64] >> (u % 64)) & 1U;
    }
    // The counts, from the columns that changed, eight at a time (the slots past the last free granule
    // never change).
    for (std::size_t s = 1; s <= static_cast<std::size_t>(free_); s += 8) {
      uint64_t before = 0, after = 0;
      std::memcpy(&before, &column_[s], 8);
      std::memcpy(&after, &newColumn_[s], 8);
      if (before == after) continue;
      for (std::size_t t = s; t < s + 8; ++t) {
        if (column_[t] == newColumn_[t]) continue;
        --count_[static_cast<std::size_t>(column_[t] * (GridSize + 1) + row_[t])];
        ++count_[static_cast<std::size_t>(newColumn_[t] * (GridSize + 1) + row_[t])];
      }
    }
    column_.swap(newColumn_);
    for (std::size_t k = 0; k < marked; ++k) {
      const auto s = static_cast<std::size_t>(marked_[k]);
      if (hit_[s] != 0) continue;
      const int32_t f = StrikerOf(column_[s] * (GridSize + 1) + row_[s], x_[s], y_[s]);
      if (f != 0) Strike(marked_[k], f);
    }
  }
  for (int32_t k = 0; k < flux_; ++k) {
    if (cell_[static_cast<std::size_t>(k)] != kNoCell) ++count_[static_cast<std::size_t>(cell_[static_cast<std::size_t>(k)])];
  }
  for (const Hit& s : strikes_) {
    Deflect(s.flux, 25.0);
    if (s.flux + 1 <= total_) Deflect(s.flux + 1, 34.0);
    if (s.flux - 1 > free_) Deflect(s.flux - 1, 34.0);
  }
  collisions_ += static_cast<int64_t>(strikes_.size());
}

}  // namespace veltrane::bench
