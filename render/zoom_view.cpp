#include "zoom_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "field_render.h"

namespace veltrane {
namespace {

constexpr double kPicturePerWorld = (FieldWidthPx - 1) / WorldWidth;  // 99.9, as the picture maps
constexpr double kCellWorld = WorldWidth / GridSize;                  // a grid cell's side

// Device pixels whose centres lie within the disc, cut at the image's edges; a disc of one device pixel
// or less is the pixel its centre lies in.
void Disc(QImage& out, QPointF centre, double diameter, QRgb colour) {
  const int w = out.width(), h = out.height();
  if (diameter <= 1.0) {
    const double x = std::floor(centre.x()), y = std::floor(centre.y());
    if (x >= 0 && y >= 0 && x < w && y < h) reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)))[static_cast<int>(x)] = colour;
    return;
  }
  const double r = diameter / 2, r2 = r * r;
  const int top = std::max(0, static_cast<int>(std::ceil(centre.y() - r - 0.5)));
  const int bottom = std::min(h - 1, static_cast<int>(std::floor(centre.y() + r - 0.5)));
  for (int y = top; y <= bottom; ++y) {
    const double dy = y + 0.5 - centre.y();
    const double half = std::sqrt(std::max(0.0, r2 - dy * dy));
    const int left = std::max(0, static_cast<int>(std::ceil(centre.x() - half - 0.5)));
    const int right = std::min(w - 1, static_cast<int>(std::floor(centre.x() + half - 0.5)));
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = left; x <= right; ++x) line[x] = colour;
  }
}

}  // namespace

FieldWindow FieldWindow::Clamped() const {
  FieldWindow w = *this;
  if (!(w.zoom >= 1.0)) w.zoom = 1.0;  // NaN too
  w.zoom = std::min(w.zoom, kMostZoom);
  const double most = 1000.0 - w.Side();
  w.origin.setX(std::clamp(std::isfinite(w.origin.x()) ? w.origin.x() : 0.0, 0.0, most));
  w.origin.setY(std::clamp(std::isfinite(w.origin.y()) ? w.origin.y() : 0.0, 0.0, most));
  return w;
}

FieldWindow FieldWindow::ZoomedBy(double factor, QPointF anchor) const {
  FieldWindow w = *this;
  w.zoom = std::clamp(zoom * factor, 1.0, kMostZoom);
  // The anchor keeps its place on the view: its offset from the origin shrinks with the side.
  const double keep = zoom / w.zoom;
  w.origin = anchor - (anchor - origin) * keep;
  return w.Clamped();
}

// The picture's own mapping, product first: a point lies in the pixel PixelColumn and PixelRow give it.
QPointF PicturePoint(double x, double y) {
  return {(FieldWidthPx - 1) * x / WorldWidth, FieldHeightPx - (FieldHeightPx - 1) * y / WorldHeight};
}

int CellLineWidth(int deviceHeight) { return std::max(1, static_cast<int>(std::lround(deviceHeight / 500.0))); }

double DiscDiameter(double d, const FieldWindow& window, int devicePixels) {
  return kPicturePerWorld * d * (devicePixels / window.Side());
}

