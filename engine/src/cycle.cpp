// One simulation cycle.
//
// As written, a cycle moves every particle and enters it into the grid (ascending index), then tests
// every particle against every other particle of its own cell. Only a free granule with Hit = 0 meeting
// a flux granule closer than one diameter has any effect, and for a given free granule only the first
// such flux granule of its cell's list counts. The list holds the particles in ascending index order,
// and every flux slot lies above every free slot, so that is the lowest-indexed flux granule of the cell
// within reach.
//
// This cycle reaches the same state with far less work:
// - Motion depends on nothing but the particle itself, so the flux granules (at most 500) move first and
//   are sorted by cell; then each free granule moves and is tested at once against the flux granules of
//   its cell. Strikes therefore still happen in ascending order of the free granule, which is the order
//   that matters: a deflection changes only a flux granule's heading, which no later test of this cycle
//   reads, and the deflections of one flux granule are applied in the same sequence as written.
// - The cycle's filling of the grid is kept as each slot's cell code: the cycle enters the particles in
//   ascending order, so the codes give every cell's list in its order (see ForEachGridEntry), and the
//   counts are summed from them.
// - A free granule is compared only with the flux granules of its cell that lie within a diameter of
//   it along y (each cell's flux granules are sorted by y), and only when it lies within a diameter of
//   their bounding box; the strike goes to the lowest-indexed one within reach, the first of the list.
// - VX and VY are recomputed from the heading only when it changed (cos and sin of an unchanged
//   heading give the unchanged result). Free granules never turn, so theirs are constants.
// - The free granules move in blocks, two or four at a time in vector registers where the processor
//   has them.

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "veltrane/simd.h"

#include "grid_cell.h"

