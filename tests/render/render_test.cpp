// Drawing the field: the pixel of a position, what each pass paints, and the incremental drawing
// against a picture drawn from nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "laid_out.h"
#include "render/field_render.h"
#include "veltrane/grid_view.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

const QRgb kBlack = RgbOf(kBackgroundValue);
const QRgb kFree = RgbOf(kFreeGranuleValue);
const QRgb kFlux = RgbOf(kFluxStrokeValue);
const QRgb kStrip = RgbOf(kStripValue);

TEST(PixelMapping, TruncatesTowardZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double world;
    int32_t pixel;
  } cases[] = {
      {0.0, 0},     {10.0, 999},  {9.999, 998},  {5.0, 499},        {-0.005, 0},  // -0.4995 cuts to 0
      {-0.01, 0},   {-0.011, -1}, {26.95, 2692}, {1e300, INT32_MIN}, {nan, INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PixelColumn(c.world), c.pixel) << c.world;
    EXPECT_EQ(PixelRow(c.world), c.pixel) << c.world;
  }
}

// A small scene: free granules 1..free, flux granules after them, placed by hand.
class Scene {
 public:
  Scene(int32_t free, int32_t flux) : sim_(std::make_unique<Simulation>()), field_(NewField()) {
    sim_->Layout({Parameters{0.01, 0.005, flux, free, free + flux}, sim_->Distribution, std::nullopt});
  }
  Simulation& sim() { return *sim_; }
  QImage& field() { return field_; }
  void Place(int32_t i, double x, double y) {
    testing::Writable(*sim_).X[i] = x;
    testing::Writable(*sim_).Y[i] = y;
  }
  void Draw() { renderer_.DrawParticles(field_, *sim_); }
  // Pixel at column c, row index r counted from the bottom.
  QRgb At(int c, int r) const { return field_.pixel(c, FieldHeightPx - 1 - r); }

 private:
  std::unique_ptr<Simulation> sim_;
  QImage field_;
  FieldRenderer renderer_;
};

// World coordinates whose pixel is exactly (c, r): the middle of the pixel.
double WorldOf(int pixel) { return (pixel + 0.5) * 10.0 / 999.0; }

TEST(DrawParticles, FreeGranuleIsOnePixelFluxGranuleASixteenPixelStroke) {
  Scene s(1, 1);
  s.Place(1, WorldOf(100), WorldOf(200));
  s.Place(2, WorldOf(300), WorldOf(400));
  s.Draw();
  EXPECT_EQ(s.At(100, 200), kFree);
  EXPECT_EQ(s.At(99, 200), kBlack);
  EXPECT_EQ(s.At(101, 200), kBlack);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(s.At(300 + k, 400), kFlux) << k;
  EXPECT_EQ(s.At(299, 400), kBlack);
  EXPECT_EQ(s.At(316, 400), kBlack);
  EXPECT_EQ(s.sim().Particles().DrawnX[2], 300);
  EXPECT_EQ(s.sim().Particles().DrawnY[2], 400);
}

TEST(DrawParticles, StripsCoverTheirColumnsOnEveryRow) {
  Scene s(1, 0);
  s.Place(1, WorldOf(10), WorldOf(10));
  s.Draw();
  for (const int row : {0, 500, 999}) {
    for (int c = 455; c <= 470; ++c) EXPECT_EQ(s.At(c, row), kStrip) << c;
    for (int c = 490; c <= 505; ++c) EXPECT_EQ(s.At(c, row), kStrip) << c;
    for (const int c : {454, 471, 489, 506}) EXPECT_EQ(s.At(c, row), kBlack) << c;
  }
}

TEST(DrawParticles, StrokeNearTheRightEdgeIsCutNotWrapped) {
  Scene s(1, 1);
  s.Place(2, WorldOf(990), WorldOf(300));
  s.Draw();
  for (int c = 990; c <= 999; ++c) EXPECT_EQ(s.At(c, 300), kFlux) << c;
  EXPECT_EQ(s.At(0, 299), kBlack) << "no wrap to the next row";
  EXPECT_EQ(s.At(0, 300), kBlack) << "no wrap to the row's start";
  // Moving it erases the cut stroke just as cut.
  s.Place(2, WorldOf(600), WorldOf(300));
  s.Draw();
  for (int c = 990; c <= 999; ++c) EXPECT_EQ(s.At(c, 300), kBlack) << c;
}

