#include "strike_marks.h"

#include <algorithm>
#include <cstring>

#include "field_pixels.h"

namespace veltrane {
namespace {

constexpr auto kSlotCount = static_cast<std::size_t>(MaxParticles) + 1;

// A square of side 2 * half + 1 centred on (column, row from the bottom), cut at the picture's edges.
void Square(uint32_t* image, int64_t column, int64_t rowFromBottom, int half, uint32_t colour) {
  const int64_t w = FieldWidthPx, h = FieldHeightPx;
  for (int64_t r = rowFromBottom - half; r <= rowFromBottom + half; ++r) {
    if (r < 0 || r >= h) continue;
    uint32_t* line = image + (h - 1 - r) * w;
    for (int64_t c = std::max<int64_t>(column - half, 0); c <= std::min<int64_t>(column + half, w - 1); ++c) line[c] = colour;
  }
}

// The cycles from `from` to `now` on a count that wraps from 2147483647 to 0.
int64_t CyclesSince(int32_t from, int32_t now) {
  return now >= from ? int64_t{now} - from : int64_t{now} + (int64_t{INT32_MAX} - from) + 1;
}

}  // namespace

StrikeMarks::StrikeMarks() : seenAt_(kSlotCount, -1) {}

void StrikeMarks::Clear() { std::fill(seenAt_.begin(), seenAt_.end(), -1); }

void StrikeMarks::Begin(const Simulation& sim) {
  Clear();
  // As if seen kFreshCycles cycles ago, on the count that wraps from 2147483647 to 0.
  const int32_t long_ago = sim.Cycles >= kFreshCycles ? sim.Cycles - kFreshCycles : sim.Cycles + (INT32_MAX - kFreshCycles) + 1;
  const ParticleTable& p = sim.Particles();
  for (std::size_t s = 1; s <= static_cast<std::size_t>(sim.TotalCount); ++s) {
    if (p.IsFlux[s] == 0 && p.Hit[s] != 0) seenAt_[s] = long_ago;
  }
}

void StrikeMarks::Observe(const Simulation& sim) {
  const ParticleTable& p = sim.Particles();
  const auto total = static_cast<std::size_t>(sim.TotalCount);
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] != 0 || p.Hit[s] == 0) {
      seenAt_[s] = -1;  // not struck (or wrapped since): a later strike is fresh again
    } else if (seenAt_[s] < 0) {
      seenAt_[s] = sim.Cycles;
    }
  }
  std::fill(seenAt_.begin() + static_cast<std::ptrdiff_t>(total) + 1, seenAt_.end(), -1);
}

bool StrikeMarks::Fresh(const Simulation& sim, int32_t slot) const {
  const int32_t seen = seenAt_[static_cast<std::size_t>(slot)];
  return seen >= 0 && CyclesSince(seen, sim.Cycles) < kFreshCycles;
}

void StrikeMarks::DrawPixels(const uint32_t* plain, const Simulation& sim, uint32_t* out) const {
  std::memcpy(out, plain, kFieldPixels * sizeof(uint32_t));
  const ParticleTable& p = sim.Particles();
  const auto total = static_cast<std::size_t>(sim.TotalCount);
  // Struck granules first, fresh ones over them, the flux strokes over all.
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] == 0 && p.Hit[s] != 0 && !Fresh(sim, static_cast<int32_t>(s))) {
      Square(out, p.DrawnX[s], p.DrawnY[s], kStruckHalf, kStruckColour);
    }
  }
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] == 0 && p.Hit[s] != 0 && Fresh(sim, static_cast<int32_t>(s))) {
      Square(out, p.DrawnX[s], p.DrawnY[s], kFreshHalf, kFreshColour);
      Square(out, p.DrawnX[s], p.DrawnY[s], kStruckHalf, kStruckColour);
    }
  }
  const int64_t h = FieldHeightPx, w = FieldWidthPx;
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] != 1) continue;
    for (int64_t r = p.DrawnY[s] - 1; r <= p.DrawnY[s] + 1; ++r) {
      if (r < 0 || r >= h) continue;
      uint32_t* line = out + (h - 1 - r) * w;
      for (int64_t c = std::max<int64_t>(p.DrawnX[s], 0); c < std::min<int64_t>(int64_t{p.DrawnX[s]} + 16, w); ++c) {
        line[c] = kFluxMarkColour;
      }
    }
  }
}

}  // namespace veltrane
