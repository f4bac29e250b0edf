// A followed granule against the particle table: the trail holds its positions after every cycle (the
// last Trail::kCycles of them), counts the strikes the engine reports for it, and is drawn where the
// picture maps them, up to the last drawing and broken where the granule wrapped; a point of the field
// names the granule drawn there; headings read in degrees.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "laid_out.h"
#include "render/field_render.h"
#include "render/follow.h"
#include "render/zoom_view.h"
#include "veltrane/grid_view.h"

namespace veltrane {
namespace {

Parameters Granules(int32_t free, int32_t flux) {
  Parameters p;
  p.FreeCount = free;
  p.FluxCount = flux;
  p.TotalCount = free + flux;
  return p;
}

bool IsTrail(const std::vector<uint32_t>& picture, int64_t column, int64_t rowFromBottom) {
  if (column < 0 || column >= FieldWidthPx || rowFromBottom < 0 || rowFromBottom >= FieldHeightPx) return false;
  return picture[static_cast<std::size_t>((FieldHeightPx - 1 - rowFromBottom) * FieldWidthPx + column)] == kTrailColour;
}

// Follows a flux granule of a run with strikes cycle by cycle and holds it to the table as it goes.
TEST(Follow, TheTrailHoldsEveryPositionAndTheGranulesStrikes) {
  auto sim = testing::LaidOut(1, 2, Granules(20000, 500));
  // The flux granule that strikes most in the first 1,500 cycles, found by a run of its own.
  int32_t slot = 0;
  {
    auto probe = testing::LaidOut(1, 2, Granules(20000, 500));
    std::vector<int> strikes(static_cast<std::size_t>(probe->TotalCount) + 1);
    for (int k = 0; k < 1500; ++k) {
      probe->RunCycle();
      for (const Strike& s : probe->LastStrikes()) ++strikes[static_cast<std::size_t>(s.flux)];
    }
    for (int32_t s = probe->FreeCount + 1; s <= probe->TotalCount; ++s) {
      if (slot == 0 || strikes[static_cast<std::size_t>(s)] > strikes[static_cast<std::size_t>(slot)]) slot = s;
    }
    ASSERT_GT(strikes[static_cast<std::size_t>(slot)], 0);
  }
  Trail trail;
  trail.Follow(*sim, slot);
  const auto i = static_cast<std::size_t>(slot);
  std::vector<double> xs{sim->Particles().X[i]}, ys{sim->Particles().Y[i]};
  int64_t strikes = 0;
  for (int k = 0; k < 1500; ++k) {
    sim->RunCycle();
    trail.AfterCycle(*sim);
    xs.push_back(sim->Particles().X[i]);
    ys.push_back(sim->Particles().Y[i]);
    for (const Strike& s : sim->LastStrikes()) strikes += s.flux == slot || s.free == slot ? 1 : 0;
  }
  EXPECT_EQ(trail.Slot(), slot);
  EXPECT_EQ(trail.Strikes(), strikes);
  EXPECT_GT(trail.Strikes(), 0);
  EXPECT_EQ(trail.CyclesFollowed(), 1500);
  ASSERT_EQ(trail.Kept(), xs.size());
  for (std::size_t k = 0; k < xs.size(); ++k) {
    ASSERT_EQ(trail.X(k), xs[k]) << k;
    ASSERT_EQ(trail.Y(k), ys[k]) << k;
  }
  // Past kCycles cycles the oldest go: the last kCycles + 1 positions stay, in order.
  for (int k = 0; k < Trail::kCycles; ++k) {
    sim->RunCycle();
    trail.AfterCycle(*sim);
    xs.push_back(sim->Particles().X[i]);
    ys.push_back(sim->Particles().Y[i]);
  }
  ASSERT_EQ(trail.Kept(), static_cast<std::size_t>(Trail::kCycles) + 1);
  const std::size_t first = xs.size() - trail.Kept();
  for (std::size_t k = 0; k < trail.Kept(); k += 97) {
    ASSERT_EQ(trail.X(k), xs[first + k]) << k;
    ASSERT_EQ(trail.Y(k), ys[first + k]) << k;
  }
  // Following afresh starts from where the granule stands; Stop follows none.
  trail.Follow(*sim, slot);
  EXPECT_EQ(trail.Kept(), 1u);
  EXPECT_EQ(trail.Strikes(), 0);
  trail.Stop();
  EXPECT_FALSE(trail.Following());
  trail.Follow(*sim, sim->TotalCount + 1);
  EXPECT_FALSE(trail.Following()) << "a slot beyond the table";
}

// The picture: the drawn positions' pixels in the trail's colour, nothing far from them, nothing of
// the positions after the last drawing, and no line across the field where the granule wrapped.
TEST(Follow, TheTrailIsDrawnUpToTheLastDrawingAndBreaksAtAWrap) {
  auto sim = testing::LaidOut(2, 1, Granules(1000, 10));
  const int32_t slot = sim->FreeCount + 3;
  const auto i = static_cast<std::size_t>(slot);
  ParticleTable& t = testing::Writable(*sim);
  // Near the top edge, rising: it wraps to the bottom within the run.
  t.Y[i] = 9.9;
  Trail trail;
  trail.Follow(*sim, slot);
  bool wrapped = false;
  for (int k = 0; k < 200; ++k) {
    const double before = sim->Particles().Y[i];
    sim->RunCycle();
    trail.AfterCycle(*sim);
    wrapped = wrapped || sim->Particles().Y[i] < before;
    if (k == 149) trail.MarkDrawn();
  }
  ASSERT_TRUE(wrapped) << "the granule did not wrap: choose another start";
  ASSERT_EQ(trail.Drawn(), 151u);
  std::vector<uint32_t> picture(kFieldPixels, RgbOf(kBackgroundValue));
  trail.DrawPixels(picture.data());
  for (std::size_t k = 0; k < trail.Drawn(); ++k) {
    EXPECT_TRUE(IsTrail(picture, PixelColumn(trail.X(k)), PixelRow(trail.Y(k)))) << "position " << k;
  }
  // Every trail pixel lies near a drawn position, or on the frame around the last one.
  const int64_t headC = PixelColumn(trail.X(trail.Drawn() - 1)), headR = PixelRow(trail.Y(trail.Drawn() - 1));
  int64_t trailPixels = 0;
  for (int64_t r = 0; r < FieldHeightPx; ++r) {
    for (int64_t c = 0; c < FieldWidthPx; ++c) {
      if (!IsTrail(picture, c, r)) continue;
      ++trailPixels;
      bool near = std::abs(c - headC) <= kTrailHeadSide / 2 && std::abs(r - headR) <= kTrailHeadSide / 2;
      for (std::size_t k = 0; k < trail.Drawn() && !near; ++k) {
        near = std::abs(c - PixelColumn(trail.X(k))) <= kTrailWidth && std::abs(r - PixelRow(trail.Y(k))) <= kTrailWidth;
      }
      ASSERT_TRUE(near) << "a trail pixel at " << c << "," << r << " far from every drawn position";
    }
  }
  EXPECT_GT(trailPixels, 0);
  // The positions after the last drawing are not on the picture.
  EXPECT_FALSE(IsTrail(picture, PixelColumn(trail.X(trail.Kept() - 1)), PixelRow(trail.Y(trail.Kept() - 1))));
  // No line across the field between the top and the bottom edge.
  const int64_t column = PixelColumn(trail.X(0));
  for (int64_t r = 200; r < 800; ++r) EXPECT_FALSE(IsTrail(picture, column, r)) << "row " << r;
}

TEST(Follow, APointNamesTheGranuleDrawnThere) {
  auto sim = testing::LaidOut(3, 1, Granules(1000, 10));
  FieldRenderer renderer;
  QImage field = NewField();
  renderer.DrawParticles(field, *sim);
  const ParticleTable& t = sim->Particles();
  const int32_t flux = sim->FreeCount + 2;
  const auto fluxAt = QPointF(t.DrawnX[flux] + 10.5, FieldHeightPx - 1 - t.DrawnY[flux] + 0.5);  // on its stroke
  // A free granule with no other granule within 20 picture pixels.
  int32_t free = 0;
  for (int32_t s = 1; s <= sim->FreeCount && free == 0; ++s) {
    bool alone = true;
    for (int32_t o = 1; o <= sim->TotalCount && alone; ++o) {
      alone = o == s || std::hypot(t.DrawnX[o] - t.DrawnX[s], t.DrawnY[o] - t.DrawnY[s]) > 20 + (t.IsFlux[o] != 0 ? 16 : 0);
    }
    if (alone && t.DrawnX[s] > 30 && t.DrawnX[s] < 970 && t.DrawnY[s] > 30 && t.DrawnY[s] < 970) free = s;
  }
  ASSERT_GT(free, 0);
  const auto freeAt = QPointF(t.DrawnX[free] + 0.5, FieldHeightPx - 1 - t.DrawnY[free] + 0.5);
  const struct {
    const char* what;
    QPointF at;
    double reach;
    bool discs;
    int32_t expected;
  } cases[] = {
      {"on a flux stroke", fluxAt, 3, false, flux},
      {"on a free granule", freeAt, 3, false, free},
      {"beside a free granule, within reach", freeAt + QPointF(4, -3), 6, false, free},
      {"beside a free granule, out of reach", freeAt + QPointF(9, 9), 6, false, 0},
      {"a free granule's disc, zoomed", PicturePoint(t.X[free], t.Y[free]) + QPointF(0.2, 0), 0.1, true, free},
      {"nothing", QPointF(-50, -50), 10, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GranuleAt(*sim, c.at.x(), c.at.y(), c.reach, c.discs), c.expected) << c.what;
  // A flux granule within reach is taken before a nearer free one: the free granule moved to just
  // past the end of a flux stroke.
  testing::Writable(*sim).DrawnX[free] = t.DrawnX[flux] + kFluxStrokeLength + 1;
  testing::Writable(*sim).DrawnY[free] = t.DrawnY[flux];
  const int32_t taken = GranuleAt(*sim, t.DrawnX[free] + 0.5, FieldHeightPx - 1 - t.DrawnY[free] + 0.5, 3, false);
  EXPECT_NE(taken, free);
  EXPECT_NE(t.IsFlux[static_cast<std::size_t>(taken)], 0);
  EXPECT_EQ(GranuleAt(*sim, t.DrawnX[free] + 0.5, FieldHeightPx - 1 - t.DrawnY[free] + 0.5, 0.5, false), free) << "the flux out of reach";
}

TEST(Follow, HeadingsReadInDegreesFromZeroToThreeSixty) {
  const double pi = std::numbers::pi;
  const struct {
    double angle, degrees;
  } cases[] = {{0, 0}, {pi / 2, 90}, {-pi / 2, 270}, {pi, 180}, {5 * pi / 2, 90}, {-7 * pi / 2, 90}, {1e-12, 1e-12 * 180 / pi}};
  for (const auto& c : cases) EXPECT_NEAR(HeadingDegrees(c.angle), c.degrees, 1e-9) << c.angle;
  EXPECT_LT(HeadingDegrees(2 * pi - 1e-15), 360.0);
  EXPECT_GE(HeadingDegrees(-1e-300), 0.0);
}

}  // namespace
}  // namespace veltrane
