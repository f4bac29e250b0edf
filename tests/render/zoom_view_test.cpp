// The zoomed field against the particle table: a granule is a disc of its true diameter once that
// covers more than a device pixel (one pixel before), centred where the picture maps it; the window
// keeps the point under the pointer where it zooms and never leaves the field; the cells' lines and the
// teaching view's colours where asked.

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

#include "laid_out.h"
#include "render/field_render.h"
#include "render/zoom_view.h"

namespace veltrane {
namespace {

const QRgb kFree = RgbOf(kFreeGranuleValue);

Parameters Free(int32_t free, double diameter) {
  Parameters p;
  p.FreeCount = free;
  p.FluxCount = 10;
  p.TotalCount = free + 10;
  p.Diameter = diameter;
  p.Step = diameter / 4;
  return p;
}

// The free granule nearest the picture point (300, 500), away from the strips and the flux column,
// whose nearest other granule is farther than `room` picture pixels.
int32_t LoneGranule(const Simulation& sim, double room) {
  const ParticleTable& t = sim.Particles();
  int32_t best = 0;
  double bestDistance = 1e9;
  for (int32_t s = 1; s <= sim.FreeCount; ++s) {
    const QPointF at = PicturePoint(t.X[s], t.Y[s]);
    if (at.x() < 100 || at.x() > 400 || at.y() < 100 || at.y() > 900) continue;
    bool alone = true;
    for (int32_t o = 1; o <= sim.TotalCount && alone; ++o) {
      const QPointF other = PicturePoint(t.X[o], t.Y[o]);
      alone = o == s || std::hypot(other.x() - at.x(), other.y() - at.y()) > room;
    }
    const double d = std::hypot(at.x() - 300, at.y() - 500);
    if (alone && d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

// The run of the colour along the row through `centre`, in device pixels.
int RunThrough(const QImage& image, QPoint centre, QRgb colour) {
  if (image.pixel(centre) != colour) return 0;
  int left = centre.x(), right = centre.x();
  while (left > 0 && image.pixel(left - 1, centre.y()) == colour) --left;
  while (right + 1 < image.width() && image.pixel(right + 1, centre.y()) == colour) ++right;
  return right - left + 1;
}

TEST(ZoomView, AGranuleIsADiscOfItsTrueDiameterOnceThatExceedsAPixel) {
  const struct {
    double diameter;
    double zoom;
    int device;  // the view's side in device pixels
  } cases[] = {{0.01, 20, 1000}, {0.01, 5, 1000},  {0.01, 1.5, 1000}, {0.05, 4, 737},
               {0.005, 20, 737}, {0.005, 1.2, 737}, {0.05, 1, 1000},   {0.002, 3, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "diameter " << c.diameter << ", zoom " << c.zoom << ", " << c.device << " pixels");
    auto sim = veltrane::testing::LaidOut(3, 2, Free(2000, c.diameter));
    const int32_t s = LoneGranule(*sim, 6 * 99.9 * c.diameter + 3);
    ASSERT_GT(s, 0);
    const QPointF at = PicturePoint(sim->Particles().X[s], sim->Particles().Y[s]);
    FieldWindow window;
    window.zoom = c.zoom;
    window.origin = at - QPointF(window.Side() / 2, window.Side() / 2);
    window = window.Clamped();
    QImage out(c.device, c.device, QImage::Format_RGB32);
    DrawZoomed(*sim, nullptr, window, ZoomLook{}, nullptr, out);
    const double k = c.device / window.Side();
    const QPointF device = (at - window.origin) * k;
    const QPoint centre(static_cast<int>(std::floor(device.x())), static_cast<int>(std::floor(device.y())));
    const double expected = DiscDiameter(c.diameter, window, c.device);
    EXPECT_NEAR(expected, 99.9 * c.diameter * c.zoom * c.device / 1000, 1e-9);
    const int across = RunThrough(out, centre, kFree);
    if (expected <= 1) {
      EXPECT_EQ(across, 1) << "a granule of a pixel or less is one pixel";
    } else {
      EXPECT_NEAR(across, expected, 1.0) << "drawn across " << across << " pixels";
    }
  }
}

TEST(ZoomView, EveryGranuleInTheWindowIsDrawnWhereThePictureHasIt) {
  auto sim = veltrane::testing::LaidOut(5, 1, Free(20000, 0.01));
  FieldRenderer renderer;
  QImage plain = NewField();
  renderer.DrawParticles(plain, *sim);
  FieldWindow window;
  window.zoom = 8;
  window.origin = {420, 300};  // over both strips and the flux column
  window = window.Clamped();
  QImage out(1000, 1000, QImage::Format_RGB32);
  DrawZoomed(*sim, nullptr, window, ZoomLook{}, nullptr, out);
  const ParticleTable& t = sim->Particles();
  int seen = 0;
  for (int32_t s = 1; s <= sim->FreeCount; ++s) {
    const QPointF at = PicturePoint(t.X[s], t.Y[s]);
    if (!window.Rect().contains(at)) continue;
    ++seen;
    // The picture has the granule in the pixel its point lies in.
    EXPECT_EQ(static_cast<int>(at.x()), PixelColumn(t.X[s]));
    const QPointF d = (at - window.origin) * (1000 / window.Side());
    const QRgb colour = out.pixel(static_cast<int>(d.x()), static_cast<int>(d.y()));
    EXPECT_TRUE(colour == kFree || colour == RgbOf(kFluxStrokeValue)) << "granule " << s;
  }
  EXPECT_GT(seen, 100);
  // The strips, where no granule is: as the picture's grey.
  const double stripLeft = (455 - window.origin.x()) * (1000 / window.Side());
  int grey = 0;
  for (int y = 0; y < 1000; ++y) grey += out.pixel(static_cast<int>(stripLeft) + 3, y) == RgbOf(kStripValue);
  EXPECT_GT(grey, 900);
}

TEST(ZoomView, TheWindowKeepsThePointUnderThePointerAndStaysOnTheField) {
  const struct {
    double zoomFrom, factor;
    QPointF origin, anchor;
    bool clamped;
  } cases[] = {{1, 2, {0, 0}, {300, 400}, false},   {2, 1.5, {100, 200}, {350, 380}, false},
               {4, 4, {500, 500}, {620, 600}, false}, {1, 1.25, {0, 0}, {0, 0}, false},
               {10, 4, {0, 0}, {20, 20}, true},       {2, 0.25, {200, 200}, {300, 300}, true},
               {1, 2, {0, 0}, {999, 999}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "zoom " << c.zoomFrom << " by " << c.factor);
    FieldWindow w;
    w.zoom = c.zoomFrom;
    w.origin = c.origin;
    const FieldWindow z = w.ZoomedBy(c.factor, c.anchor);
    EXPECT_GE(z.zoom, 1.0);
    EXPECT_LE(z.zoom, FieldWindow::kMostZoom);
    EXPECT_GE(z.origin.x(), 0);
    EXPECT_GE(z.origin.y(), 0);
    EXPECT_LE(z.origin.x() + z.Side(), 1000 + 1e-9);
    EXPECT_LE(z.origin.y() + z.Side(), 1000 + 1e-9);
    const QPointF before = (c.anchor - w.origin) / w.Side(), after = (c.anchor - z.origin) / z.Side();
    if (c.clamped) {
      EXPECT_TRUE(z.zoom == FieldWindow::kMostZoom || z.zoom == 1.0);
    } else {
      EXPECT_NEAR(before.x(), after.x(), 1e-9);
      EXPECT_NEAR(before.y(), after.y(), 1e-9);
    }
  }
  FieldWindow off;
  off.zoom = 3;
  off.origin = {-50, 5000};
  EXPECT_EQ(off.Clamped().origin, QPointF(0, 1000 - off.Side()));
  off.zoom = std::nan("");
  EXPECT_EQ(off.Clamped().zoom, 1.0);
}

TEST(ZoomView, TheCellsAndTheStrikesShowWhereAsked) {
  auto sim = veltrane::testing::LaidOut(1, 2, Free(20000, 0.01));
  StrikeMarks marks;
  marks.Observe(*sim);
  for (int k = 0; k < 3000; ++k) {
    if (sim->RunCycle().drawDue) marks.Observe(*sim);
  }
  const ParticleTable& t = sim->Particles();
  int32_t struck = 0;
  for (int32_t s = 1; s <= sim->FreeCount && struck == 0; ++s) {
    const QPointF at = PicturePoint(t.X[s], t.Y[s]);
    if (t.Hit[s] != 0 && !marks.Fresh(*sim, s) && at.x() > 60 && at.x() < 940 && at.y() > 60 && at.y() < 940) struck = s;
  }
  ASSERT_GT(struck, 0) << "a run of 3,000 cycles strikes";
  const QPointF at = PicturePoint(t.X[struck], t.Y[struck]);
  FieldWindow window;
  window.zoom = 10;
  window.origin = at - QPointF(50, 50);
  window = window.Clamped();
  QImage plain(1000, 1000, QImage::Format_RGB32), strikes(1000, 1000, QImage::Format_RGB32), cells(1000, 1000, QImage::Format_RGB32);
  DrawZoomed(*sim, &marks, window, ZoomLook{false, false}, nullptr, plain);
  DrawZoomed(*sim, &marks, window, ZoomLook{true, false}, nullptr, strikes);
  DrawZoomed(*sim, &marks, window, ZoomLook{false, true}, nullptr, cells);
  const QPointF d = (at - window.origin) * 10.0;
  const QPoint centre(static_cast<int>(d.x()), static_cast<int>(d.y()));
  EXPECT_EQ(plain.pixel(centre), kFree);
  EXPECT_EQ(strikes.pixel(centre), kStruckColour);
  // A cell line: world x a multiple of 0.5 inside the window, on rows where no granule lies on it.
  const double cellColumn = std::ceil(window.origin.x() / 49.95) * 49.95;
  const int x = static_cast<int>((cellColumn - window.origin.x()) * 10.0);
  int lines = 0, dark = 0;
  for (int y = 0; y < 1000; ++y) {
    lines += cells.pixel(x, y) == kCellLineColour;
    dark += plain.pixel(x, y) == kCellLineColour;
  }
  EXPECT_GT(lines, 800);
  EXPECT_EQ(dark, 0);
}

}  // namespace
}  // namespace veltrane
