#include "render/strike_marks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/field_pixels.h"

namespace veltrane {
namespace {

constexpr auto kSlotCount = static_cast<std::size_t>(MaxParticles) + 1;

// The cycles from `from` to `now` on a count that wraps from 2147483647 to 0.
int64_t CyclesSince(int32_t from, int32_t now) {
  return now >= from ? int64_t{now} - from : int64_t{now} + (int64_t{INT32_MAX} - from) + 1;
}

// The largest odd whole number not above v (at least 1).
int OddAtMost(double v) { return std::max(1, 2 * static_cast<int>(std::floor(v / 2)) + 1); }

// The device pixel that shows the picture pixel at `column` and bitmap row `row` of the whole field
// scaled to `device` pixels: the one under the picture pixel's centre.
int64_t DevicePixel(int64_t picture, int64_t pictureSize, int device) {
  return static_cast<int64_t>(std::floor((static_cast<double>(picture) + 0.5) * device / static_cast<double>(pictureSize)));
}

}  // namespace

MarkLook MarkLookFor(int shownHeight, MarkSize size) {
  // Fractions of the shown height: a fresh strike's ring is 3 % of it across (5 % large), so that it
  // is a mark of about 23 pixels on a projector of 768 rows; a struck granule at least 3 pixels.
  const double h = std::max(1, shownHeight);
  MarkLook look;
  if (size == MarkSize::Large) {
    look.struckSide = std::max(5, OddAtMost(0.007 * h));
    look.ringDiameter = std::max(15.0, 0.05 * h);
    look.ringWidth = std::max(3.0, look.ringDiameter / 5);
  } else {
    look.struckSide = std::max(3, OddAtMost(0.004 * h));
    look.ringDiameter = std::max(9.0, 0.03 * h);
    look.ringWidth = std::max(2.0, look.ringDiameter / 6);
  }
  return look;
}

uint32_t FreshRingColour(int64_t age) {
  constexpr int64_t kFirst = 255, kLast = 96;
  const int64_t a = std::clamp<int64_t>(age, 0, kFreshCycles - 1);
  const auto level = static_cast<uint32_t>(kFirst - (kFirst - kLast) * a / (kFreshCycles - 1));
  return 0xff000000U | (level << 16U) | (level << 8U) | level;
}

void DrawRing(const PixelTarget& out, double cx, double cy, double diameter, double width, uint32_t colour) {
  const double outer = diameter / 2, inner = std::max(0.0, outer - width);
  const double outer2 = outer * outer, inner2 = inner * inner;
  const int top = std::max(0, static_cast<int>(std::floor(cy - outer)));
  const int bottom = std::min(out.height - 1, static_cast<int>(std::ceil(cy + outer)));
  const int left = std::max(0, static_cast<int>(std::floor(cx - outer)));
  const int right = std::min(out.width - 1, static_cast<int>(std::ceil(cx + outer)));
  for (int y = top; y <= bottom; ++y) {
    const double dy = y + 0.5 - cy;
    uint32_t* line = out.bits + y * out.stride;
    for (int x = left; x <= right; ++x) {
      const double dx = x + 0.5 - cx;
      const double d2 = dx * dx + dy * dy;
      if (d2 <= outer2 && d2 >= inner2) line[x] = colour;
    }
  }
}

void DrawSquare(const PixelTarget& out, int64_t column, int64_t row, int side, uint32_t colour) {
  const int64_t half = side / 2;
  const int64_t top = std::max<int64_t>(row - half, 0), bottom = std::min<int64_t>(row + half, out.height - 1);
  const int64_t left = std::max<int64_t>(column - half, 0), right = std::min<int64_t>(column + half, out.width - 1);
  for (int64_t r = top; r <= bottom; ++r) {
    uint32_t* line = out.bits + r * out.stride;
    for (int64_t c = left; c <= right; ++c) line[c] = colour;
  }
}

void RingGranule(const PixelTarget& out, const FieldState& sim, int32_t slot, const MarkLook& look) {
  if (slot <= 0 || slot > sim.TotalCount) return;
  const ParticleColumns& p = sim.Particles();
  const auto s = static_cast<std::size_t>(slot);
  if (p.DrawnX[s] < 0 || p.DrawnX[s] >= FieldWidthPx || p.DrawnY[s] < 0 || p.DrawnY[s] >= FieldHeightPx) return;
  const double cx = static_cast<double>(DevicePixel(p.DrawnX[s], FieldWidthPx, out.width)) + 0.5;
  const double cy = static_cast<double>(DevicePixel(FieldHeightPx - 1 - p.DrawnY[s], FieldHeightPx, out.height)) + 0.5;
  DrawRing(out, cx, cy, look.ringDiameter, look.ringWidth, kFreshColour);
}

StrikeMarks::StrikeMarks() : seenAt_(kSlotCount, -1) { fresh_.reserve(kSlotCount); }

void StrikeMarks::Clear() { std::fill(seenAt_.begin(), seenAt_.end(), -1); }

void StrikeMarks::Begin(const FieldState& sim) {
  Clear();
  // As if seen kFreshCycles cycles ago, on the count that wraps from 2147483647 to 0.
  const int32_t long_ago = sim.Cycles >= kFreshCycles ? sim.Cycles - kFreshCycles : sim.Cycles + (INT32_MAX - kFreshCycles) + 1;
  const ParticleColumns& p = sim.Particles();
  for (std::size_t s = 1; s <= static_cast<std::size_t>(sim.TotalCount); ++s) {
    if (p.IsFlux[s] == 0 && p.Hit[s] != 0) seenAt_[s] = long_ago;
  }
}

void StrikeMarks::Observe(const FieldState& sim) {
  const ParticleColumns& p = sim.Particles();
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

void StrikeMarks::CopySeen(int32_t* out, int32_t total) const {
  std::copy_n(seenAt_.begin() + 1, std::clamp(total, 0, MaxParticles), out);
}

void StrikeMarks::AssignSeen(const int32_t* seen, int32_t total) {
  const int32_t n = std::clamp(total, 0, MaxParticles);
  std::copy_n(seen, n, seenAt_.begin() + 1);
  std::fill(seenAt_.begin() + 1 + n, seenAt_.end(), -1);
}

int64_t StrikeMarks::Age(const FieldState& sim, int32_t slot) const {
  const int32_t seen = seenAt_[static_cast<std::size_t>(slot)];
  return seen < 0 ? -1 : CyclesSince(seen, sim.Cycles);
}

bool StrikeMarks::Fresh(const FieldState& sim, int32_t slot) const {
  const int64_t age = Age(sim, slot);
  return age >= 0 && age < kFreshCycles;
}

void StrikeMarks::DrawOver(const PixelTarget& out, const FieldState& sim, const MarkLook& look, int32_t ringed) const {
  const ParticleColumns& p = sim.Particles();
  const auto total = static_cast<std::size_t>(sim.TotalCount);
  const auto columnOf = [&](int64_t c) { return DevicePixel(c, FieldWidthPx, out.width); };
  const auto rowOf = [&](int64_t rowFromBottom) { return DevicePixel(FieldHeightPx - 1 - rowFromBottom, FieldHeightPx, out.height); };
  // The flux strokes first, three picture rows thick (at least three device rows), as long as the
  // plain field draws them.
  const double kx = static_cast<double>(out.width) / FieldWidthPx, ky = static_cast<double>(out.height) / FieldHeightPx;
  const int64_t thick = std::max<int64_t>(3, std::lround(3 * ky));
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] != 1) continue;
    const int64_t row = rowOf(p.DrawnY[s]) - (thick - 1) / 2;
    const auto first = static_cast<int64_t>(std::floor(p.DrawnX[s] * kx));
    const int64_t last = std::max(first + 1, static_cast<int64_t>(std::floor(static_cast<double>(p.DrawnX[s] + kFluxStrokeLength) * kx)));
    for (int64_t r = std::max<int64_t>(row, 0); r < std::min<int64_t>(row + thick, out.height); ++r) {
      uint32_t* line = out.bits + r * out.stride;
      for (int64_t c = std::max<int64_t>(first, 0); c < std::min<int64_t>(last, out.width); ++c) line[c] = kFluxMarkColour;
    }
  }
  // Then the fresh strikes' rings over the column they happen in, the oldest first (the newest on
  // top), then every struck granule's square over all.
  const auto inside = [&](std::size_t s) {
    return p.DrawnX[s] >= 0 && p.DrawnX[s] < FieldWidthPx && p.DrawnY[s] >= 0 && p.DrawnY[s] < FieldHeightPx;
  };
  fresh_.clear();
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] != 0 || p.Hit[s] == 0 || !inside(s)) continue;
    const int64_t age = Age(sim, static_cast<int32_t>(s));
    if (age >= 0 && age < kFreshCycles) fresh_.push_back({age, static_cast<int32_t>(s)});  // -1: struck, not seen yet
  }
  std::sort(fresh_.begin(), fresh_.end(),
            [](const FreshSlot& a, const FreshSlot& b) { return a.age != b.age ? a.age > b.age : a.slot < b.slot; });
  for (const FreshSlot& f : fresh_) {
    const auto s = static_cast<std::size_t>(f.slot);
    DrawRing(out, static_cast<double>(columnOf(p.DrawnX[s])) + 0.5, static_cast<double>(rowOf(p.DrawnY[s])) + 0.5,
             look.ringDiameter, look.ringWidth, FreshRingColour(f.age));
  }
  RingGranule(out, sim, ringed, look);
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] != 0 || p.Hit[s] == 0 || !inside(s)) continue;
    DrawSquare(out, columnOf(p.DrawnX[s]), rowOf(p.DrawnY[s]), look.struckSide, kStruckColour);
  }
}

void StrikeMarks::DrawPixels(const uint32_t* plain, const FieldState& sim, uint32_t* out, MarkSize size) const {
  std::memcpy(out, plain, kFieldPixels * sizeof(uint32_t));
  DrawOver({out, FieldWidthPx, FieldHeightPx, FieldWidthPx}, sim, MarkLookFor(FieldHeightPx, size));
}

}  // namespace veltrane
