#pragma once
// The strikes as the teaching view shows them, without Qt (the page for browsers draws them too): free
// granules struck since they last wrapped around an edge as squares in a strike colour, a fresh strike
// (within the last kFreshCycles cycles) ringed in white that fades over those cycles, and the flux
// strokes three rows thick. Colours from the Okabe-Ito set, which viewers with the common forms of
// colour blindness tell apart (vermilion, white, yellow on black, beside the plain view's lavender).
//
// The marks are sized for the field as it is shown, not for the picture: a field shown 768 pixels high
// on a projector gets marks measured in those 768 pixels, so that a strike reads from the back of a
// room at any size and zoom. Pixels as field_pixels.h holds them (0xAARRGGBB, rows from the top).

#include <cstdint>
#include <vector>

#include "render/field_state.h"

namespace veltrane {

inline constexpr uint32_t kStruckColour = 0xffd55e00;    // vermilion
inline constexpr uint32_t kFreshColour = 0xffffffff;     // white: a fresh strike's ring when new
inline constexpr uint32_t kFluxMarkColour = 0xfff0e442;  // yellow
// A strike is fresh for this many cycles after it was first seen.
inline constexpr int32_t kFreshCycles = 40;

// How large the marks are drawn: normal, or large for a big room.
enum class MarkSize { Normal, Large };

// The marks' sizes in the pixels of a field shown `shownHeight` pixels high (never below a few pixels,
// whatever the size): a struck granule's square (an odd side, centred on the granule) and a fresh
// strike's ring, its outer diameter and the width of its line.
struct MarkLook {
  int struckSide = 3;
  double ringDiameter = 9;
  double ringWidth = 2;
};
MarkLook MarkLookFor(int shownHeight, MarkSize size = MarkSize::Normal);

// A fresh strike's ring `age` cycles after it was first seen (0 to kFreshCycles - 1): white, fading
// evenly to a grey by its last cycle.
uint32_t FreshRingColour(int64_t age);

// Where marks are drawn: 32-bit pixels, `stride` pixels from one row to the next.
struct PixelTarget {
  uint32_t* bits = nullptr;
  int width = 0, height = 0;
  int64_t stride = 0;
};

// A ring around the point (cx, cy) (device pixels, continuous): the pixels whose centres lie between
// diameter / 2 - width and diameter / 2 from it, cut at the target's edges.
void DrawRing(const PixelTarget& out, double cx, double cy, double diameter, double width, uint32_t colour);
// A square of `side` pixels (odd) centred on the pixel (column, row from the top), cut at the edges.
void DrawSquare(const PixelTarget& out, int64_t column, int64_t row, int side, uint32_t colour);

// A ring in white around the free granule in slot `slot` where the whole field shown in `out` (scaled
// to the target's size) drew it, sized by `look`: a strike the run stopped at, in the plain view too.
void RingGranule(const PixelTarget& out, const FieldState& sim, int32_t slot, const MarkLook& look);

class StrikeMarks {
 public:
  StrikeMarks();

  // Takes note of the strikes as they stand: a free granule first seen struck now is fresh from this
  // count. Call after every drawing that is shown (and after a layout: a new layout starts afresh).
  void Observe(const FieldState& sim);
  // Forgets every strike seen (a new layout).
  void Clear();
  // Starts following a run that has gone on unseen: the strikes that stand now are not fresh.
  void Begin(const FieldState& sim);

  // The marks over the whole field shown in `out` (the field as drawn for these particles, scaled to
  // the target's size), sized by `look`: the flux strokes thick, the fresh strikes' rings, the struck
  // granules' squares over them, each where the drawing put its granule. `ringed` (a free granule's
  // slot, 0: none) is ringed in white over the other rings, as a strike seen this cycle is.
  void DrawOver(const PixelTarget& out, const FieldState& sim, const MarkLook& look, int32_t ringed = 0) const;
  // The marks over a copy of `plain` (the field as drawn for these particles) into `out`, both
  // FieldWidthPx x FieldHeightPx pixels: the teaching picture, its marks sized for the picture.
  void DrawPixels(const uint32_t* plain, const FieldState& sim, uint32_t* out, MarkSize size = MarkSize::Normal) const;

  // Whether the free granule in slot s is struck, and whether freshly, as the view shows it.
  bool Fresh(const FieldState& sim, int32_t slot) const;
  // Cycles since the free granule in slot s was first seen struck; -1 where it is not struck.
  int64_t Age(const FieldState& sim, int32_t slot) const;

  // The count at which each of slots 1 to `total` was first seen struck (-1: not struck), out and back
  // in: what another StrikeMarks (the page's painter, in a worker of its own) needs to draw the same.
  void CopySeen(int32_t* out, int32_t total) const;
  void AssignSeen(const int32_t* seen, int32_t total);

 private:
  std::vector<int32_t> seenAt_;  // the count when slot s was first seen struck; -1: not struck
  // The fresh strikes of a drawing, ordered by age (room for every slot, made once).
  struct FreshSlot {
    int64_t age;
    int32_t slot;
  };
  mutable std::vector<FreshSlot> fresh_;
};

}  // namespace veltrane