TEST(DrawParticles, PositionsOffThePictureAreNotDrawnAndNeverWrite) {
  Scene s(3, 1);
  s.Place(1, -0.005, 5.0);  // still column 0
  s.Place(2, -1.0, 5.0);    // off the picture
  s.Place(3, 5.0, 26.95);   // above the top
  s.Place(4, 5.0, 1e300);   // flux granule far away
  s.Draw();
  EXPECT_EQ(s.At(0, PixelRow(5.0)), kFree);
  QImage expected = NewField();
  expected.setPixel(0, FieldHeightPx - 1 - PixelRow(5.0), kFree);
  for (const int first : {455, 490}) {
    for (int r = 0; r < 1000; ++r) {
      for (int c = first; c < first + 16; ++c) expected.setPixel(c, r, kStrip);
    }
  }
  EXPECT_EQ(s.field(), expected);
}

TEST(DrawParticles, ErasesLeftPixelsBlackButGreyInsideAStrip) {
  Scene s(2, 0);
  s.Place(1, WorldOf(100), WorldOf(100));
  s.Place(2, WorldOf(460), WorldOf(100));  // inside the left strip
  s.Draw();
  s.Place(1, WorldOf(103), WorldOf(100));
  s.Place(2, WorldOf(463), WorldOf(100));
  s.Draw();
  EXPECT_EQ(s.At(100, 100), kBlack);
  EXPECT_EQ(s.At(103, 100), kFree);
  EXPECT_EQ(s.At(460, 100), kStrip);
  EXPECT_EQ(s.At(463, 100), kFree);
}

TEST(DrawParticles, LaterSlotsPaintOverEarlierOnes) {
  Scene s(1, 1);
  s.Place(1, WorldOf(305), WorldOf(400));  // under the stroke
  s.Place(2, WorldOf(300), WorldOf(400));
  s.Draw();
  EXPECT_EQ(s.At(305, 400), kFlux);
}

TEST(DrawParticles, ErasingUsesTheSlotWhileDrawingUsesTheFluxMark) {
  // A flux-marked slot among the free slots is drawn as a stroke but erased as a single pixel.
  Scene s(2, 0);
  testing::Writable(s.sim()).IsFlux[2] = 1;
  s.Place(2, WorldOf(600), WorldOf(600));
  s.Draw();
  s.Place(2, WorldOf(600), WorldOf(700));
  s.Draw();
  EXPECT_EQ(s.At(600, 600), kBlack);
  EXPECT_EQ(s.At(601, 600), kFlux) << "only the first pixel of the stroke is erased";
}

TEST(DrawParticles, SecondCallWithoutMotionChangesNothing) {
  Scene s(50, 5);
  for (int32_t i = 1; i <= 55; ++i) s.Place(i, WorldOf(17 * i), WorldOf(13 * i));
  s.Draw();
  const QImage first = s.field().copy();
  s.Draw();
  EXPECT_EQ(s.field(), first);
}

// The picture drawn from nothing: black, the strips, every particle in table order.
QImage DrawnFromNothing(const Simulation& sim) {
  QImage image = NewField();
  for (const int first : {490, 455}) {
    for (int r = 0; r < FieldHeightPx; ++r) {
      for (int c = first; c < first + 16; ++c) image.setPixel(c, r, kStrip);
    }
  }
  auto set = [&](int64_t c, int64_t r, QRgb colour) {
    if (c >= 0 && c < FieldWidthPx && r >= 0 && r < FieldHeightPx) {
      image.setPixel(static_cast<int>(c), FieldHeightPx - 1 - static_cast<int>(r), colour);
    }
  };
  for (int32_t i = 1; i <= sim.TotalCount; ++i) {
    const auto c = static_cast<int64_t>(std::trunc(999 * sim.Particles().X[i] / 10.0));
    const auto r = static_cast<int64_t>(std::trunc(999 * sim.Particles().Y[i] / 10.0));
    if (sim.Particles().IsFlux[i]) {
      for (int k = 0; k < 16; ++k) set(c + k, r, kFlux);
    } else {
      set(c, r, kFree);
    }
  }
  return image;
}

