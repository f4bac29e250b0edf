#pragma once
// The teaching view: the field picture with the strikes made visible, for a class at the back of a
// room. Free granules struck since they last wrapped around an edge are drawn as larger squares in a
// strike colour, a fresh strike (within the last kFreshCycles cycles) framed larger in white, and the
// flux strokes three rows thick; a legend names the colours. Colours from the Okabe-Ito set, which
// viewers with the common forms of colour blindness tell apart (vermilion, white, yellow on black,
// beside the plain view's lavender).
//
// The plain picture is never touched: the view is drawn into a picture of its own, from the plain one.

#include <QImage>

#include <cstdint>
#include <vector>

#include "veltrane/simulation.h"

namespace veltrane {

enum class FieldViewKind { Plain, Strikes };

inline constexpr QRgb kStruckColour = 0xffd55e00;  // vermilion
inline constexpr QRgb kFreshColour = 0xffffffff;   // white
inline constexpr QRgb kFluxMarkColour = 0xfff0e442;  // yellow
// A strike is fresh for this many cycles after it was first seen.
inline constexpr int32_t kFreshCycles = 40;
// Half the side of the squares: 3 x 3 for a struck granule, its frame 9 x 9 for a fresh strike.
inline constexpr int kStruckHalf = 1, kFreshHalf = 4;
// The legend's box, at the top left of the field, in picture pixels.
inline constexpr int kLegendWidth = 300, kLegendHeight = 96;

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

  // The teaching view of `plain` (the picture as drawn for these particles) into `out`, same size.
  // With `legend`, the legend's box at the top left (it needs a Qt application for its text).
  void Draw(const QImage& plain, const Simulation& sim, QImage& out, bool legend = true) const;

  // Whether the free granule in slot s is struck, and whether freshly, as the view shows it.
  bool Fresh(const Simulation& sim, int32_t slot) const;

 private:
  std::vector<int32_t> seenAt_;  // the count when slot s was first seen struck; -1: not struck
};

}  // namespace veltrane
