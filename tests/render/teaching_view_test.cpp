// The teaching view against the particle table: struck free granules (Hit, positions from the table)
// stand out in the strike colour, a fresh strike in a ring that fades, the others as the plain picture
// has them, the flux strokes thicker, every mark sized for the field as it is shown; the plain picture
// itself is never touched.

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <memory>

#include "laid_out.h"
#include "render/field_render.h"
#include "render/teaching_view.h"
#include "veltrane/grid_view.h"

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

// A run with strikes older than the fresh ones, and fresh ones: its particles, its picture and marks.
struct StruckRun {
  std::unique_ptr<Simulation> sim;
  FieldRenderer renderer;
  StrikeMarks marks;
  QImage field = NewField();

  explicit StruckRun(int cycles) : sim(testing::LaidOut(1, 2, TwentyThousandFree())) {
    renderer.DrawParticles(field, *sim);
    marks.Observe(*sim);
    for (int k = 0; k < cycles; ++k) {
      const CycleResult c = sim->RunCycle();
      if (c.drawDue) {
        renderer.DrawParticles(field, *sim);
        marks.Observe(*sim);
      }
    }
  }
};

TEST(TeachingView, StruckGranulesStandOutAndThePlainPictureIsUntouched) {
  StruckRun run(3000);
  Simulation& s = *run.sim;
  const QImage before = run.field.copy();
  QImage view;
  DrawTeachingView(run.marks, run.field, s, view, false);  // no legend: every pixel is the granules'
  ASSERT_EQ(std::memcmp(run.field.constBits(), before.constBits(), static_cast<std::size_t>(run.field.sizeInBytes())), 0);

  // Where the view differs from the plain picture: only at marks. A pixel a mark may cover is one
  // within a struck granule's square, a fresh strike's ring, or a flux stroke's three rows.
  const MarkLook look = MarkLookFor(1000);
  const ParticleTable& t = s.Particles();
  QImage covered(run.field.size(), QImage::Format_Grayscale8);
  covered.fill(0);
  auto cover = [&](int32_t x, int32_t y, int half, int wide) {
    for (int32_t r = y - half; r <= y + half; ++r) {
      for (int32_t c = x - (wide ? 0 : half); c <= x + (wide ? 15 : half); ++c) {
        if (Inside(covered, c, r)) covered.setPixel(c, covered.height() - 1 - r, 255);
      }
    }
  };
  int struck = 0, fresh = 0;
  for (int32_t slot = 1; slot <= s.TotalCount; ++slot) {
    const auto i = static_cast<std::size_t>(slot);
    if (t.IsFlux[i] != 0) {
      if (t.IsFlux[i] == 1) cover(t.DrawnX[i], t.DrawnY[i], 1, 1);
    } else if (t.Hit[i] != 0) {
      const bool isFresh = run.marks.Fresh(s, slot);
      cover(t.DrawnX[i], t.DrawnY[i], isFresh ? static_cast<int>(std::ceil(look.ringDiameter / 2)) : look.struckSide / 2, 0);
      ++(isFresh ? fresh : struck);
    }
  }
  ASSERT_GT(struck, 100);
  ASSERT_GT(fresh, 0);
  for (int32_t slot = 1; slot <= s.TotalCount; ++slot) {
    const auto i = static_cast<std::size_t>(slot);
    const int32_t x = t.DrawnX[i], y = t.DrawnY[i];
    if (t.IsFlux[i] != 0 || t.Hit[i] == 0 || !Inside(view, x, y)) continue;
    // A struck granule's square over everything, a fresh strike's ring around it (or another's square
    // over the ring).
    EXPECT_EQ(At(view, x, y), kStruckColour) << "slot " << slot;
    const int ringAt = static_cast<int>(look.ringDiameter / 2 - look.ringWidth / 2);
    if (run.marks.Fresh(s, slot) && Inside(view, x + ringAt, y)) {
      const QRgb edge = At(view, x + ringAt, y);
      const bool ring = qRed(edge) == qGreen(edge) && qGreen(edge) == qBlue(edge) && qRed(edge) >= 96;
      EXPECT_TRUE(ring || edge == kStruckColour) << "slot " << slot << ": " << std::hex << edge;
    }
  }
  for (int32_t r = 0; r < view.height(); ++r) {
    for (int32_t c = 0; c < view.width(); ++c) {
      if (covered.pixel(c, view.height() - 1 - r) == qRgb(0, 0, 0)) {
        ASSERT_EQ(At(view, c, r), At(run.field, c, r)) << "a pixel no mark covers, at " << c << "," << r;
      }
    }
  }
  // A new layout starts afresh: nothing struck, the view the plain picture.
  s.Layout({TwentyThousandFree(), Distribution::Uniform, 2});
  run.marks.Clear();
  run.renderer.DrawParticles(run.field, s);
  run.marks.Observe(s);
  DrawTeachingView(run.marks, run.field, s, view, false);
  for (int32_t slot = 1; slot <= s.TotalCount; ++slot) EXPECT_FALSE(run.marks.Fresh(s, slot));
}

