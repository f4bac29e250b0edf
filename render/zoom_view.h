#pragma once
// The field enlarged for the window (Qt's points and pictures), drawn by the plain-pixel code that the
// page for browsers draws with too (zoom_pixels.h): granules as discs of their true diameter once that
// covers more than a device pixel, the flux headings, the cells where asked, the marks sized for the
// view; the teaching picture's legend over it where asked.

#include <QImage>
#include <QPointF>
#include <QRectF>

#include "render/follow.h"
#include "render/teaching_view.h"
#include "render/zoom_pixels.h"
#include "veltrane/simulation.h"

namespace veltrane {

// The part of the 1000 x 1000 picture a view shows, in picture pixels (ZoomWindow with Qt's points).
struct FieldWindow {
  static constexpr double kMostZoom = ZoomWindow::kMostZoom;
  QPointF origin{0, 0};  // the picture point at the view's top left
  double zoom = 1.0;     // 1: the whole picture

  FieldWindow() = default;
  FieldWindow(const ZoomWindow& w) : origin(w.x, w.y), zoom(w.zoom) {}  // NOLINT(google-explicit-constructor)
  ZoomWindow Plain() const { return {origin.x(), origin.y(), zoom}; }

  double Side() const { return 1000.0 / zoom; }
  QRectF Rect() const { return {origin, QSizeF(Side(), Side())}; }
  FieldWindow Clamped() const { return Plain().Clamped(); }
  // Zoomed by `factor` about `anchor` (a picture point that stays where it is on the view).
  FieldWindow ZoomedBy(double factor, QPointF anchor) const { return Plain().ZoomedBy(factor, anchor.x(), anchor.y()); }
  bool operator==(const FieldWindow&) const = default;
};

// A granule's place on the picture, in picture pixels (continuous).
inline QPointF PicturePoint(double x, double y) {
  QPointF p;
  PicturePointOf(x, y, p.rx(), p.ry());
  return p;
}

// Draws the window of the field into `out` (its size is the device's, Format_RGB32), as
// DrawZoomedPixels does; with the strikes' look, `legendFrom` (the teaching picture) gives the legend
// at the top left.
void DrawZoomed(const Simulation& sim, const StrikeMarks* marks, const FieldWindow& window, const ZoomLook& look,
                const QImage* legendFrom, QImage& out);

inline double DiscDiameter(double d, const FieldWindow& window, int devicePixels) { return DiscDiameter(d, window.Plain(), devicePixels); }

}  // namespace veltrane
