// The teaching view against the particle table: struck free granules (Hit, positions from the table)
// stand out in the strike colour, a fresh strike in a white frame, the others as the plain picture has
// them, the flux strokes thicker; the plain picture itself is never touched.

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>

#include "field_render.h"
#include "laid_out.h"
#include "teaching_view.h"

namespace veltrane {
namespace {

QRgb At(const QImage& image, int32_t column, int32_t rowFromBottom) {
  return image.pixel(column, image.height() - 1 - rowFromBottom);
}

Parameters TwentyThousandFree() {
  Parameters p;
  p.FreeCount = 20000;
  p.FluxCount = 500;
  p.TotalCount = 20500;
  return p;
}

bool Inside(const QImage& image, int32_t column, int32_t rowFromBottom) {
  return column >= 0 && column < image.width() && rowFromBottom >= 0 && rowFromBottom < image.height();
}

TEST(TeachingView, StruckGranulesStandOutAndThePlainPictureIsUntouched) {
  const Parameters p = TwentyThousandFree();
  auto sim = testing::LaidOut(1, 2, p);
  FieldRenderer renderer;
  StrikeMarks marks;
  QImage field = NewField();
  renderer.DrawParticles(field, *sim);
  marks.Observe(*sim);
  // Run until there are strikes older than the fresh ones, then a few cycles more for fresh ones.
  for (int k = 0; k < 3000; ++k) {
    const CycleResult c = sim->RunCycle();
    if (c.drawDue) {
      renderer.DrawParticles(field, *sim);
      marks.Observe(*sim);
    }
  }
  const QImage before = field.copy();
  QImage view;
  DrawTeachingView(marks, field, *sim, view, false);  // no legend: every pixel is the granules'
  ASSERT_EQ(std::memcmp(field.constBits(), before.constBits(), static_cast<std::size_t>(field.sizeInBytes())), 0);

  // Where the view differs from the plain picture: only at marks. A pixel a mark may cover is one
  // within a square of a struck granule, or a flux stroke's three rows.
  const ParticleTable& t = sim->Particles();
  QImage covered(field.size(), QImage::Format_Grayscale8);
  covered.fill(0);
  auto cover = [&](int32_t x, int32_t y, int half, int wide) {
    for (int32_t r = y - half; r <= y + half; ++r) {
      for (int32_t c = x - (wide ? 0 : half); c <= x + (wide ? 15 : half); ++c) {
        if (Inside(covered, c, r)) covered.setPixel(c, covered.height() - 1 - r, 255);
      }
    }
  };
  int struck = 0, fresh = 0;
  for (int32_t s = 1; s <= sim->TotalCount; ++s) {
    const auto i = static_cast<std::size_t>(s);
    if (t.IsFlux[i] != 0) {
      if (t.IsFlux[i] == 1) cover(t.DrawnX[i], t.DrawnY[i], 1, 1);
    } else if (t.Hit[i] != 0) {
      const bool isFresh = marks.Fresh(*sim, s);
      cover(t.DrawnX[i], t.DrawnY[i], isFresh ? kFreshHalf : kStruckHalf, 0);
      ++(isFresh ? fresh : struck);
    }
  }
  ASSERT_GT(struck, 100);
  ASSERT_GT(fresh, 0);
  int marked = 0;
  for (int32_t s = 1; s <= sim->TotalCount; ++s) {
    const auto i = static_cast<std::size_t>(s);
    const int32_t x = t.DrawnX[i], y = t.DrawnY[i];
    if (t.IsFlux[i] != 0 || !Inside(view, x, y)) continue;
    if (t.Hit[i] != 0) {
      // The centre of a struck granule is in the strike colour, unless a flux stroke or a fresh
      // strike's frame lies over it.
      const QRgb centre = At(view, x, y);
      EXPECT_TRUE(centre == kStruckColour || centre == kFluxMarkColour || centre == kFreshColour) << "slot " << s;
      marked += centre == kStruckColour ? 1 : 0;
      if (marks.Fresh(*sim, s) && Inside(view, x + kFreshHalf, y)) {
        const QRgb edge = At(view, x + kFreshHalf, y);
        EXPECT_TRUE(edge == kFreshColour || edge == kFluxMarkColour || edge == kStruckColour) << "slot " << s;
      }
    }
  }
  EXPECT_GT(marked, struck / 2);
  for (int32_t r = 0; r < view.height(); ++r) {
    for (int32_t c = 0; c < view.width(); ++c) {
      if (covered.pixel(c, view.height() - 1 - r) == qRgb(0, 0, 0)) {
        ASSERT_EQ(At(view, c, r), At(field, c, r)) << "a pixel no mark covers, at " << c << "," << r;
      }
    }
  }
  // A new layout starts afresh: nothing struck, the view the plain picture.
  sim->Layout({p, Distribution::Uniform, 2});
  marks.Clear();
  renderer.DrawParticles(field, *sim);
  marks.Observe(*sim);
  DrawTeachingView(marks, field, *sim, view, false);
  for (int32_t s = 1; s <= sim->TotalCount; ++s) EXPECT_FALSE(marks.Fresh(*sim, s));
}

// A strike stays fresh for kFreshCycles cycles after it was first seen, across the count's wrap.
TEST(TeachingView, AStrikeIsFreshForItsCycles) {
  const Parameters p = TwentyThousandFree();
  auto sim = testing::LaidOut(3, 2, p);
  sim->Cycles = 2147483647 - 20;  // the count wraps within the strike's fresh cycles
  StrikeMarks marks;
  marks.Observe(*sim);
  int32_t slot = 0;
  for (int k = 0; slot == 0; ++k) {
    ASSERT_LT(k, 15) << "no strike before the count wraps";
    sim->RunCycle();
    marks.Observe(*sim);
    for (int32_t s = 1; s <= sim->FreeCount && slot == 0; ++s) {
      if (marks.Fresh(*sim, s)) slot = s;
    }
  }
  int fresh = 0;
  for (int k = 0; k < 2 * kFreshCycles; ++k) {
    ASSERT_NE(sim->Particles().Hit[static_cast<std::size_t>(slot)], 0) << "the granule wrapped: choose another seed";
    fresh += marks.Fresh(*sim, slot) ? 1 : 0;
    sim->RunCycle();
    marks.Observe(*sim);
  }
  EXPECT_EQ(fresh, kFreshCycles);
  EXPECT_LT(sim->Cycles, 1000) << "the count wrapped on the way";
}

}  // namespace
}  // namespace veltrane
