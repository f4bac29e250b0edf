#pragma once
// The field on a screen, in the screen's own pixels and without Qt, so that the window and the page for
// browsers show the same: the whole field at any size (the picture reduced keeping its brightest pixels,
// or enlarged sharply, with the teaching view's marks sized for that size), and the field zoomed in,
// drawn from the granules themselves rather than from the picture. Zoomed so far that a granule's
// diameter covers more than one device pixel, a granule is a disc of that diameter, so that a strike
// (two centres closer than one diameter) is seen as two discs that touch; smaller, it is one device
// pixel. Flux granules show their heading as a line from the centre; the grid's cells, where strikes
// can happen, may be drawn as lines.
//
// Positions map as the picture's: world x to 99.9 x picture pixels from the left, world y to
// 1000 - 99.9 y from the top (a granule lies inside the picture pixel it is drawn at). Pixels as
// field_pixels.h holds them (0xAARRGGBB, rows from the top).

#include <cstdint>

#include "render/field_state.h"
#include "render/follow.h"
#include "render/strike_marks.h"

namespace veltrane {

// The part of the 1000 x 1000 picture a view shows, in picture pixels.
struct ZoomWindow {
  static constexpr double kMostZoom = 20.0;
  double x = 0, y = 0;  // the picture point at the view's top left
  double zoom = 1.0;    // 1: the whole picture

  double Side() const { return 1000.0 / zoom; }
  // Zoom within 1 to kMostZoom (NaN: 1), the origin such that the window lies inside the picture.
  ZoomWindow Clamped() const;
  // Zoomed by `factor` about the picture point (ax, ay), which stays where it is on the view.
  ZoomWindow ZoomedBy(double factor, double ax, double ay) const;
  // Moved by fractions of its side, right and down, and clamped.
  ZoomWindow Panned(double right, double down) const;
  bool operator==(const ZoomWindow&) const = default;
};

// A granule's place on the picture, in picture pixels (continuous).
inline void PicturePointOf(double x, double y, double& px, double& py) {
  px = (FieldWidthPx - 1) * x / WorldWidth;
  py = FieldHeightPx - (FieldHeightPx - 1) * y / WorldHeight;
}

struct ZoomLook {
  bool strikes = false;  // the teaching view's colours (`marks` then says which strikes are fresh)
  bool cells = false;    // the grid's cells as lines
  MarkSize marks = MarkSize::Normal;  // the strikes' marks, sized for the view (MarkLookFor)
  const Trail* trail = nullptr;       // a followed granule's trail, where one is followed
  int32_t ringed = 0;                 // a free granule ringed in white, as a strike seen this cycle
};

// The cells' lines: dim beside the granules, but with a contrast of more than 4 to 1 against the black
// field, so that a projector still shows them; at least a pixel wide, two from a view of 500 rows.
inline constexpr uint32_t kCellLineColour = 0xff6e6e96;
int CellLineWidth(int deviceHeight);

// A disc's diameter in device pixels for a granule of world diameter d on a view of `devicePixels`
// across: 99.9 d picture pixels, times the view's device pixels per picture pixel.
double DiscDiameter(double d, const ZoomWindow& window, int devicePixels);

// Draws the window of the field into `out` (the device's size): black, the two strips, the cells where
// asked, then every granule whose disc reaches the window, their headings, a followed granule's trail,
// and with the strikes' look the marks sized for the view (a fresh strike's ring around its disc, and
// over all every struck granule, at least MarkLook's square across). `marks` may be null for the plain
// look.
void DrawZoomedPixels(const FieldState& sim, const StrikeMarks* marks, const ZoomWindow& window, const ZoomLook& look,
                      const PixelTarget& out);

// The whole field at `out`'s size (rows without padding): `picture` (the 1000 x 1000 field as drawn,
// a followed granule's trail on it where there is one) as it is, reduced keeping the brightest pixels
// or enlarged sharply; with `marks`, the teaching view's marks sized for that size; `ringed`, a free
// granule ringed in white (the strike a run stopped at, in the plain view too).
void DrawWholePixels(const uint32_t* picture, const FieldState& sim, const StrikeMarks* marks, MarkSize size, int32_t ringed,
                     const PixelTarget& out);

}  // namespace veltrane
