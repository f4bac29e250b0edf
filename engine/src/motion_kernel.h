#pragma once
// The free granules' motion, written once for every lane type (see veltrane/lanes.h).

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <type_traits>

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

// Where flux granules can strike, as the free granules look it up: the world cut into squares of 1/64
// along each axis (32 to a cell's side), numbered floor(64 x) and floor(64 y) from 0 to 640 (a
// coordinate of 10 lies in the last), and a bit map of them,
// kWordsPerRow words of 32 bits for each row of squares (see FluxIndex::Mark). The marks are made 64 bits
// at a time (kWordsPerRow is even), and read 32 at a time: bit b of a row lies in its 32-bit word b / 32.
inline constexpr int32_t kColumnsPerCell = 32;
inline constexpr int32_t kRowsPerCell = 32;
inline constexpr int32_t kSquareRows = GridSize * kRowsPerCell + 1;
inline constexpr int32_t kWidesPerRow = (GridSize * kColumnsPerCell + 1 + 63) / 64;
inline constexpr int32_t kWordsPerRow = 2 * kWidesPerRow;
inline constexpr int32_t kReachWords = kSquareRows * kWordsPerRow;
static_assert(kReachWords < 65536, "a row's first word is kept in 16 bits");

// The square numbers of a coordinate v >= 0 along x and along y: the product is exact (a power of two),
// so the truncation is its floor; a negative v gives 0 or less.
inline constexpr double kColumnsPerUnit = 2 * kColumnsPerCell;
inline constexpr double kRowsPerUnit = 2 * kRowsPerCell;
inline int32_t SquareOf(double x) { return static_cast<int32_t>(x * kColumnsPerUnit); }
inline int32_t RowOf(double y) { return static_cast<int32_t>(y * kRowsPerUnit); }

// Whether square sx of the row that begins at word rowWord is marked in `bits`.
inline bool Marked(const uint32_t* bits, std::size_t rowWord, int32_t sx) {
  return ((bits[rowWord + static_cast<std::size_t>(sx >> 5)] >> (sx & 31)) & 1U) != 0;
}

// Where flux granules mark the squares they can strike (see FluxIndex::Mark): granule n (at x[n], y[n],
// in flat cell cell[n], kNoCellCode for none) marks bits lo[n] of 64-bit word wide[n] and hi[n] of the
// next, in rows[n] rows of squares from there (0 for a granule in no cell). The bits are those of the
// squares of 64 x - reachX to 64 x + reachX clipped to the cell, and the rows likewise of 32 y - reachY
// to 32 y + reachY (see Marks); with whole, the whole cell. (A cell's squares along x span at most two
// 64-bit words, and lie in one unless they reach its far edge.)
struct MarkRules {
  double reachX, reachY;
  bool whole;
};
struct Marks {
  uint32_t* wide;
  uint32_t* rows;
  uint64_t* lo;
  uint64_t* hi;
};

// The marks of granules from .. n-1, one at a time.
inline void MarkRectsScalar(const double* x, const double* y, const int32_t* cell, std::size_t from, std::size_t n,
                            const MarkRules& r, const Marks& out) {
  for (std::size_t k = from; k < n; ++k) {
    const int32_t c = cell[k];
    if (c == kNoCellCode) {
      out.wide[k] = out.rows[k] = 0;
      out.lo[k] = out.hi[k] = 0;
      continue;
    }
    const int32_t column = c / (GridSize + 1), row = c % (GridSize + 1);
    int32_t u0 = kColumnsPerCell * (column - 1), u1 = kColumnsPerCell * column;
    int32_t v0 = kRowsPerCell * (row - 1), v1 = kRowsPerCell * row;
    if (!r.whole) {
      // The granule lies in the cell, so these stay far inside int32.
      const double u = x[k] * kColumnsPerUnit, v = y[k] * kRowsPerUnit;
      u0 = std::max(static_cast<int32_t>(u - r.reachX), u0);
      u1 = std::min(static_cast<int32_t>(u + r.reachX), u1);
      v0 = std::max(static_cast<int32_t>(v - r.reachY), v0);
      v1 = std::min(static_cast<int32_t>(v + r.reachY), v1);
    }
    // Bits u0..u1 (at most 33) from bit u0 % 64 of wide word u0 / 64, the rest in the next.
    const uint64_t bits = ~uint64_t{0} >> (63 - (u1 - u0));
    const int32_t shift = u0 & 63;
    out.wide[k] = static_cast<uint32_t>(v0 * kWidesPerRow + (u0 >> 6));
    out.rows[k] = static_cast<uint32_t>(v1 - v0 + 1);
    out.lo[k] = bits << shift;
    out.hi[k] = shift == 0 ? 0 : bits >> (64 - shift);
  }
}