namespace veltrane {
namespace {

// The deflection factors: the flux granule that struck turns with the strike factor, its neighbours in
// the table (one index on each side) with 30 + 4k at index distance k = 1; the larger the factor, the
// smaller the turn.
constexpr double kStrikeFactor = 25.0;
constexpr double kNeighbourFactor = 30.0 + 4.0 * 1;
// Drawing, showing the count and handling events come once in this many cycles: where the count ends
// in 1 (before the cycle for drawing, after it for the rest).
constexpr int32_t kCadence = 10;
constexpr bool EndsInOne(int32_t count) { return count % kCadence == 1; }

}  // namespace

double Simulation::DeflectedAngle(double a, double sinA, double cosA, double f) {
  // f * cos a + 1 is zero only when cos a is -1/f; then the quotient is an infinity and arctan of it
  // is +-pi/2, the limit the formula tends to. No floating-point trap is enabled anywhere.
  return 2 * std::atan(f * sinA / (f * cosA + 1)) - a;
}

double Simulation::DeflectedAngle(double a, double f) { return DeflectedAngle(a, std::sin(a), std::cos(a), f); }

void Simulation::Deflect(int32_t p, double f) {
  auto& angle = Particles.Angle[static_cast<std::size_t>(p)];
  angle = DeflectedAngle(angle, f);
}

namespace {

struct Motion {
  double nearLimit;  // a coordinate below it wraps to farPlace
  double farLimit;   // a coordinate above it wraps to nearPlace
  double nearPlace;
  double farPlace;
};

struct Moved {
  double x, y;
  bool wrapped;
};

// Moves a granule by (vx, vy) with the four wrap rules in their order (each sees what the ones before
// it left; all comparisons strict).
inline Moved MoveAndWrap(double x, double y, double vx, double vy, const Motion& m) {
  x = x + vx;
  y = y + vy;
  const bool a = m.nearLimit > y;
  y = a ? m.farPlace : y;
  const bool b = m.farLimit < y;
  y = b ? m.nearPlace : y;
  const bool c = m.nearLimit > x;
  x = c ? m.farPlace : x;
  const bool d = m.farLimit < x;
  x = d ? m.nearPlace : x;
  return {x, y, static_cast<bool>(a | b | c | d)};
}

// A granule's code after its motion: its flat cell (kNoCellCode when none) plus kWrappedFlag when a wrap
// rule moved it, so that Hit is touched only for the few granules that wrapped.
constexpr int32_t kNoCellCode = Simulation::kNoCellCode;
constexpr int32_t kWrappedFlag = Simulation::kWrappedFlag;
constexpr std::size_t kBlock = 512;
// What the code of a free granule asks for (see the attention table in RunCycle).
constexpr uint8_t kClearHit = 1;
constexpr uint8_t kTestFlux = 2;

// The code of one granule after MoveAndWrap: CellAt's cell (kNoCellCode when none), plus the flag.
inline int32_t CodeOf(const Moved& moved) {
  const int32_t cell = Simulation::CellOf(moved.x, moved.y);
  return (cell < 0 ? kNoCellCode : cell) + (moved.wrapped ? kWrappedFlag : 0);
}

// Moves n granules that share one step and writes each one's code. Two or four granules go through
// each step at once where the processor allows: vector additions, comparisons (ordered and quiet, as
// C++'s), selections and truncating conversions are the same IEEE operations as the scalar ones, so
// the bits are the same. Lanes outside the world convert garbage, which the selection then replaces.
using MoveBlockFn = void (*)(double*, double*, int32_t*, std::size_t, double, double, const Motion&);

void MoveBlockScalar(double* __restrict X, double* __restrict Y, int32_t* __restrict codes, std::size_t n,
                     double vx, double vy, const Motion& m) {
  for (std::size_t t = 0; t < n; ++t) {
    const Moved moved = MoveAndWrap(X[t], Y[t], vx, vy, m);
    X[t] = moved.x;
    Y[t] = moved.y;
    codes[t] = CodeOf(moved);
  }
}

#if VELTRANE_X86_VECTORS
void MoveBlockSse2(double* __restrict X, double* __restrict Y, int32_t* __restrict codes, std::size_t n,
                   double vx, double vy, const Motion& m) {
  const __m128d stepX = _mm_set1_pd(vx);
  const __m128d stepY = _mm_set1_pd(vy);
  const __m128d nearLimit = _mm_set1_pd(m.nearLimit);
  const __m128d farLimit = _mm_set1_pd(m.farLimit);
  const __m128d nearPlace = _mm_set1_pd(m.nearPlace);
  const __m128d farPlace = _mm_set1_pd(m.farPlace);
  const __m128d zero = _mm_setzero_pd();
  const __m128d width = _mm_set1_pd(WorldWidth);
  const __m128d height = _mm_set1_pd(WorldHeight);
  const __m128d perUnitX = _mm_set1_pd(GridSize / WorldWidth);
  const __m128d perUnitY = _mm_set1_pd(GridSize / WorldHeight);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d rowsPerColumn = _mm_set1_pd(GridSize + 1);
  const __m128d noCell = _mm_set1_pd(kNoCellCode);
  const __m128d wrappedFlag = _mm_set1_pd(kWrappedFlag);
  auto select = [](__m128d mask, __m128d yes, __m128d no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
  };
  std::size_t t = 0;
  for (; t + 2 <= n; t += 2) {
    __m128d x = _mm_add_pd(_mm_loadu_pd(X + t), stepX);
    __m128d y = _mm_add_pd(_mm_loadu_pd(Y + t), stepY);
    const __m128d a = _mm_cmplt_pd(y, nearLimit);  // nearLimit > y
    y = select(a, farPlace, y);
    const __m128d b = _mm_cmpgt_pd(y, farLimit);  // farLimit < y
    y = select(b, nearPlace, y);
    const __m128d c = _mm_cmplt_pd(x, nearLimit);
    x = select(c, farPlace, x);
    const __m128d d = _mm_cmpgt_pd(x, farLimit);
    x = select(d, nearPlace, x);
    _mm_storeu_pd(X + t, x);
    _mm_storeu_pd(Y + t, y);
    const __m128d wrapped = _mm_or_pd(_mm_or_pd(a, b), _mm_or_pd(c, d));
    const __m128d inside = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(x, zero), _mm_cmple_pd(x, width)),
                                      _mm_and_pd(_mm_cmpgt_pd(y, zero), _mm_cmple_pd(y, height)));
    const __m128d tx = _mm_mul_pd(x, perUnitX);
    const __m128d ty = _mm_mul_pd(y, perUnitY);
    const __m128d fx = _mm_cvtepi32_pd(_mm_cvttpd_epi32(tx));
    const __m128d fy = _mm_cvtepi32_pd(_mm_cvttpd_epi32(ty));
    const __m128d column = _mm_add_pd(fx, _mm_and_pd(_mm_cmplt_pd(fx, tx), one));  // ceil
    const __m128d row = _mm_add_pd(fy, _mm_and_pd(_mm_cmplt_pd(fy, ty), one));
    const __m128d cell = select(inside, _mm_add_pd(_mm_mul_pd(column, rowsPerColumn), row), noCell);
    const __m128d code = _mm_add_pd(cell, _mm_and_pd(wrapped, wrappedFlag));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(codes + t), _mm_cvttpd_epi32(code));
  }
  MoveBlockScalar(X + t, Y + t, codes + t, n - t, vx, vy, m);
}