// The marks are sized for the field as shown: on a field shown 768 pixels high (a projector's) a fresh
// strike's ring measures at least 1.5 % of that across and a struck granule at least 3 pixels, large
// marks larger still; on the picture's own 1000 pixels the same shares of 1000.
TEST(TeachingView, MarksAreSizedForTheFieldAsShown) {
  const struct {
    int shown;
    MarkSize size;
  } cases[] = {{768, MarkSize::Normal}, {768, MarkSize::Large}, {1080, MarkSize::Normal}, {1000, MarkSize::Normal},
               {498, MarkSize::Normal}, {200, MarkSize::Normal}, {1080, MarkSize::Large}};
  // One fresh strike in the middle of the field, one long struck granule beside it; no other strikes.
  Parameters p;
  p.FreeCount = 1000;
  p.FluxCount = 10;
  p.TotalCount = 1010;
  auto sim = testing::LaidOut(4, 1, p);
  ParticleTable& t = testing::Writable(*sim);
  std::fill(t.Hit.begin(), t.Hit.end(), 0);
  const int32_t old = 7, fresh = 8;
  t.Hit[old] = 1;
  t.DrawnX[old] = 300;
  t.DrawnY[old] = 300;
  StrikeMarks marks;
  marks.Observe(*sim);
  sim->CountFrom(sim->Cycles + kFreshCycles + 5);
  t.Hit[fresh] = 1;
  t.DrawnX[fresh] = 500;
  t.DrawnY[fresh] = 500;
  marks.Observe(*sim);
  ASSERT_TRUE(marks.Fresh(*sim, fresh));
  ASSERT_FALSE(marks.Fresh(*sim, old));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.shown << " pixels, " << (c.size == MarkSize::Large ? "large" : "normal"));
    const MarkLook look = MarkLookFor(c.shown, c.size);
    EXPECT_GE(look.struckSide, 3);
    EXPECT_EQ(look.struckSide % 2, 1);
    EXPECT_GE(look.ringDiameter, 0.015 * c.shown);
    if (c.size == MarkSize::Large) {
      EXPECT_GT(look.ringDiameter, MarkLookFor(c.shown).ringDiameter);
      EXPECT_GT(look.struckSide, MarkLookFor(c.shown).struckSide);
    }
    // Drawn over a black field of that size: the ring's extent along its row and its column, and the
    // squares of both struck granules.
    QImage shown(c.shown, c.shown, QImage::Format_RGB32);
    shown.fill(Qt::black);
    DrawMarksOver(marks, *sim, shown, c.size);
    const auto centre = [&](int32_t slot) {
      return QPoint(static_cast<int>(std::floor((t.DrawnX[slot] + 0.5) * c.shown / 1000.0)),
                    static_cast<int>(std::floor((999 - t.DrawnY[slot] + 0.5) * c.shown / 1000.0)));
    };
    const QPoint at = centre(fresh);
    int left = c.shown, right = -1, top = c.shown, bottom = -1, rings = 0;
    for (int y = 0; y < c.shown; ++y) {
      for (int x = 0; x < c.shown; ++x) {
        if (shown.pixel(x, y) != kFreshColour) continue;  // a strike seen now: white
        ++rings;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    ASSERT_GT(rings, 0);
    EXPECT_GE(right - left + 1, 0.015 * c.shown) << "across";
    EXPECT_GE(bottom - top + 1, 0.015 * c.shown) << "down";
    EXPECT_LE(right - left + 1, look.ringDiameter + 1);
    EXPECT_NEAR((left + right) / 2.0, at.x(), 1.0);
    EXPECT_NEAR((top + bottom) / 2.0, at.y(), 1.0);
    EXPECT_EQ(shown.pixel(at), kStruckColour) << "the ring is hollow: the struck granule shows inside";
    for (const int32_t slot : {fresh, old}) {
      const QPoint square = centre(slot);
      int across = 0;
      for (int x = 0; x < c.shown; ++x) across += shown.pixel(x, square.y()) == kStruckColour ? 1 : 0;
      EXPECT_EQ(across, look.struckSide) << "slot " << slot;
    }
  }
}

// A fresh strike's ring fades over its cycles: white when first seen, darker every cycle, still
// brighter than the strips at its last.
TEST(TeachingView, AFreshRingFadesOverItsCycles) {
  EXPECT_EQ(FreshRingColour(0), kFreshColour);
  for (int64_t age = 1; age < kFreshCycles; ++age) {
    EXPECT_LT(qRed(FreshRingColour(age)), qRed(FreshRingColour(age - 1))) << age;
    EXPECT_EQ(qRed(FreshRingColour(age)), qBlue(FreshRingColour(age)));
  }
  EXPECT_GT(qRed(FreshRingColour(kFreshCycles - 1)), qRed(RgbOf(kStripValue)));
}

// A strike stays fresh for kFreshCycles cycles after it was first seen, across the count's wrap.
TEST(TeachingView, AStrikeIsFreshForItsCycles) {
  const Parameters p = TwentyThousandFree();
  auto sim = testing::LaidOut(3, 2, p);
  sim->CountFrom(2147483647 - 20);  // the count wraps within the strike's fresh cycles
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