// The version for AVX2, four granules at a time (the rest one at a time); the same marks.
void MarkRectsAvx2(const double* x, const double* y, const int32_t* cell, std::size_t n, const MarkRules& r,
                   const Marks& out);

#if VELTRANE_WASM_VECTORS
// The version for WebAssembly's vectors: the squares and rows of two granules at a time (WebAssembly's
// conversion checks no range; these lie far inside int32), their bits shifted one at a time (it has no
// shift by lane); the same marks.
inline void MarkRectsWasm128(const double* x, const double* y, const int32_t* cell, std::size_t n, const MarkRules& r,
                             const Marks& out) {
  std::size_t k = 0;
  if (!r.whole) {
    const v128_t columnsPerUnit = wasm_f64x2_splat(kColumnsPerUnit), rowsPerUnit = wasm_f64x2_splat(kRowsPerUnit);
    const v128_t reachX = wasm_f64x2_splat(r.reachX), reachY = wasm_f64x2_splat(r.reachY);
    const v128_t one = wasm_i32x4_splat(1);
    for (; k + 2 <= n; k += 2) {
      const v128_t c = wasm_v128_load64_zero(cell + k);
      // c / 21 for every c up to 1023, by a multiplication.
      const v128_t column = wasm_u32x4_shr(wasm_i32x4_mul(c, wasm_i32x4_splat(3121)), 16);
      const v128_t row = wasm_i32x4_sub(c, wasm_i32x4_mul(column, wasm_i32x4_splat(GridSize + 1)));
      const v128_t u = wasm_f64x2_mul(wasm_v128_load(x + k), columnsPerUnit);
      const v128_t v = wasm_f64x2_mul(wasm_v128_load(y + k), rowsPerUnit);
      const v128_t columns = wasm_i32x4_splat(kColumnsPerCell), rowsPerCell = wasm_i32x4_splat(kRowsPerCell);
      const v128_t u0 = wasm_i32x4_max(wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_sub(u, reachX)),
                                       wasm_i32x4_mul(wasm_i32x4_sub(column, one), columns));
      const v128_t u1 = wasm_i32x4_min(wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(u, reachX)), wasm_i32x4_mul(column, columns));
      const v128_t v0 = wasm_i32x4_max(wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_sub(v, reachY)),
                                       wasm_i32x4_mul(wasm_i32x4_sub(row, one), rowsPerCell));
      const v128_t v1 = wasm_i32x4_min(wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(v, reachY)), wasm_i32x4_mul(row, rowsPerCell));
      const v128_t inCell = wasm_v128_not(wasm_i32x4_eq(c, wasm_i32x4_splat(kNoCellCode)));
      const v128_t wide = wasm_i32x4_add(wasm_i32x4_mul(v0, wasm_i32x4_splat(kWidesPerRow)), wasm_i32x4_shr(u0, 6));
      const v128_t rows = wasm_i32x4_add(wasm_i32x4_sub(v1, v0), one);
      wasm_v128_store64_lane(out.wide + k, wasm_v128_and(wide, inCell), 0);
      wasm_v128_store64_lane(out.rows + k, wasm_v128_and(rows, inCell), 0);
      const v128_t span = wasm_i32x4_sub(u1, u0);
      auto lane = [&](auto t, std::size_t at) {
        if (wasm_i32x4_extract_lane(inCell, t) == 0) {
          out.lo[at] = out.hi[at] = 0;
          return;
        }
        const uint64_t bits = ~uint64_t{0} >> (63 - wasm_i32x4_extract_lane(span, t));
        const int32_t shift = wasm_i32x4_extract_lane(u0, t) & 63;
        out.lo[at] = bits << shift;
        out.hi[at] = shift == 0 ? 0 : bits >> (64 - shift);
      };
      lane(std::integral_constant<int, 0>{}, k);
      lane(std::integral_constant<int, 1>{}, k + 1);
    }
  }
  MarkRectsScalar(x, y, cell, k, n, r, out);
}
#endif

