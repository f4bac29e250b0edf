#include "render/zoom_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "render/field_pixels.h"
#include "render/pixel_reduce.h"

namespace veltrane {
namespace {

constexpr double kPicturePerWorld = (FieldWidthPx - 1) / WorldWidth;  // 99.9, as the picture maps
constexpr double kCellWorld = WorldWidth / GridSize;                  // a grid cell's side

uint32_t* Row(const PixelTarget& out, int y) { return out.bits + static_cast<int64_t>(y) * out.stride; }

// The device pixels whose centres lie in [left, right) x [top, bottom), cut at the target's edges.
void FillBox(const PixelTarget& out, double left, double top, double right, double bottom, uint32_t colour) {
  const int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5))), x1 = std::min(out.width, static_cast<int>(std::ceil(right - 0.5)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(top - 0.5))), y1 = std::min(out.height, static_cast<int>(std::ceil(bottom - 0.5)));
  for (int y = y0; y < y1; ++y) std::fill(Row(out, y) + x0, Row(out, y) + std::max(x0, x1), colour);
}

// Device pixels whose centres lie within the disc, cut at the target's edges; a disc of one device pixel
// or less is the pixel its centre lies in.
void Disc(const PixelTarget& out, double cx, double cy, double diameter, uint32_t colour) {
  if (diameter <= 1.0) {
    const double x = std::floor(cx), y = std::floor(cy);
    if (x >= 0 && y >= 0 && x < out.width && y < out.height) Row(out, static_cast<int>(y))[static_cast<int>(x)] = colour;
    return;
  }
  const double r = diameter / 2, r2 = r * r;
  const int top = std::max(0, static_cast<int>(std::ceil(cy - r - 0.5)));
  const int bottom = std::min(out.height - 1, static_cast<int>(std::floor(cy + r - 0.5)));
  for (int y = top; y <= bottom; ++y) {
    const double dy = y + 0.5 - cy;
    const double half = std::sqrt(std::max(0.0, r2 - dy * dy));
    const int left = std::max(0, static_cast<int>(std::ceil(cx - half - 0.5)));
    const int right = std::min(out.width - 1, static_cast<int>(std::floor(cx + half - 0.5)));
    uint32_t* line = Row(out, y);
    for (int x = left; x <= right; ++x) line[x] = colour;
  }
}

// A line `width` pixels wide from (x0, y0) to (x1, y1) with round ends: the device pixels whose centres
// lie within width / 2 of the segment. Joined end to end, such segments make a path with round joins.
void Capsule(const PixelTarget& out, double x0, double y0, double x1, double y1, double width, uint32_t colour) {
  const double r = width / 2, r2 = r * r;
  const int left = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - r)));
  const int right = std::min(out.width - 1, static_cast<int>(std::ceil(std::max(x0, x1) + r)));
  const int top = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - r)));
  const int bottom = std::min(out.height - 1, static_cast<int>(std::ceil(std::max(y0, y1) + r)));
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  for (int y = top; y <= bottom; ++y) {
    uint32_t* line = Row(out, y);
    const double py = y + 0.5;
    for (int x = left; x <= right; ++x) {
      const double px = x + 0.5;
      const double t = length2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / length2, 0.0, 1.0) : 0.0;
      const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
      if (ex * ex + ey * ey <= r2) line[x] = colour;
    }
  }
}

// A square's outline of `side` centred on (cx, cy), its line `width` wide and centred on the square's edges.
void SquareFrame(const PixelTarget& out, double cx, double cy, double side, double width, uint32_t colour) {
  const double outer = side / 2 + width / 2, inner = side / 2 - width / 2;
  FillBox(out, cx - outer, cy - outer, cx + outer, cy - inner, colour);
  FillBox(out, cx - outer, cy + inner, cx + outer, cy + outer, colour);
  FillBox(out, cx - outer, cy - inner, cx - inner, cy + inner, colour);
  FillBox(out, cx + inner, cy - inner, cx + outer, cy + inner, colour);
}

}  // namespace

ZoomWindow ZoomWindow::Clamped() const {
  ZoomWindow w = *this;
  if (!(w.zoom >= 1.0)) w.zoom = 1.0;  // NaN too
  w.zoom = std::min(w.zoom, kMostZoom);
  const double most = 1000.0 - w.Side();
  w.x = std::clamp(std::isfinite(w.x) ? w.x : 0.0, 0.0, most);
  w.y = std::clamp(std::isfinite(w.y) ? w.y : 0.0, 0.0, most);
  return w;
}

