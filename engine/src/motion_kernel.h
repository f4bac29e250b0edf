#pragma once
// The free granules' motion, written once for every lane type (see veltrane/lanes.h).

#include <cstddef>
#include <cstdint>

#include "veltrane/geometry.h"
#include "veltrane/lanes.h"

namespace veltrane::kernels {

// The wrap rules of one cycle: a coordinate below nearLimit goes to farPlace, one above farLimit to
// nearPlace.
struct Motion {
  double nearLimit;
  double farLimit;
  double nearPlace;
  double farPlace;
};

// Whether the rules keep every coordinate that is a number inside the world, (0, 10]: so they do when
// nearLimit > 0, farLimit <= 10 and both places lie in (0, 10], as with every validated diameter and
// step. A moved coordinate is then a place, or at least nearLimit, or at most farLimit, so a granule
// lies in a cell unless a coordinate is NaN.
inline bool KeepsInside(const Motion& m) {
  auto inWorld = [](double v) { return v > 0.0 && v <= 10.0; };
  return m.nearLimit > 0.0 && m.farLimit <= 10.0 && inWorld(m.nearPlace) && inWorld(m.farPlace) &&
         WorldWidth == 10.0 && WorldHeight == 10.0;
}

// A granule's code after its motion: its flat cell i * (GridSize + 1) + j, or kNoCellCode when it lies
// in no cell, plus kWrappedFlag when a wrap rule moved it.
inline constexpr int32_t kNoCellCode = 1023;
inline constexpr int32_t kWrappedFlag = 1024;
inline constexpr int32_t kCellCodeMask = kWrappedFlag - 1;
static_assert((GridSize + 1) * (GridSize + 1) <= kNoCellCode);

namespace {

// Moves L::kWidth granules at a time with the four wrap rules in their order (each sees what the ones
// before it left; all comparisons strict) and writes each one's code. With kKeptInside (see
// KeepsInside), the test for a position inside the world is a test for NaN.
//
// The cell is ceil(2x), ceil(2y) inside the world (lower bounds open, upper closed): 2x is exact, and
// so is its ceiling. Lanes outside the world compute garbage, which the selection then replaces.
template <class L, bool kKeptInside>
struct Mover {
  using D = typename L::D;
  explicit Mover(const Motion& m)
      : nearLimit(L::Set(m.nearLimit)), farLimit(L::Set(m.farLimit)), nearPlace(L::Set(m.nearPlace)),
        farPlace(L::Set(m.farPlace)) {}

  [[gnu::always_inline]] void Move(double* __restrict X, double* __restrict Y, int32_t* __restrict codes, D stepX,
                                   D stepY) const {
    const D zero = L::Set(0.0);
    D x = L::Add(L::Load(X), stepX);
    D y = L::Add(L::Load(Y), stepY);
    const auto a = L::Less(y, nearLimit);  // nearLimit > y
    y = L::Select(a, farPlace, y);
    const auto b = L::Greater(y, farLimit);  // farLimit < y
    y = L::Select(b, nearPlace, y);
    const auto c = L::Less(x, nearLimit);
    x = L::Select(c, farPlace, x);
    const auto d = L::Greater(x, farLimit);
    x = L::Select(d, nearPlace, x);
    L::Store(X, x);
    L::Store(Y, y);
    const auto wrapped = L::Or(L::Or(a, b), L::Or(c, d));
    const auto inside = kKeptInside ? L::And(L::Equal(x, x), L::Equal(y, y))
                                    : L::And(L::And(L::Greater(x, zero), L::LessEq(x, L::Set(WorldWidth))),
                                             L::And(L::Greater(y, zero), L::LessEq(y, L::Set(WorldHeight))));
    const D column = L::CeilPositive(L::Mul(x, L::Set(GridSize / WorldWidth)));
    const D row = L::CeilPositive(L::Mul(y, L::Set(GridSize / WorldHeight)));
    const D cell = L::Select(inside, L::Add(L::Mul(column, L::Set(GridSize + 1)), row), L::Set(kNoCellCode));
    L::StoreInt32(codes, L::Add(cell, L::Select(wrapped, L::Set(kWrappedFlag), zero)));
  }

  D nearLimit, farLimit, nearPlace, farPlace;
};

// Moves granules t = 0.. by (vx, vy), the step of every free granule. Returns how many it did: a
// multiple of the width; the caller does the rest with the scalar lanes.
template <class L, bool kKeptInside>
[[gnu::always_inline]] inline std::size_t MoveBlock(double* __restrict X, double* __restrict Y,
                                                    int32_t* __restrict codes, std::size_t n, double vx, double vy,
                                                    const Motion& m) {
  const Mover<L, kKeptInside> mover(m);
  const auto stepX = L::Set(vx);
  const auto stepY = L::Set(vy);
  std::size_t t = 0;
  for (; t + L::kWidth <= n; t += L::kWidth) mover.Move(X + t, Y + t, codes + t, stepX, stepY);
  return t;
}

// The same with each granule's own step (VX[t], VY[t]), as the flux granules move.
template <class L, bool kKeptInside>
[[gnu::always_inline]] inline std::size_t MoveEach(double* __restrict X, double* __restrict Y,
                                                   const double* __restrict VX, const double* __restrict VY,
                                                   int32_t* __restrict codes, std::size_t n, const Motion& m) {
  const Mover<L, kKeptInside> mover(m);
  std::size_t t = 0;
  for (; t + L::kWidth <= n; t += L::kWidth) mover.Move(X + t, Y + t, codes + t, L::Load(VX + t), L::Load(VY + t));
  return t;
}

}  // namespace

// The versions for AVX2, built in a file of its own; same contracts as MoveBlock and MoveEach.
std::size_t MoveBlockAvx2(double* X, double* Y, int32_t* codes, std::size_t n, double vx, double vy, const Motion& m);
std::size_t MoveBlockAvx2KeptInside(double* X, double* Y, int32_t* codes, std::size_t n, double vx, double vy,
                                    const Motion& m);
std::size_t MoveEachAvx2(double* X, double* Y, const double* VX, const double* VY, int32_t* codes, std::size_t n,
                         const Motion& m);
std::size_t MoveEachAvx2KeptInside(double* X, double* Y, const double* VX, const double* VY, int32_t* codes,
                                   std::size_t n, const Motion& m);

}  // namespace veltrane::kernels
