#pragma once
// Fitting the window to the screen it is on. The window is designed at 1220 x 1000; on a screen whose
// available area cannot hold that (with the frame), the whole content is shown uniformly reduced.
//
// The scale is a fraction num/den with a power-of-two denominator, and every design edge e is placed at
// ceil(e * num / den). So a window pixel p lies inside a control exactly when its design point
// floor(p * den / num) lies inside the control's design rectangle: a click hits the control it would hit
// at full size, in integer arithmetic, with no rounding at the borders.

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace veltrane {

struct FitScale {
  static constexpr int kDen = 4096;
  int num = kDen;  // 1:1

  bool IsOne() const { return num == kDen; }
  double Factor() const { return static_cast<double>(num) / kDen; }
  // The window coordinate of a design edge.
  int Edge(int design) const;
  QRect Rect(const QRect& design) const;
  // The design pixel that a window pixel shows.
  QPoint DesignPoint(const QPoint& window) const;
  // A length such as a font size or a border width, never below 1.
  int Length(int design) const;
};

// The largest scale, at most 1:1, at which a design of the given size and its frame fit the available
// area.
FitScale ChooseScale(const QSize& available, const QMargins& frame, const QSize& design);

// Where the window's frame goes: centred in the available area, and where it does not fit, its top left
// corner (the title bar) kept inside it.
QPoint FramePosition(const QRect& available, const QSize& frameSize);

// The field reduced to a smaller size so that no granule vanishes: every target pixel shows the
// brightest pixel of the source block it covers (background is black, granules are the brightest
// colours, the grey strips lie between). No colour is mixed, so a yellow flux stroke stays yellow.
QImage ReduceKeepingBrightest(const QImage& source, const QSize& target);

// The field enlarged with sharp pixels: target pixel t shows source pixel floor(t * source / target), so
// every source pixel covers a whole block and none is blended.
QImage EnlargeSharp(const QImage& source, const QSize& target);

}  // namespace veltrane