[[gnu::target("avx2")]] void MoveBlockAvx2(double* __restrict X, double* __restrict Y, int32_t* __restrict codes,
                                           std::size_t n, double vx, double vy, const Motion& m) {
  const __m256d stepX = _mm256_set1_pd(vx);
  const __m256d stepY = _mm256_set1_pd(vy);
  const __m256d nearLimit = _mm256_set1_pd(m.nearLimit);
  const __m256d farLimit = _mm256_set1_pd(m.farLimit);
  const __m256d nearPlace = _mm256_set1_pd(m.nearPlace);
  const __m256d farPlace = _mm256_set1_pd(m.farPlace);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d width = _mm256_set1_pd(WorldWidth);
  const __m256d height = _mm256_set1_pd(WorldHeight);
  const __m256d perUnitX = _mm256_set1_pd(GridSize / WorldWidth);
  const __m256d perUnitY = _mm256_set1_pd(GridSize / WorldHeight);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d rowsPerColumn = _mm256_set1_pd(GridSize + 1);
  const __m256d noCell = _mm256_set1_pd(kNoCellCode);
  const __m256d wrappedFlag = _mm256_set1_pd(kWrappedFlag);
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4) {
    __m256d x = _mm256_add_pd(_mm256_loadu_pd(X + t), stepX);
    __m256d y = _mm256_add_pd(_mm256_loadu_pd(Y + t), stepY);
    const __m256d a = _mm256_cmp_pd(y, nearLimit, _CMP_LT_OQ);  // nearLimit > y
    y = _mm256_blendv_pd(y, farPlace, a);
    const __m256d b = _mm256_cmp_pd(y, farLimit, _CMP_GT_OQ);  // farLimit < y
    y = _mm256_blendv_pd(y, nearPlace, b);
    const __m256d c = _mm256_cmp_pd(x, nearLimit, _CMP_LT_OQ);
    x = _mm256_blendv_pd(x, farPlace, c);
    const __m256d d = _mm256_cmp_pd(x, farLimit, _CMP_GT_OQ);
    x = _mm256_blendv_pd(x, nearPlace, d);
    _mm256_storeu_pd(X + t, x);
    _mm256_storeu_pd(Y + t, y);
    const __m256d wrapped = _mm256_or_pd(_mm256_or_pd(a, b), _mm256_or_pd(c, d));
    const __m256d inside =
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GT_OQ), _mm256_cmp_pd(x, width, _CMP_LE_OQ)),
                      _mm256_and_pd(_mm256_cmp_pd(y, zero, _CMP_GT_OQ), _mm256_cmp_pd(y, height, _CMP_LE_OQ)));
    const __m256d tx = _mm256_mul_pd(x, perUnitX);
    const __m256d ty = _mm256_mul_pd(y, perUnitY);
    const __m256d fx = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(tx));
    const __m256d fy = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(ty));
    const __m256d column = _mm256_add_pd(fx, _mm256_and_pd(_mm256_cmp_pd(fx, tx, _CMP_LT_OQ), one));  // ceil
    const __m256d row = _mm256_add_pd(fy, _mm256_and_pd(_mm256_cmp_pd(fy, ty, _CMP_LT_OQ), one));
    const __m256d cell = _mm256_blendv_pd(noCell, _mm256_add_pd(_mm256_mul_pd(column, rowsPerColumn), row), inside);
    const __m256d code = _mm256_add_pd(cell, _mm256_and_pd(wrapped, wrappedFlag));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + t), _mm256_cvttpd_epi32(code));
  }
  MoveBlockScalar(X + t, Y + t, codes + t, n - t, vx, vy, m);
}

MoveBlockFn ChooseMoveBlock() { return ForVectorPath<MoveBlockFn>(MoveBlockScalar, MoveBlockSse2, MoveBlockAvx2); }
#else
MoveBlockFn ChooseMoveBlock() { return MoveBlockScalar; }
#endif

const MoveBlockFn MoveBlock = ChooseMoveBlock();

}  // namespace