void DrawZoomed(const Simulation& sim, const StrikeMarks* marks, const FieldWindow& window, const ZoomLook& look,
                const QImage* legendFrom, QImage& out) {
  out.fill(Qt::black);
  const double k = out.width() / window.Side();  // device pixels per picture pixel
  const auto device = [&](QPointF picture) { return (picture - window.origin) * k; };
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const int left : kStripLeftColumns) {
    const QPointF a = device({static_cast<double>(left), 0.0}), b = device({static_cast<double>(left + kStripWidth), 1000.0});
    painter.fillRect(QRectF(a, b), QColor(RgbOf(kStripValue)));
  }
  if (look.cells) {
    painter.setPen(QPen(QColor(kCellLineColour), CellLineWidth(out.height()), Qt::SolidLine, Qt::FlatCap));
    for (int c = 0; c <= GridSize; ++c) {
      const QPointF p = device(PicturePoint(c * kCellWorld, c * kCellWorld));
      painter.drawLine(QPointF(p.x(), 0), QPointF(p.x(), out.height()));
      painter.drawLine(QPointF(0, p.y()), QPointF(out.width(), p.y()));
    }
  }
  painter.end();

  const ParticleTable& p = sim.Particles();
  const double diameter = DiscDiameter(sim.Diameter, window, out.width());
  // A disc that reaches the view at all; its centre may lie outside.
  const QRectF seen = QRectF(window.Rect()).adjusted(-diameter / k, -diameter / k, diameter / k, diameter / k);
  const auto draw = [&](auto keep, QRgb colour, double scale) {
    for (int32_t s = 1; s <= sim.TotalCount; ++s) {
      if (!keep(s)) continue;
      const QPointF at = PicturePoint(p.X[static_cast<std::size_t>(s)], p.Y[static_cast<std::size_t>(s)]);
      if (!seen.contains(at)) continue;
      Disc(out, device(at), diameter * scale, colour);
    }
  };
  const auto isFree = [&](int32_t s) { return p.IsFlux[static_cast<std::size_t>(s)] == 0; };
  const auto struck = [&](int32_t s) { return isFree(s) && p.Hit[static_cast<std::size_t>(s)] != 0; };
  const MarkLook sized = MarkLookFor(out.height(), look.marks);
  if (look.strikes && marks) {
    draw([&](int32_t s) { return isFree(s) && !struck(s); }, RgbOf(kFreeGranuleValue), 1.0);
  } else {
    draw(isFree, RgbOf(kFreeGranuleValue), 1.0);
  }
  const QRgb flux = look.strikes ? kFluxMarkColour : RgbOf(kFluxStrokeValue);
  draw([&](int32_t s) { return !isFree(s); }, flux, 1.0);
  // The flux granules' headings: a line from the centre, three diameters long (at least 8 pixels).
  QPainter lines(&out);
  lines.setRenderHint(QPainter::Antialiasing, true);
  lines.setPen(QPen(QColor(flux), std::max(1.0, diameter / 4)));
  const double length = std::max(8.0, 3 * diameter);
  const QRectF reach = seen.adjusted(-length / k, -length / k, length / k, length / k);  // a line that reaches the view
  for (int32_t s = sim.FreeCount + 1; s <= sim.TotalCount; ++s) {
    const auto i = static_cast<std::size_t>(s);
    const QPointF at = PicturePoint(p.X[i], p.Y[i]);
    const double speed = std::hypot(p.VX[i], p.VY[i]);
    if (!reach.contains(at) || !(speed > 0)) continue;
    const QPointF c = device(at);
    lines.drawLine(c, c + QPointF(p.VX[i] / speed, -p.VY[i] / speed) * length);
  }
  // The followed granule's path, broken where it wrapped, and a frame around it.
  if (look.trail && look.trail->Following() && look.trail->Kept() > 0) {
    const Trail& trail = *look.trail;
    const double width = std::max(2.0, out.height() / 300.0);
    lines.setPen(QPen(QColor(kTrailColour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF run;
    for (std::size_t t = 0; t < trail.Kept(); ++t) {
      const bool wrapped = t > 0 && (std::abs(trail.X(t) - trail.X(t - 1)) > WorldWidth / 2 ||
                                     std::abs(trail.Y(t) - trail.Y(t - 1)) > WorldHeight / 2);
      if (wrapped) {
        lines.drawPolyline(run);
        run.clear();
      }
      run << device(PicturePoint(trail.X(t), trail.Y(t)));
    }
    lines.drawPolyline(run);
    const double side = std::max({sized.ringDiameter, diameter * 2.5, 12.0});
    lines.setRenderHint(QPainter::Antialiasing, false);
    lines.setPen(QPen(QColor(kTrailColour), width));
    lines.drawRect(QRectF(run.back() - QPointF(side / 2, side / 2), QSizeF(side, side)));
  }
  lines.end();
  // A fresh strike's ring over the granules and the trail, around the struck disc, fading over its
  // cycles; the granule asked to be ringed in white over those.
  const PixelTarget target{reinterpret_cast<uint32_t*>(out.bits()), out.width(), out.height(), out.bytesPerLine() / 4};
  const double ring = std::max(sized.ringDiameter, diameter + 2 * sized.ringWidth + 2);
  std::vector<std::pair<int64_t, int32_t>> fresh;  // age, slot: the oldest drawn first, the newest on top
  for (int32_t s = 1; look.strikes && marks && s <= sim.FreeCount; ++s) {
    if (!struck(s) || !marks->Fresh(sim, s)) continue;
    const QPointF at = PicturePoint(p.X[static_cast<std::size_t>(s)], p.Y[static_cast<std::size_t>(s)]);
    if (seen.adjusted(-ring / k, -ring / k, ring / k, ring / k).contains(at)) fresh.emplace_back(marks->Age(sim, s), s);
  }
  std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  if (look.ringed > 0 && look.ringed <= sim.TotalCount) fresh.emplace_back(0, look.ringed);
  for (const auto& [age, s] : fresh) {
    const QPointF c = device(PicturePoint(p.X[static_cast<std::size_t>(s)], p.Y[static_cast<std::size_t>(s)]));
    DrawRing(target, c.x(), c.y(), ring, sized.ringWidth, FreshRingColour(age));
  }
  if (look.strikes && marks) {
    // Every struck granule over all, at least the mark's square across, whatever the zoom (a disc one
    // pixel wider covers that many pixels on every row near its centre, wherever the centre falls).
    draw(struck, kStruckColour, std::max(1.0, (sized.struckSide + 1) / std::max(diameter, 1e-9)));
  }
  if (look.strikes && legendFrom && !legendFrom->isNull()) {
    // The legend as the teaching picture has it, at the size the whole field shows it.
    QPainter legend(&out);
    const double base = out.width() / 1000.0;
    legend.drawImage(QRectF(0, 0, kLegendWidth * base, kLegendHeight * base), *legendFrom, QRectF(0, 0, kLegendWidth, kLegendHeight));
  }
}

}  // namespace veltrane
