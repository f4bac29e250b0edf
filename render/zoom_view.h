#pragma once
// The field enlarged, drawn from the granules themselves rather than from the picture: at a zoom where a
// granule's diameter covers more than one device pixel it is drawn as a disc of that diameter, so that
// a strike (two centres closer than one diameter) can be seen as discs that touch. Smaller, a granule is
// one device pixel. Flux granules show their heading as a line from the centre. The grid's cells, where
// strikes can happen, may be drawn as faint lines.
//
// Positions map as the picture's: world x to 99.9 x picture pixels from the left, world y to
// 1000 - 99.9 y from the top (a granule lies inside the picture pixel it is drawn at).

#include <QImage>
#include <QPointF>
#include <QRectF>

#include "follow.h"
#include "teaching_view.h"
#include "veltrane/simulation.h"

namespace veltrane {

// The part of the 1000 x 1000 picture a view shows, in picture pixels.
struct FieldWindow {
  static constexpr double kMostZoom = 20.0;
  QPointF origin{0, 0};  // the picture point at the view's top left
  double zoom = 1.0;     // 1: the whole picture

  double Side() const { return 1000.0 / zoom; }
  QRectF Rect() const { return {origin, QSizeF(Side(), Side())}; }
  // The window moved and zoomed to stay on the picture: zoom within 1 to kMostZoom, the origin such that
  // the window lies inside the picture.
  FieldWindow Clamped() const;
  // Zoomed by `factor` about `anchor` (a picture point that stays where it is on the view).
  FieldWindow ZoomedBy(double factor, QPointF anchor) const;
  bool operator==(const FieldWindow&) const = default;
};

// A granule's place on the picture, in picture pixels (continuous).
QPointF PicturePoint(double x, double y);

struct ZoomLook {
  bool strikes = false;  // the teaching view's colours (`marks` then says which strikes are fresh)
  bool cells = false;    // the grid's cells as lines
  MarkSize marks = MarkSize::Normal;  // the strikes' marks, sized for the view (MarkLookFor)
  const Trail* trail = nullptr;       // a followed granule's trail, where one is followed
  int32_t ringed = 0;                 // a free granule ringed in white, as a strike seen this cycle
};

// The cells' lines: dim beside the granules, but with a contrast of more than 4 to 1 against the black
// field, so that a projector still shows them; at least a pixel wide, two from a view of 500 rows.
inline constexpr QRgb kCellLineColour = 0xff6e6e96;
int CellLineWidth(int deviceHeight);

// Draws the window of the field into `out` (its size is the device's): black, the two strips, the cells
// where asked, then every granule whose disc reaches the window, a followed granule's trail, and with
// the strikes' look the marks sized for the view (a fresh strike's ring around its disc, and over all
// every struck granule, at least MarkLook's square across). `marks` may be null for the plain look.
// With the strikes' look, `legendFrom` (the teaching picture) gives the legend at the top left.
void DrawZoomed(const Simulation& sim, const StrikeMarks* marks, const FieldWindow& window, const ZoomLook& look,
                const QImage* legendFrom, QImage& out);

// A disc's diameter in device pixels at this zoom, for a granule of world diameter d on a view of
// `devicePixels` across: 99.9 d picture pixels, times the view's device pixels per picture pixel.
double DiscDiameter(double d, const FieldWindow& window, int devicePixels);

}  // namespace veltrane
