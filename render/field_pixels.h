#pragma once
// Drawing the particle table into the 1000 x 1000 field picture, held as 32-bit pixels 0xAARRGGBB row
// by row from the top (the layout of a QImage of Format_RGB32): no Qt here, so that the page for
// browsers draws with the same code as the window and the batch tool.
//
// The picture is never cleared between frames: DrawParticles blacks out the pixels that particles have
// left since they were last drawn (DrawnX, DrawnY), repaints the two grey strips and draws every
// particle again in table order, so that afterwards the picture equals clearing it, filling the strips
// and drawing all particles.

#include <cstdint>
#include <vector>

#include "render/field_state.h"
#include "veltrane/simulation.h"

namespace veltrane {

// Colours as the design gives them: decimal values whose low byte is red, then green, then blue.
inline constexpr uint32_t kBackgroundValue = 0;
inline constexpr uint32_t kFreeGranuleValue = 12360603;  // R 155, G 155, B 188
inline constexpr uint32_t kFluxStrokeValue = 4251615;    // R 223, G 223, B 64
inline constexpr uint32_t kStripValue = 3684408;         // R 56, G 56, B 56

// A design colour as a pixel: 0xAARRGGBB, opaque.
constexpr uint32_t RgbOf(uint32_t value) {
  return 0xff000000U | ((value & 0xffU) << 16U) | (value & 0xff00U) | ((value >> 16U) & 0xffU);
}

// The strips: columns [first, first + width), full height. Fixed columns of the picture.
inline constexpr int kStripWidth = 16;
inline constexpr int kStripLeftColumns[] = {490, 455};  // filled in this order
inline constexpr int kFluxStrokeLength = 16;

// Pixel column and row index (counted upwards from the bottom row) of a world position:
// trunc((pixels - 1) * (v - 0.0) / world). A value beyond the range of int32 (or NaN) gives INT32_MIN,
// which lies outside the picture like every other out-of-range pixel.
inline int32_t TruncatedPixel(double p) {
  if (!(p > -2147483648.0 && p < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(p);
}
inline int32_t PixelColumn(double x) { return TruncatedPixel((FieldWidthPx - 1) * (x - 0.0) / WorldWidth); }
inline int32_t PixelRow(double y) { return TruncatedPixel((FieldHeightPx - 1) * (y - 0.0) / WorldHeight); }

// FieldWidthPx x FieldHeightPx pixels, no padding between rows.
inline constexpr std::size_t kFieldPixels = static_cast<std::size_t>(FieldWidthPx) * FieldHeightPx;

class FieldPainter {
 public:
  FieldPainter();

  // Brings the picture up to date with the particles' positions and records where each was drawn:
  // Record, then Paint. Changes nothing of the simulation but DrawnX and DrawnY.
  void DrawParticles(uint32_t* field, Simulation& sim);

  // The drawing's two halves, for a caller that shows the picture less often than the particles are
  // drawn: Record sets DrawnX and DrawnY from the positions, as drawing does; Paint makes the picture
  // what drawing at the recorded pixels gives, erasing what was painted before the recordings.
  void Record(Simulation& sim);
  void Paint(uint32_t* field, const FieldState& sim);

  // Blacks out the whole picture.
  static void ClearField(uint32_t* field);

 private:
  // The pixels painted last (DrawnX and DrawnY as they were at the first recording since), for the
  // erase pass, and a scratch table of picture offsets (-1: off the picture).
  std::vector<int32_t> oldX_, oldY_;
  std::size_t oldCount_ = 0;
  bool recorded_ = false;
  std::vector<int32_t> offset_;
};

}  // namespace veltrane