ZoomWindow ZoomWindow::ZoomedBy(double factor, double ax, double ay) const {
  ZoomWindow w = *this;
  w.zoom = std::clamp(zoom * factor, 1.0, kMostZoom);
  // The anchor keeps its place on the view: its offset from the origin shrinks with the side.
  const double keep = zoom / w.zoom;
  w.x = ax - (ax - x) * keep;
  w.y = ay - (ay - y) * keep;
  return w.Clamped();
}

ZoomWindow ZoomWindow::Panned(double right, double down) const {
  ZoomWindow w = *this;
  w.x += right * Side();
  w.y += down * Side();
  return w.Clamped();
}

int CellLineWidth(int deviceHeight) { return std::max(1, static_cast<int>(std::lround(deviceHeight / 500.0))); }

double DiscDiameter(double d, const ZoomWindow& window, int devicePixels) {
  return kPicturePerWorld * d * (devicePixels / window.Side());
}

void DrawZoomedPixels(const FieldState& sim, const StrikeMarks* marks, const ZoomWindow& window, const ZoomLook& look,
                      const PixelTarget& out) {
  for (int y = 0; y < out.height; ++y) std::fill(Row(out, y), Row(out, y) + out.width, 0xff000000U);
  const double k = out.width / window.Side();  // device pixels per picture pixel
  const auto deviceX = [&](double px) { return (px - window.x) * k; };
  const auto deviceY = [&](double py) { return (py - window.y) * k; };
  for (const int left : kStripLeftColumns) {
    FillBox(out, deviceX(left), deviceY(0), deviceX(left + kStripWidth), deviceY(1000), RgbOf(kStripValue));
  }
  if (look.cells) {
    const int width = CellLineWidth(out.height);
    for (int c = 0; c <= GridSize; ++c) {
      double px = 0, py = 0;
      PicturePointOf(c * kCellWorld, c * kCellWorld, px, py);
      const double x = deviceX(px), y = deviceY(py);
      FillBox(out, x - width / 2.0, 0, x + width / 2.0, out.height, kCellLineColour);
      FillBox(out, 0, y - width / 2.0, out.width, y + width / 2.0, kCellLineColour);
    }
  }

  const ParticleColumns& p = sim.Particles();
  const double diameter = DiscDiameter(sim.Diameter, window, out.width);
  // A disc that reaches the view at all; its centre may lie outside.
  const auto within = [&](double px, double py, double margin) {
    return px >= window.x - margin && px <= window.x + window.Side() + margin && py >= window.y - margin && py <= window.y + window.Side() + margin;
  };
  const double reach = diameter / k;
  const auto draw = [&](auto keep, uint32_t colour, double scale) {
    for (int32_t s = 1; s <= sim.TotalCount; ++s) {
      if (!keep(s)) continue;
      double px = 0, py = 0;
      PicturePointOf(p.X[s], p.Y[s], px, py);
      if (!within(px, py, reach)) continue;
      Disc(out, deviceX(px), deviceY(py), diameter * scale, colour);
    }
  };
  const auto isFree = [&](int32_t s) { return p.IsFlux[s] == 0; };
  const auto struck = [&](int32_t s) { return isFree(s) && p.Hit[s] != 0; };
  const MarkLook sized = MarkLookFor(out.height, look.marks);
  const bool strikes = look.strikes && marks != nullptr;
  if (strikes) {
    draw([&](int32_t s) { return isFree(s) && !struck(s); }, RgbOf(kFreeGranuleValue), 1.0);
  } else {
    draw(isFree, RgbOf(kFreeGranuleValue), 1.0);
  }
  const uint32_t flux = look.strikes ? kFluxMarkColour : RgbOf(kFluxStrokeValue);
  draw([&](int32_t s) { return !isFree(s); }, flux, 1.0);
  // The flux granules' headings: a line from the centre, three diameters long (at least 8 pixels).
  const double lineWidth = std::max(1.0, diameter / 4);
  const double length = std::max(8.0, 3 * diameter);
  for (int32_t s = sim.FreeCount + 1; s <= sim.TotalCount; ++s) {
    double px = 0, py = 0;
    PicturePointOf(p.X[s], p.Y[s], px, py);
    const double speed = std::hypot(p.VX[s], p.VY[s]);
    if (!within(px, py, reach + length / k) || !(speed > 0)) continue;
    const double cx = deviceX(px), cy = deviceY(py);
    Capsule(out, cx, cy, cx + p.VX[s] / speed * length, cy - p.VY[s] / speed * length, lineWidth, flux);
  }
  // The followed granule's path, broken where it wrapped, and a frame around it.
  if (look.trail && look.trail->Following() && look.trail->Kept() > 0) {
    const Trail& trail = *look.trail;
    const double width = std::max(2.0, out.height / 300.0);
    double lastX = 0, lastY = 0;
    for (std::size_t t = 0; t < trail.Kept(); ++t) {
      double px = 0, py = 0;
      PicturePointOf(trail.X(t), trail.Y(t), px, py);
      const double x = deviceX(px), y = deviceY(py);
      const bool wrapped = t > 0 && (std::abs(trail.X(t) - trail.X(t - 1)) > WorldWidth / 2 || std::abs(trail.Y(t) - trail.Y(t - 1)) > WorldHeight / 2);
      const bool seen = std::max(x, lastX) >= -width && std::min(x, lastX) <= out.width + width && std::max(y, lastY) >= -width &&
                        std::min(y, lastY) <= out.height + width;
      if (t == 0 || wrapped) {
        Capsule(out, x, y, x, y, width, kTrailColour);
      } else if (seen) {
        Capsule(out, lastX, lastY, x, y, width, kTrailColour);
      }
      lastX = x;
      lastY = y;
    }
    const double side = std::max({sized.ringDiameter, diameter * 2.5, 12.0});
    SquareFrame(out, lastX, lastY, side, width, kTrailColour);
  }
  // A fresh strike's ring over the granules and the trail, around the struck disc, fading over its
  // cycles; the granule asked to be ringed in white over those.
  const double ring = std::max(sized.ringDiameter, diameter + 2 * sized.ringWidth + 2);
  std::vector<std::pair<int64_t, int32_t>> fresh;  // age, slot: the oldest drawn first, the newest on top
  for (int32_t s = 1; strikes && s <= sim.FreeCount; ++s) {
    if (!struck(s) || !marks->Fresh(sim, s)) continue;
    double px = 0, py = 0;
    PicturePointOf(p.X[s], p.Y[s], px, py);
    if (within(px, py, reach + ring / k)) fresh.emplace_back(marks->Age(sim, s), s);
  }
  std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  if (look.ringed > 0 && look.ringed <= sim.TotalCount) fresh.emplace_back(0, look.ringed);
  for (const auto& [age, s] : fresh) {
    double px = 0, py = 0;
    PicturePointOf(p.X[s], p.Y[s], px, py);
    DrawRing(out, deviceX(px), deviceY(py), ring, sized.ringWidth, FreshRingColour(age));
  }
  if (strikes) {
    // Every struck granule over all, at least the mark's square across, whatever the zoom (a disc one
    // pixel wider covers that many pixels on every row near its centre, wherever the centre falls).
    draw(struck, kStruckColour, std::max(1.0, (sized.struckSide + 1) / std::max(diameter, 1e-9)));
  }
}

void DrawWholePixels(const uint32_t* picture, const FieldState& sim, const StrikeMarks* marks, MarkSize size, int32_t ringed,
                     const PixelTarget& out) {
  if (out.width == FieldWidthPx && out.height == FieldHeightPx) {
    std::memcpy(out.bits, picture, kFieldPixels * sizeof(uint32_t));
  } else if (out.width < FieldWidthPx || out.height < FieldHeightPx) {
    ReduceKeepingBrightest(picture, FieldWidthPx, FieldHeightPx, out.bits, out.width, out.height);
  } else {
    EnlargeSharp(picture, FieldWidthPx, FieldHeightPx, out.bits, out.width, out.height);
  }
  const MarkLook look = MarkLookFor(out.height, size);
  if (marks) {
    marks->DrawOver(out, sim, look, ringed);
  } else {
    RingGranule(out, sim, ringed, look);
  }
}

}  // namespace veltrane
