/*
 * Keeps the path of one granule in a ring of positions, draws it on the field's pixels, and finds
 * the granule nearest to a point. Follow stores the starting position, AfterCycle adds one
 * position a cycle, and MarkDrawn notes how far the last drawing got; DrawPixels shows the path
 * only up to that mark. The count of positions added since Follow, taken modulo the ring's size,
 * gives every place in the ring. Assign rebuilds the same state from points that CopyPoints wrote
 * out.
 */
#include "render/follow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "render/field_pixels.h"

namespace veltrane {
namespace {

// One more than the cycles: 3,000 steps join 3,001 positions.
constexpr auto kRing = static_cast<std::size_t>(Trail::kCycles) + 1;

// A line of `width` pixels from one picture pixel to the next (columns and rows from the bottom, as
// PixelColumn and PixelRow give them), Bresenham's steps, each a square of that side.
void Line(const PixelTarget& out, int64_t c0, int64_t r0, int64_t c1, int64_t r1, int width, uint32_t colour) {
  const int64_t dc = std::abs(c1 - c0), dr = -std::abs(r1 - r0);
  const int64_t sc = c0 < c1 ? 1 : -1, sr = r0 < r1 ? 1 : -1;
  // dr is negative, so the error holds both distances at once. From (0, 0) to (3, 1) it starts at
  // 3 - 1 = 2, and the squares fall on (0, 0), (1, 0), (2, 1) and (3, 1).
  int64_t error = dc + dr;
  for (;;) {
    DrawSquare(out, c0, FieldHeightPx - 1 - r0, width, colour);
    if (c0 == c1 && r0 == r1) break;
    const int64_t twice = 2 * error;
    if (twice >= dr) {
      error += dr;
      c0 += sc;
    }
    if (twice <= dc) {
      error += dc;
      r0 += sr;
    }
  }
}

// A square frame of `side` pixels, its line `width` thick, centred on (column, row from the top).
void Frame(const PixelTarget& out, int64_t column, int64_t row, int side, int width, uint32_t colour) {
  const int64_t half = side / 2;
  for (int64_t r = row - half; r <= row + half; ++r) {
    if (r < 0 || r >= out.height) continue;
    // With side 25 and width 3, half is 12: the full rows are row - 12 to row - 10 and row + 10 to
    // row + 12. Rows between them get only the columns at both ends.
    const bool edgeRow = r < row - half + width || r > row + half - width;
    uint32_t* line = out.bits + r * out.stride;
    for (int64_t c = std::max<int64_t>(column - half, 0); c <= std::min<int64_t>(column + half, out.width - 1); ++c) {
      if (edgeRow || c < column - half + width || c > column + half - width) line[c] = colour;
    }
  }
}

}  // namespace

Trail::Trail() : x_(kRing), y_(kRing) {}

void Trail::Follow(const Simulation& sim, int32_t slot) {
  // A slot outside the table means following none, so the indexing in AfterCycle needs no check of
  // its own.
  slot_ = slot >= 1 && slot <= sim.TotalCount ? slot : 0;
  added_ = drawnUpTo_ = strikes_ = 0;
  if (slot_ == 0) return;
  AfterCycle(sim);  // where it stands now, with no strikes of its own
  // AfterCycle has just counted the strikes of the cycle before the following began.
  strikes_ = 0;
  drawnUpTo_ = added_;
}

void Trail::Stop() { slot_ = 0; added_ = drawnUpTo_ = strikes_ = 0; }

void Trail::AfterCycle(const Simulation& sim) {
  if (slot_ == 0) return;
  const auto i = static_cast<std::size_t>(slot_);
  const ParticleTable& p = sim.Particles();
  // Once the ring is full, the next position takes the place of the oldest.
  x_[static_cast<std::size_t>(added_ % static_cast<int64_t>(kRing))] = p.X[i];
  y_[static_cast<std::size_t>(added_ % static_cast<int64_t>(kRing))] = p.Y[i];
  ++added_;
  for (const Strike& s : sim.LastStrikes()) strikes_ += s.free == slot_ || s.flux == slot_ ? 1 : 0;
}

void Trail::CopyPoints(double* x, double* y) const {
  for (std::size_t k = 0; k < Kept(); ++k) {
    x[k] = X(k);
    y[k] = Y(k);
  }
}

// Both arrays must hold at least `kept` values, oldest first; what exceeds the ring is left out at
// the newer end.
void Trail::Assign(int32_t slot, const double* x, const double* y, std::size_t kept, std::size_t drawn, int64_t strikes,
                   int64_t cyclesFollowed) {
  slot_ = slot > 0 ? slot : 0;
  kept = std::min(kept, kRing);
  std::copy_n(x, kept, x_.begin());
  std::copy_n(y, kept, y_.begin());
  // As if followed from cyclesFollowed cycles ago, the oldest kept at the ring's start.
  added_ = std::max<int64_t>(static_cast<int64_t>(kept), cyclesFollowed + 1);
  const int64_t first = added_ - static_cast<int64_t>(kept);
  if (first % static_cast<int64_t>(kRing) != 0) {
    // Index expects the oldest at first % kRing, but the copy put it at 0. With 3,001 kept after
    // 3,500 cycles, first is 500, and rotating left by 2,501 moves the oldest to place 500.
    std::rotate(x_.begin(), x_.begin() + static_cast<std::ptrdiff_t>(kRing - first % static_cast<int64_t>(kRing)), x_.end());
    std::rotate(y_.begin(), y_.begin() + static_cast<std::ptrdiff_t>(kRing - first % static_cast<int64_t>(kRing)), y_.end());
  }
  drawnUpTo_ = first + static_cast<int64_t>(std::min(drawn, kept));
  strikes_ = strikes;
  if (slot_ == 0) added_ = drawnUpTo_ = strikes_ = 0;
}

void Trail::MarkDrawn() { drawnUpTo_ = added_; }

std::size_t Trail::Kept() const { return static_cast<std::size_t>(std::min<int64_t>(added_, kRing)); }

std::size_t Trail::Drawn() const {
  // If the ring has since overwritten every position of the last drawing, the difference is
  // negative and nothing is left to draw.
  const int64_t first = added_ - static_cast<int64_t>(Kept());
  return static_cast<std::size_t>(std::max<int64_t>(0, drawnUpTo_ - first));
}

std::size_t Trail::Index(std::size_t k) const {
  const int64_t first = added_ - static_cast<int64_t>(Kept());
  return static_cast<std::size_t>((first + static_cast<int64_t>(k)) % static_cast<int64_t>(kRing));
}

void Trail::DrawPixels(uint32_t* picture) const {
  const std::size_t n = Drawn();
  if (slot_ == 0 || n == 0) return;
  const PixelTarget out{picture, FieldWidthPx, FieldHeightPx, FieldWidthPx};
  int64_t c = PixelColumn(X(0)), r = PixelRow(Y(0));
  DrawSquare(out, c, FieldHeightPx - 1 - r, kTrailWidth, kTrailColour);
  for (std::size_t k = 1; k < n; ++k) {
    const int64_t c1 = PixelColumn(X(k)), r1 = PixelRow(Y(k));
    // A step across an edge is where the granule wrapped: the line breaks there.
    const bool wrapped = std::abs(X(k) - X(k - 1)) > WorldWidth / 2 || std::abs(Y(k) - Y(k - 1)) > WorldHeight / 2;
    // Line takes a step for each pixel, so the other two tests also bound its work.
    if (wrapped || std::abs(c1 - c) > FieldWidthPx || std::abs(r1 - r) > FieldHeightPx) {
      DrawSquare(out, c1, FieldHeightPx - 1 - r1, kTrailWidth, kTrailColour);
    } else {
      Line(out, c, r, c1, r1, kTrailWidth, kTrailColour);
    }
    c = c1;
    r = r1;
  }
  Frame(out, c, FieldHeightPx - 1 - r, kTrailHeadSide, kTrailHeadWidth, kTrailColour);
}

// Looks at every slot. On equal distance the lower slot wins, as only a strictly smaller distance
// replaces the best.
int32_t GranuleAt(const FieldState& sim, double x, double y, double reach, bool discs) {
  const ParticleColumns& p = sim.Particles();
  // Half the diameter, in picture pixels.
  const double radius = discs ? (FieldWidthPx - 1) / WorldWidth * sim.Diameter / 2 : 0.0;
  double bestFlux = std::numeric_limits<double>::infinity(), bestFree = bestFlux;
  int32_t flux = 0, free = 0;
  for (int32_t s = 1; s <= sim.TotalCount; ++s) {
    const auto i = static_cast<std::size_t>(s);
    double d = 0;
    if (discs) {
      const double gx = (FieldWidthPx - 1) * p.X[i] / WorldWidth, gy = FieldHeightPx - (FieldHeightPx - 1) * p.Y[i] / WorldHeight;
      d = std::max(0.0, std::hypot(x - gx, y - gy) - radius);
    } else {
      // The pixel (or the stroke) the picture drew it at: the distance from the point to that box.
      const double left = p.DrawnX[i], top = FieldHeightPx - 1 - p.DrawnY[i];
      const double right = left + (p.IsFlux[i] != 0 ? kFluxStrokeLength : 1), bottom = top + 1;
      // Inside the box both parts are 0. For a box from 10 to 11 and x = 12.5 the horizontal part
      // is 1.5.
      d = std::hypot(std::max({left - x, 0.0, x - right}), std::max({top - y, 0.0, y - bottom}));
    }
    // Written as a negation so that a distance that is not a number is passed over too.
    if (!(d <= reach)) continue;
    if (p.IsFlux[i] != 0) {
      if (d < bestFlux) bestFlux = d, flux = s;
    } else if (d < bestFree) {
      bestFree = d, free = s;
    }
  }
  return flux != 0 ? flux : free;
}

double HeadingDegrees(double angle) {
  // fmod keeps the sign: a quarter turn clockwise gives -90, then 270 below.
  double d = std::fmod(angle * (180.0 / std::numbers::pi), 360.0);
  if (d < 0) d += 360.0;
  // A tiny negative remainder plus 360 rounds to exactly 360.0, which would leave the range.
  return d >= 360.0 ? 0.0 : d;
}

}  // namespace veltrane