// What a settled free granule's motion reports: its number t in the block, with kWrappedEvent added
// when a wrap rule moved it.
inline constexpr uint16_t kWrappedEvent = 0x8000;

// One block of settled free granules, as MoveSettled and FindMarked take it: their x (inside the
// world), the first word of each one's row of marks, the marks (none: not ready yet), and the lists
// they fill, each in ascending order of t: the granules that wrapped or now lie in another column of
// cells (events), and those that stand on a marked square (marked).
struct SettledBlock {
  double* X;
  const uint16_t* rowWord;
  const uint32_t* bits;
  uint16_t* events;
  std::size_t eventCount;
  uint16_t* marked;
  std::size_t markedCount;
};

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

// A bit for each lane of x (lanes 0 .. width - 1) and of x2 (the next width lanes) whose square is marked,
// in the rows of rowWord[0 ..].
template <class L>
[[gnu::always_inline]] inline int MarkedLanes(typename L::D x, typename L::D x2, const uint16_t* rowWord,
                                              const uint32_t* bits) {
#if VELTRANE_X86_VECTORS && defined(__AVX2__)
  if constexpr (std::is_same_v<L, lanes::Avx2>) {
    // The eight look-ups at once.
    const __m256d perUnit = _mm256_set1_pd(kColumnsPerUnit);
    const __m256i sx = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_mul_pd(x2, perUnit)),
                                        _mm256_cvttpd_epi32(_mm256_mul_pd(x, perUnit)));
    const __m256i row = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rowWord)));
    const __m256i words =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(bits), _mm256_add_epi32(row, _mm256_srli_epi32(sx, 5)), 4);
    const __m256i bit = _mm256_srlv_epi32(words, _mm256_and_si256(sx, _mm256_set1_epi32(31)));
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(bit, 31)));
  }
#endif
#if VELTRANE_WASM_VECTORS
  if constexpr (std::is_same_v<L, lanes::Wasm128>) {
    // The four squares and words at once (x lies inside the world, so the saturating conversion is
    // SquareOf's truncation); WebAssembly has no gather, so the words are read one at a time.
    const v128_t perUnit = wasm_f64x2_splat(kColumnsPerUnit);
    const v128_t sx = wasm_i32x4_shuffle(wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_mul(x, perUnit)),
                                         wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_mul(x2, perUnit)), 0, 1, 4, 5);
    const v128_t word = wasm_i32x4_add(wasm_u32x4_load16x4(rowWord), wasm_u32x4_shr(sx, 5));
    const v128_t bit = wasm_v128_and(sx, wasm_i32x4_splat(31));
    auto lane = [&](auto k) {
      return (bits[static_cast<uint32_t>(wasm_i32x4_extract_lane(word, k))] >> wasm_i32x4_extract_lane(bit, k)) & 1U;
    };
    return static_cast<int>(lane(std::integral_constant<int, 0>{}) | (lane(std::integral_constant<int, 1>{}) << 1) |
                            (lane(std::integral_constant<int, 2>{}) << 2) | (lane(std::integral_constant<int, 3>{}) << 3));
  }
#endif
  double v[2 * L::kWidth];
  L::Store(v, x);
  L::Store(v + L::kWidth, x2);
  int mask = 0;
  for (std::size_t lane = 0; lane < 2 * L::kWidth; ++lane) {
    mask |= (Marked(bits, rowWord[lane], SquareOf(v[lane])) ? 1 : 0) << lane;
  }
  return mask;
}

// The same for the lanes of x alone.
template <class L>
[[gnu::always_inline]] inline int MarkedLanes(typename L::D x, const uint16_t* rowWord, const uint32_t* bits) {
  double v[L::kWidth];
  L::Store(v, x);
  int mask = 0;
  for (std::size_t lane = 0; lane < L::kWidth; ++lane) {
    mask |= (Marked(bits, rowWord[lane], SquareOf(v[lane])) ? 1 : 0) << lane;
  }
  return mask;
}

// Appends t + lane for every lane set in mask, with kWrappedEvent where `flagged` has it too.
[[gnu::always_inline]] inline void Append(uint16_t* list, std::size_t& count, std::size_t t, int mask, int flagged = 0) {
  while (mask != 0) {
    const int lane = __builtin_ctz(static_cast<unsigned>(mask));
    mask &= mask - 1;
    list[count++] = static_cast<uint16_t>((t + static_cast<std::size_t>(lane)) | (((flagged >> lane) & 1) != 0 ? kWrappedEvent : 0));
  }
}

