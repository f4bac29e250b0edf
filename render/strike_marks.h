#pragma once
// The strikes as the teaching view shows them, without Qt (the page for browsers draws them too): free
// granules struck since they last wrapped around an edge as larger squares in a strike colour, a fresh
// strike (within the last kFreshCycles cycles) framed larger in white, and the flux strokes three rows
// thick. Colours from the Okabe-Ito set, which viewers with the common forms of colour blindness tell
// apart (vermilion, white, yellow on black, beside the plain view's lavender). Pixels as field_pixels.h
// holds them.

#include <cstdint>
#include <vector>

#include "veltrane/simulation.h"

namespace veltrane {

inline constexpr uint32_t kStruckColour = 0xffd55e00;    // vermilion
inline constexpr uint32_t kFreshColour = 0xffffffff;     // white
inline constexpr uint32_t kFluxMarkColour = 0xfff0e442;  // yellow
// A strike is fresh for this many cycles after it was first seen.
inline constexpr int32_t kFreshCycles = 40;
// Half the side of the squares: 3 x 3 for a struck granule, its frame 9 x 9 for a fresh strike.
inline constexpr int kStruckHalf = 1, kFreshHalf = 4;

class StrikeMarks {
 public:
  StrikeMarks();

  // Takes note of the strikes as they stand: a free granule first seen struck now is fresh from this
  // count. Call after every drawing that is shown (and after a layout: a new layout starts afresh).
  void Observe(const Simulation& sim);
  // Forgets every strike seen (a new layout).
  void Clear();
  // Starts following a run that has gone on unseen: the strikes that stand now are not fresh.
  void Begin(const Simulation& sim);

  // The marks over a copy of `plain` (the field as drawn for these particles) into `out`, both
  // FieldWidthPx x FieldHeightPx pixels.
  void DrawPixels(const uint32_t* plain, const Simulation& sim, uint32_t* out) const;

  // Whether the free granule in slot s is struck, and whether freshly, as the view shows it.
  bool Fresh(const Simulation& sim, int32_t slot) const;

 private:
  std::vector<int32_t> seenAt_;  // the count when slot s was first seen struck; -1: not struck
};

}  // namespace veltrane