void Simulation::RunCycle() {
  ClearGrid();

  double* const X = Particles.X.data();
  double* const Y = Particles.Y.data();
  double* const VX = Particles.VX.data();
  double* const VY = Particles.VY.data();
  int32_t* const Hit = Particles.Hit.data();
  const double* const Angle = Particles.Angle.data();

  const double h = Diameter / 2;
  const Motion motion{h + Step, 10.0 - h - Step, 0.0 + Diameter, 10.0 - Diameter};
  const double step = Step;

  // Flux granules: move, then counting-sort by cell (stable, so ascending index within a cell).
  const auto firstFlux = static_cast<std::size_t>(FreeCount) + 1;
  const auto fluxCount = static_cast<std::size_t>(FluxCount);
  fluxCellStart_.fill(0);
  for (std::size_t k = 0; k < fluxCount; ++k) {
    const std::size_t m = firstFlux + k;
    if (std::bit_cast<uint64_t>(Angle[m]) != std::bit_cast<uint64_t>(fluxVelocityAngle_[k])) {
      VX[m] = std::cos(Angle[m]) * step;
      VY[m] = std::sin(Angle[m]) * step;
      fluxVelocityAngle_[k] = Angle[m];
    }
    const Moved moved = MoveAndWrap(X[m], Y[m], VX[m], VY[m], motion);
    X[m] = moved.x;
    Y[m] = moved.y;
    if (moved.wrapped) Hit[m] = 0;
    const int32_t cell = CellOf(X[m], Y[m]);
    fluxCell_[k] = cell;
    if (cell != kNoCell) ++fluxCellStart_[static_cast<std::size_t>(cell) + 1];
  }
  for (std::size_t c = 1; c < fluxCellStart_.size(); ++c) fluxCellStart_[c] += fluxCellStart_[c - 1];
  std::copy(fluxCellStart_.begin(), fluxCellStart_.end() - 1, fluxCellFill_.begin());
  for (std::size_t k = 0; k < fluxCount; ++k) {
    if (fluxCell_[k] == kNoCell) continue;
    const auto slot = static_cast<std::size_t>(fluxCellFill_[static_cast<std::size_t>(fluxCell_[k])]++);
    fluxByCell_[slot] = {Y[firstFlux + k], X[firstFlux + k], static_cast<int32_t>(firstFlux + k)};
  }
  const auto byY = [](const FluxEntry& a, const FluxEntry& b) { return a.y < b.y; };
  for (std::size_t c = 0; c < kCellSlots; ++c) {
    const auto begin = static_cast<std::size_t>(fluxCellStart_[c]);
    const auto end = static_cast<std::size_t>(fluxCellStart_[c + 1]);
    if (begin == end) continue;
    std::sort(fluxByCell_.begin() + static_cast<std::ptrdiff_t>(begin),
              fluxByCell_.begin() + static_cast<std::ptrdiff_t>(end), byY);
    FluxBox box{fluxByCell_[begin].x, fluxByCell_[begin].x, fluxByCell_[begin].y, fluxByCell_[end - 1].y};
    for (std::size_t s = begin + 1; s < end; ++s) {
      box.minX = std::min(box.minX, fluxByCell_[s].x);
      box.maxX = std::max(box.maxX, fluxByCell_[s].x);
    }
    fluxBox_[c] = box;
  }

  // What a free granule's code asks for beyond being counted: clearing Hit after a wrap, and a test
  // against the flux granules of its cell.
  for (std::size_t c = 0; c < kCellSlots; ++c) {
    const bool flux = fluxCellStart_[c] != fluxCellStart_[c + 1];
    attention_[c] = flux ? kTestFlux : 0;
    attention_[c + kWrappedFlag] = static_cast<uint8_t>(kClearHit | (flux ? kTestFlux : 0));
  }
  attention_[kNoCellCode] = 0;
  attention_[kNoCellCode + kWrappedFlag] = kClearHit;

  // Free granules: move a block, then count each granule and look at the few that need more. The
  // counts go to four tables, summed at the end: neighbouring granules mostly share a cell, and a
  // single table would make each increment wait for the one before.
  for (auto& counts : partialCounts_) counts.fill(0);
  int32_t* const code = cycleCodes_.data();
  const auto freeCount = static_cast<std::size_t>(FreeCount);
  const double diameter = Diameter;
  const double diameterSq = DiameterSq;
  // Every layout starts the free granules with heading 0 and nothing turns them, so their step is
  // cos(0) * Step = Step along x and sin(0) * Step = +0.0 along y, as stored in VX and VY.
  const double freeVX = std::cos(0.0) * step;
  const double freeVY = std::sin(0.0) * step;
  // Clears Hit after a wrap and tests the granule against the flux granules of its cell, as its code
  // asks.
  auto Attend = [&](std::size_t i) {
    const uint8_t need = attention_[static_cast<std::size_t>(code[i])];
    if (need == 0) return;
    if (need & kClearHit) Hit[i] = 0;
    if (!(need & kTestFlux) || Hit[i] != 0) return;
    // Only flux granules less than a diameter away along both axes can strike: with |dx| >= Diameter
    // (rounded), d2 >= DiameterSq after rounding too. The rounded differences are monotonic in the
    // other coordinate, so the box of the cell's flux granules rules out the whole cell at once, and
    // among the granules sorted by y those within reach along y form one stretch.
    const auto c = static_cast<std::size_t>(code[i] & kCellCodeMask);
    const double x = X[i];
    const double y = Y[i];
    const FluxBox& box = fluxBox_[c];
    if (box.minX - x >= diameter || x - box.maxX >= diameter || box.minY - y >= diameter || y - box.maxY >= diameter) {
      return;
    }
    const FluxEntry* const begin = fluxByCell_.data() + fluxCellStart_[c];
    const FluxEntry* const end = fluxByCell_.data() + fluxCellStart_[c + 1];
    const FluxEntry* from = std::partition_point(begin, end, [&](const FluxEntry& f) { return y - f.y >= diameter; });
    const FluxEntry* to = std::partition_point(from, end, [&](const FluxEntry& f) { return f.y - y < diameter; });
    // The strike goes to the first flux granule of the cell's list that is close enough, which is the
    // one with the lowest index.
    int32_t other = INT32_MAX;
    for (; from != to; ++from) {
      const double dx = x - from->x;
      const double dy = y - from->y;
      if (dx * dx + dy * dy < diameterSq && from->index < other) other = from->index;
    }
    if (other == INT32_MAX) return;
    ++Collisions;
    Hit[i] = -1;
    Deflect(other, kStrikeFactor);
    if (other + 1 <= TotalCount) Deflect(other + 1, kNeighbourFactor);
    if (other - 1 > FreeCount) Deflect(other - 1, kNeighbourFactor);
  };
  for (std::size_t first = 1; first <= freeCount; first += kBlock) {
    const std::size_t last = std::min(first + kBlock, freeCount + 1);
    MoveBlock(X + first, Y + first, code + first, last - first, freeVX, freeVY, motion);
    // Four at a time: each count table takes one of them, and one test finds whether any of the four
    // needs more than counting.
    std::size_t i = first;
    for (; i + 4 <= last; i += 4) {
      const auto c0 = static_cast<std::size_t>(code[i]);
      const auto c1 = static_cast<std::size_t>(code[i + 1]);
      const auto c2 = static_cast<std::size_t>(code[i + 2]);
      const auto c3 = static_cast<std::size_t>(code[i + 3]);
      ++partialCounts_[0][c0 & kCellCodeMask];  // slot kNoCellCode takes the granules in no cell
      ++partialCounts_[1][c1 & kCellCodeMask];
      ++partialCounts_[2][c2 & kCellCodeMask];
      ++partialCounts_[3][c3 & kCellCodeMask];
      if ((attention_[c0] | attention_[c1] | attention_[c2] | attention_[c3]) == 0) continue;
      for (std::size_t k = i; k < i + 4; ++k) Attend(k);
    }
    for (; i < last; ++i) {
      ++partialCounts_[0][static_cast<std::size_t>(code[i] & kCellCodeMask)];
      Attend(i);
    }
  }
  for (std::size_t k = 0; k < fluxCount; ++k) {
    const int32_t cell = fluxCell_[k] == kNoCell ? kNoCellCode : fluxCell_[k];
    code[firstFlux + k] = cell;
    ++partialCounts_[0][static_cast<std::size_t>(cell)];
  }
  cycleFilled_ = TotalCount;
  int32_t* const counts = &GridCount[0][0];
  for (std::size_t c = 0; c < kCellSlots; ++c) {
    counts[c] = partialCounts_[0][c] + partialCounts_[1][c] + partialCounts_[2][c] + partialCounts_[3][c];
  }

  if (EndsInOne(Cycles) && Hooks.Draw) Hooks.Draw();
  Cycles = Cycles == INT32_MAX ? 0 : Cycles + 1;  // the count after the largest is 0, never negative
  if (EndsInOne(Cycles) && Hooks.Pump) Hooks.Pump();
}

StartOutcome Simulation::Start(double now) {
  if (Running) return StartOutcome::AlreadyRunning;
  if (FreeCount == 0 && FluxCount == 0) {
    if (Hooks.Beep) Hooks.Beep();
    return StartOutcome::NothingToRun;
  }
  StartTime = now;
  Running = true;
  return StartOutcome::Started;
}

void Simulation::RunWhileRunning() {
  do {
    RunCycle();
  } while (Running);
}

}  // namespace veltrane