// Moves settled free granules t = from, from + width, ... below n by vx along x with the two rules for
// x, in their order (their y no longer moves: see the cycle), and notes their events; with kTest, also
// those on marked squares. Granules go two vectors at a time, then one. Returns where it stopped: the
// caller does the rest with the scalar lanes.
template <class L, bool kTest>
[[gnu::always_inline]] inline std::size_t MoveSettled(SettledBlock& b, std::size_t from, std::size_t n, double vx,
                                                      const Motion& m) {
  using D = typename L::D;
  constexpr std::size_t W = L::kWidth;
  const D nearLimit = L::Set(m.nearLimit), farLimit = L::Set(m.farLimit);
  const D nearPlace = L::Set(m.nearPlace), farPlace = L::Set(m.farPlace);
  const D step = L::Set(vx);
  const D perColumn = L::Set(GridSize / WorldWidth);
  constexpr int kAll = (1 << W) - 1;
  double* const __restrict X = b.X;
  const uint16_t* const __restrict rowWord = b.rowWord;
  const uint32_t* const __restrict bits = b.bits;
  uint16_t* const __restrict events = b.events;
  uint16_t* const __restrict marked = b.marked;
  std::size_t eventCount = b.eventCount, markedCount = b.markedCount;
  // Moves the width granules from t; notes their events.
  auto move = [&](std::size_t t) {
    const D before = L::Load(X + t);
    D x = L::Add(before, step);
    // A granule wraps once in its crossing of the world: where neither rule holds for x as moved, the
    // two leave it as it is, and only where one does are they applied in their order.
    const auto c = L::Less(x, nearLimit);
    int wrapped = L::Mask(L::Or(c, L::Greater(x, farLimit)));
    if (wrapped != 0) {
      x = L::Select(c, farPlace, x);
      const auto d = L::Greater(x, farLimit);
      x = L::Select(d, nearPlace, x);
      wrapped = L::Mask(L::Or(c, d));
    }
    L::Store(X + t, x);
    // The column is ceil(2x), exact.
    const auto sameColumn = L::Equal(L::CeilPositive(L::Mul(before, perColumn)), L::CeilPositive(L::Mul(x, perColumn)));
    const int moved = wrapped | (L::Mask(sameColumn) ^ kAll);
    if (moved != 0) Append(events, eventCount, t, moved, wrapped);
    return x;
  };
  std::size_t t = from;
  for (; t + 2 * W <= n; t += 2 * W) {
    const D x = move(t);
    const D x2 = move(t + W);
    if constexpr (kTest) {
      const int found = MarkedLanes<L>(x, x2, rowWord + t, bits);
      if (found != 0) Append(marked, markedCount, t, found);
    }
  }
  for (; t + W <= n; t += W) {
    const D x = move(t);
    if constexpr (kTest) {
      const int found = MarkedLanes<L>(x, rowWord + t, bits);
      if (found != 0) Append(marked, markedCount, t, found);
    }
  }
  b.eventCount = eventCount;
  b.markedCount = markedCount;
  return t;
}

// The granules t = from, from + width, ... below n (moved) that stand on marked squares.
template <class L>
[[gnu::always_inline]] inline std::size_t FindMarked(SettledBlock& b, std::size_t from, std::size_t n) {
  constexpr std::size_t W = L::kWidth;
  std::size_t t = from;
  for (; t + 2 * W <= n; t += 2 * W) {
    const int found = MarkedLanes<L>(L::Load(b.X + t), L::Load(b.X + t + W), b.rowWord + t, b.bits);
    if (found != 0) Append(b.marked, b.markedCount, t, found);
  }
  for (; t + W <= n; t += W) {
    const int found = MarkedLanes<L>(L::Load(b.X + t), b.rowWord + t, b.bits);
    if (found != 0) Append(b.marked, b.markedCount, t, found);
  }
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
std::size_t MoveSettledAvx2(SettledBlock& b, std::size_t n, double vx, const Motion& m);
std::size_t MoveSettledAvx2Tested(SettledBlock& b, std::size_t n, double vx, const Motion& m);
std::size_t FindMarkedAvx2(SettledBlock& b, std::size_t n);

}  // namespace veltrane::kernels