// The main guarantee of the incremental drawing: whatever moved, wrapped or turned, no stale pixel is
// ever left behind. Runs at the drawing cadence of the window, and across a new layout.
TEST(DrawParticles, IncrementalPictureEqualsThePictureDrawnFromNothing) {
  struct Case {
    int32_t distribution;
    double diameter;
    int32_t free;
  };
  for (const Case c : {Case{1, 0.01, 49500}, Case{2, 0.05, 10000}, Case{3, 0.01, 3000}, Case{4, 0.005, 1000}}) {
    auto sim = testing::LaidOut(3, c.distribution, ValidateParameters({c.diameter, c.diameter / 2, 500, c.free}));
    QImage field = NewField();
    FieldRenderer renderer;
    int draws = 0;
    std::string failure;
    renderer.DrawParticles(field, *sim);
    ASSERT_EQ(field, DrawnFromNothing(*sim)) << "first drawing of the layout";
    for (int k = 0; k < 400; ++k) {
      if (!sim->RunCycle().drawDue) continue;
      renderer.DrawParticles(field, *sim);
      ++draws;
      if (failure.empty() && field != DrawnFromNothing(*sim)) failure = "after drawing " + std::to_string(draws);
    }
    EXPECT_TRUE(failure.empty()) << failure << ", distribution " << c.distribution;
    EXPECT_EQ(draws, 40);
    EXPECT_GT(sim->Collisions, 0);

    // A new layout over the old picture: clear, then draw.
    sim->Layout({ValidateParameters({0.02, 0.01, 100, 2000}), Distribution::Uniform, std::nullopt});
    FieldRenderer::ClearField(field);
    renderer.DrawParticles(field, *sim);
    EXPECT_EQ(field, DrawnFromNothing(*sim)) << "after a new layout";
  }
}

// The window records the pixels at every drawing and paints only when it shows the picture: after any
// number of recordings, one painting gives the picture and the DrawnX/DrawnY of drawing every time.
// (Not with a flux mark on a free slot, which no layout makes: drawing each time leaves a trail of
// its stroke, one pixel erased at a time, along every position drawn.)
TEST(DrawParticles, RecordingsPaintedLaterGiveThePictureOfDrawingEachTime) {
  for (const int distribution : {1, 4}) {
    const Parameters p = ValidateParameters({0.02, 0.01, 200, 3000});
    auto eager = testing::LaidOut(9, distribution, p);
    auto lazy = testing::LaidOut(9, distribution, p);
    QImage eagerField = NewField();
    QImage lazyField = NewField();
    FieldRenderer eagerRenderer;
    FieldRenderer lazyRenderer;
    eagerRenderer.DrawParticles(eagerField, *eager);
    lazyRenderer.DrawParticles(lazyField, *lazy);
    int paintings = 0;
    for (int k = 1; k <= 300; ++k) {
      const bool draw = eager->RunCycle().drawDue;
      ASSERT_EQ(lazy->RunCycle().drawDue, draw);
      if (!draw) continue;
      eagerRenderer.DrawParticles(eagerField, *eager);
      lazyRenderer.Record(*lazy);
      if (k % 70 > 40) continue;  // runs of recordings without a painting, of different lengths
      lazyRenderer.Paint(lazyField, *lazy);
      ++paintings;
      ASSERT_EQ(lazyField, eagerField) << "cycle " << k << ", distribution " << distribution;
      for (int32_t i = 1; i <= lazy->TotalCount; ++i) {
        ASSERT_EQ(lazy->Particles().DrawnX[i], eager->Particles().DrawnX[i]) << i;
        ASSERT_EQ(lazy->Particles().DrawnY[i], eager->Particles().DrawnY[i]) << i;
      }
    }
    EXPECT_GT(paintings, 5);
    EXPECT_GT(eager->Collisions, 0);
  }
}

}  // namespace
}  // namespace veltrane
