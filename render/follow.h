#pragma once
// One granule followed through the run: its path over the last cycles, drawn as a trail on the field
// picture, and its strikes since it was followed; and which granule a point of the field shows. Without
// Qt, on the field's 32-bit pixels (field_pixels.h), so that the window, the batch tool and the page for
// browsers draw the same trail.

#include <cstdint>
#include <vector>

#include "render/strike_marks.h"
#include "veltrane/simulation.h"

namespace veltrane {

inline constexpr uint32_t kTrailColour = 0xff56b4e9;  // sky blue, of the same colour-blind-safe set
// The trail's line and the frame around the granule at its head, in picture pixels.
inline constexpr int kTrailWidth = 3;
inline constexpr int kTrailHeadSide = 25, kTrailHeadWidth = 3;

class Trail {
 public:
  // The positions kept: after each of the last kCycles cycles, and where it stood before them.
  static constexpr int kCycles = 3000;

  Trail();  // room for every position, made once

  // Starts following slot `slot` (1 to TotalCount) from where it stands; the trail starts afresh.
  void Follow(const Simulation& sim, int32_t slot);
  void Stop();
  int32_t Slot() const { return slot_; }  // 0: none followed
  bool Following() const { return slot_ > 0; }

  // After every cycle: the granule's new position, and the strikes it was in (as the free granule
  // struck or as the flux granule that struck).
  void AfterCycle(const Simulation& sim);
  // The positions so far are those a drawing shows: call where the field is drawn, as the drawing
  // records DrawnX and DrawnY, so that the trail ends where the picture shows the granule.
  void MarkDrawn();

  int64_t Strikes() const { return strikes_; }
  int64_t CyclesFollowed() const { return added_ == 0 ? 0 : added_ - 1; }
  // The positions kept, oldest first: all of them, or those up to the last drawing.
  std::size_t Kept() const;
  std::size_t Drawn() const;
  double X(std::size_t k) const { return x_[Index(k)]; }
  double Y(std::size_t k) const { return y_[Index(k)]; }

  // The positions kept, oldest first, out (Kept() of each) and back in, with how many of them the last
  // drawing showed and the strikes so far: what another Trail (the page's painter, in a worker of its
  // own) needs to draw the same trail and say the same of it.
  void CopyPoints(double* x, double* y) const;
  void Assign(int32_t slot, const double* x, const double* y, std::size_t kept, std::size_t drawn, int64_t strikes, int64_t cyclesFollowed);

  // Over the FieldWidthPx x FieldHeightPx picture: the trail up to the last drawing as a line of
  // kTrailWidth pixels (broken where the granule wrapped around an edge), and a frame around its head.
  void DrawPixels(uint32_t* picture) const;

 private:
  std::size_t Index(std::size_t k) const;

  int32_t slot_ = 0;
  std::vector<double> x_, y_;  // a ring of kCycles + 1 positions
  int64_t added_ = 0;          // positions added since Follow
  int64_t drawnUpTo_ = 0;      // positions added at the last drawing
  int64_t strikes_ = 0;
};

// The granule a point of the field shows, or 0: `x`, `y` in picture pixels (continuous, from the top
// left, as PicturePoint maps a granule), within `reach` picture pixels. On the whole field a granule is
// where the picture drew it (a flux granule its stroke); zoomed (`discs`), a disc of its diameter at its
// position. A flux granule within reach is taken before any free one, the nearest of each.
int32_t GranuleAt(const FieldState& sim, double x, double y, double reach, bool discs);

// A heading (radians counter-clockwise from +x, never brought into a range) in degrees, 0 up to 360.
double HeadingDegrees(double angle);

}  // namespace veltrane
