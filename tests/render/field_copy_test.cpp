// The field drawn from copies of a run's tables, as the page's painter draws it in a worker without the
// simulation, against the field drawn from the simulation itself: the picture, the whole field at any
// size with the marks sized for it, the zoomed field with the trail and a ringed strike, a trail
// copied however long it has grown; the whole field as the window drew it before through Qt's images;
// and the words said beside the field.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "laid_out.h"
#include "render/field_render.h"
#include "render/field_words.h"
#include "render/follow.h"
#include "render/zoom_pixels.h"
#include "render/zoom_view.h"

namespace veltrane {
namespace {

Parameters Granules(int32_t free, int32_t flux) {
  Parameters p;
  p.FreeCount = free;
  p.FluxCount = flux;
  p.TotalCount = free + flux;
  return p;
}

// A run's tables copied, slot 0 and all, and a FieldState over the copies.
struct Copies {
  std::vector<double> X, Y, VX, VY, Angle;
  std::vector<int32_t> DrawnX, DrawnY, Hit;
  std::vector<uint8_t> IsFlux;
  FieldState state;
  explicit Copies(const Simulation& sim) {
    const ParticleTable& p = sim.Particles();
    X = p.X, Y = p.Y, VX = p.VX, VY = p.VY, Angle = p.Angle, DrawnX = p.DrawnX, DrawnY = p.DrawnY, Hit = p.Hit, IsFlux = p.IsFlux;
    state.FreeCount = sim.FreeCount;
    state.TotalCount = sim.TotalCount;
    state.Cycles = sim.Cycles;
    state.Diameter = sim.Diameter;
    state.columns = {X.data(), Y.data(), VX.data(), VY.data(), Angle.data(), DrawnX.data(), DrawnY.data(), Hit.data(), IsFlux.data()};
  }
};

// A run with strikes, drawn after every cycle as a slow pace draws it, its marks observed and a flux
// granule followed from its layout.
struct FollowedRun {
  std::unique_ptr<Simulation> sim;
  FieldPainter painter;
  std::vector<uint32_t> field = std::vector<uint32_t>(kFieldPixels);
  StrikeMarks marks;
  Trail trail;
  FollowedRun(int cycles, int32_t follow) : sim(testing::LaidOut(1, 2, Granules(20000, 500))) {
    FieldPainter::ClearField(field.data());
    painter.DrawParticles(field.data(), *sim);
    marks.Observe(*sim);
    trail.Follow(*sim, follow);
    for (int k = 0; k < cycles; ++k) {
      sim->RunCycle();
      trail.AfterCycle(*sim);
      painter.Record(*sim);
      trail.MarkDrawn();
      marks.Observe(*sim);
    }
    painter.Paint(field.data(), *sim);
  }
};

// The marks and the trail as the page's painter takes them over.
void CopyOver(const FollowedRun& run, StrikeMarks& marks, Trail& trail) {
  std::vector<int32_t> seen(static_cast<std::size_t>(run.sim->TotalCount));
  run.marks.CopySeen(seen.data(), run.sim->TotalCount);
  marks.AssignSeen(seen.data(), run.sim->TotalCount);
  std::vector<double> x(run.trail.Kept()), y(run.trail.Kept());
  run.trail.CopyPoints(x.data(), y.data());
  trail.Assign(run.trail.Slot(), x.data(), y.data(), run.trail.Kept(), run.trail.Drawn(), run.trail.Strikes(), run.trail.CyclesFollowed());
}

std::vector<uint32_t> Pixels(int side) { return std::vector<uint32_t>(static_cast<std::size_t>(side) * static_cast<std::size_t>(side)); }

TEST(FieldCopy, ThePainterDrawsFromCopiesWhatTheSimulationDraws) {
  // 3,500 cycles: the trail's ring of 3,001 positions has wrapped, so that the copy starts mid-ring.
  FollowedRun run(3500, 20000 + 37);
  ASSERT_GT(run.sim->Collisions, 0);
  ASSERT_GT(run.trail.CyclesFollowed(), Trail::kCycles);
  const Copies copies(*run.sim);
  StrikeMarks marks;
  Trail trail;
  CopyOver(run, marks, trail);
  EXPECT_EQ(trail.Kept(), run.trail.Kept());
  EXPECT_EQ(trail.Drawn(), run.trail.Drawn());
  EXPECT_EQ(trail.CyclesFollowed(), run.trail.CyclesFollowed());
  for (std::size_t k = 0; k < trail.Kept(); k += 97) {
    EXPECT_EQ(trail.X(k), run.trail.X(k));
    EXPECT_EQ(trail.Y(k), run.trail.Y(k));
  }

  // The picture, painted afresh from the copies (the painter keeps no picture of its own).
  std::vector<uint32_t> picture(kFieldPixels);
  FieldPainter fresh;
  FieldPainter::ClearField(picture.data());
  fresh.Paint(picture.data(), copies.state);
  EXPECT_EQ(picture, run.field);
  std::vector<uint32_t> withTrail = run.field;
  run.trail.DrawPixels(withTrail.data());
  trail.DrawPixels(picture.data());
  EXPECT_EQ(picture, withTrail);

  // The whole field at a screen's sizes (reduced, as it is, enlarged), the marks sized for each, and
  // a strike ringed.
  const int32_t ringed = run.sim->LastStrikes().empty() ? 1 : run.sim->LastStrikes().front().free;
  for (const int side : {737, 1000, 1366}) {
    for (const MarkSize size : {MarkSize::Normal, MarkSize::Large}) {
      SCOPED_TRACE(::testing::Message() << side << " pixels");
      std::vector<uint32_t> fromSim = Pixels(side), fromCopies = Pixels(side);
      DrawWholePixels(withTrail.data(), *run.sim, &run.marks, size, ringed, {fromSim.data(), side, side, side});
      DrawWholePixels(picture.data(), copies.state, &marks, size, ringed, {fromCopies.data(), side, side, side});
      EXPECT_EQ(fromSim, fromCopies);
    }
  }
  // Zoomed, with every part of the look.
  ZoomWindow window;
  window = window.ZoomedBy(6, 500, 500);
  for (const bool strikes : {false, true}) {
    const ZoomLook fromSimLook{strikes, true, MarkSize::Normal, &run.trail, ringed};
    const ZoomLook copyLook{strikes, true, MarkSize::Normal, &trail, ringed};
    std::vector<uint32_t> fromSim = Pixels(720), fromCopies = Pixels(720);
    DrawZoomedPixels(*run.sim, &run.marks, window, fromSimLook, {fromSim.data(), 720, 720, 720});
    DrawZoomedPixels(copies.state, &marks, window, copyLook, {fromCopies.data(), 720, 720, 720});
    EXPECT_EQ(fromSim, fromCopies) << (strikes ? "the strikes' look" : "the plain look");
  }
}

TEST(FieldCopy, AShortTrailAndNoneCopyAsTheyAre) {
  for (const int cycles : {0, 1, 40}) {
    SCOPED_TRACE(::testing::Message() << cycles << " cycles");
    FollowedRun run(cycles, 20000 + 3);
    StrikeMarks marks;
    Trail trail;
    CopyOver(run, marks, trail);
    std::vector<uint32_t> a(kFieldPixels, 0), b(kFieldPixels, 0);
    run.trail.DrawPixels(a.data());
    trail.DrawPixels(b.data());
    EXPECT_EQ(a, b);
    EXPECT_EQ(trail.CyclesFollowed(), cycles);
  }
  Trail none;
  none.Assign(0, nullptr, nullptr, 0, 0, 0, 0);
  EXPECT_FALSE(none.Following());
  EXPECT_EQ(none.Kept(), 0U);
}

// The whole field on a screen: reduced, no colour that the picture does not have and no granule lost
// (as many free granules' pixels as the picture's blocks that hold one); enlarged, every screen pixel
// the picture pixel under it.
TEST(FieldCopy, TheWholeFieldReducedKeepsItsColoursAndEnlargedItsPixels) {
  FollowedRun run(600, 20000 + 1);
  const uint32_t free = RgbOf(kFreeGranuleValue);
  std::vector<uint32_t> small = Pixels(500);
  DrawWholePixels(run.field.data(), *run.sim, nullptr, MarkSize::Normal, 0, {small.data(), 500, 500, 500});
  std::vector<uint32_t> colours(run.field);
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  int blocks = 0;
  for (int y = 0; y < 1000; y += 2) {
    for (int x = 0; x < 1000; x += 2) {
      bool any = false;
      for (int k = 0; k < 4; ++k) any = any || run.field[static_cast<std::size_t>(y + k / 2) * 1000 + static_cast<std::size_t>(x + k % 2)] == free;
      blocks += any ? 1 : 0;
    }
  }
  int shown = 0;
  for (const uint32_t c : small) {
    EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), c));
    shown += c == free ? 1 : 0;
  }
  EXPECT_GT(shown, blocks * 9 / 10) << "free granules' blocks " << blocks;  // the rest under a brighter flux stroke
  std::vector<uint32_t> big = Pixels(1500);
  DrawWholePixels(run.field.data(), *run.sim, nullptr, MarkSize::Normal, 0, {big.data(), 1500, 1500, 1500});
  for (const int t : {0, 1, 2, 749, 1499}) {
    EXPECT_EQ(big[static_cast<std::size_t>(t) * 1500 + static_cast<std::size_t>(t)],
              run.field[static_cast<std::size_t>(t * 2 / 3) * 1000 + static_cast<std::size_t>(t * 2 / 3)]);
  }
}

TEST(FieldCopy, AFluxGranulesHeadingIsALineFromItsCentre) {
  auto sim = testing::LaidOut(2, 1, Granules(1000, 20));
  for (int k = 0; k < 2000; ++k) sim->RunCycle();
  const ParticleTable& p = sim->Particles();
  // The flux granule with the most room ahead of it and beside it (the column's others lie behind).
  int32_t s = 0;
  double room = 0;
  for (int32_t f = sim->FreeCount + 1; f <= sim->TotalCount; ++f) {
    double nearest = 1e9;
    const double v = std::hypot(p.VX[f], p.VY[f]);
    for (int32_t o = 1; o <= sim->TotalCount; ++o) {
      const double dx = p.X[o] - p.X[f], dy = p.Y[o] - p.Y[f];
      if (o != f && dx * p.VX[f] + dy * p.VY[f] > -0.5 * sim->Diameter * v) nearest = std::min(nearest, std::hypot(dx, dy));
    }
    if (nearest > room && p.X[f] > 0.5 && p.X[f] < 9.5 && p.Y[f] > 0.5 && p.Y[f] < 9.5) room = nearest, s = f;
  }
  ASSERT_GT(room, 3 * sim->Diameter);
  double px = 0, py = 0;
  PicturePointOf(p.X[s], p.Y[s], px, py);
  ZoomWindow window{px - 25, py - 25, 20};  // the granule in the middle of a view of 1,000 pixels
  window = window.Clamped();
  std::vector<uint32_t> out = Pixels(1000);
  DrawZoomedPixels(*sim, nullptr, window, ZoomLook{}, {out.data(), 1000, 1000, 1000});
  const double speed = std::hypot(p.VX[s], p.VY[s]);
  const double cx = (px - window.x) * 20, cy = (py - window.y) * 20;
  const double diameter = DiscDiameter(sim->Diameter, window, 1000);
  // Beyond the disc, along the heading (the picture's y grows downwards), the flux colour; beside the
  // line, not.
  for (const double along : {0.8, 1.2, 1.4}) {
    const double x = cx + p.VX[s] / speed * along * diameter, y = cy - p.VY[s] / speed * along * diameter;
    EXPECT_EQ(out[static_cast<std::size_t>(y) * 1000 + static_cast<std::size_t>(x)], RgbOf(kFluxStrokeValue)) << along;
  }
  // Beside it, the field (black, or a strip's grey), not the line.
  for (const auto& [dx, dy] : {std::pair(-p.VY[s], -p.VX[s]), std::pair(p.VY[s], p.VX[s])}) {
    const double x = cx + dx / speed * 1.2 * diameter, y = cy + dy / speed * 1.2 * diameter;
    EXPECT_NE(out[static_cast<std::size_t>(y) * 1000 + static_cast<std::size_t>(x)], RgbOf(kFluxStrokeValue));
  }
}

TEST(FieldCopy, TheWindowPansWithinTheField) {
  const struct {
    ZoomWindow from;
    double right, down;
    ZoomWindow to;
  } cases[] = {{{100, 100, 2}, 0.125, 0, {162.5, 100, 2}},
               {{100, 100, 2}, -1, -1, {0, 0, 2}},
               {{400, 400, 2}, 1, 1, {500, 500, 2}},
               {{0, 0, 1}, 0.5, 0.5, {0, 0, 1}}};
  for (const auto& c : cases) EXPECT_EQ(c.from.Panned(c.right, c.down), c.to);
}

TEST(FieldWords, TheWordsBesideTheField) {
  const struct {
    int64_t n;
    const char* text;
  } counts[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234567, "-1,234,567"}, {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (const auto& c : counts) EXPECT_EQ(GroupedCount(c.n), c.text);

  const Strike strikes[] = {{5678, 10321}, {12, 10400}, {13, 10400}};
  EXPECT_EQ(StrikeStoppedText(1234, std::span(strikes, 1)), "Strike at cycle 1,234: free granule 5,678 struck by flux granule 10,321");
  EXPECT_EQ(StrikeStoppedText(7, strikes), "Strike at cycle 7: free granule 5,678 struck by flux granule 10,321 (and 2 more in that cycle)");
  EXPECT_EQ(StrikeStoppedText(7, {}), "");

  const CaptionWords none = Caption(0, 0, 0, 0, "Full speed");
  EXPECT_EQ(none.rate, "Rate: none yet");
  EXPECT_EQ(none.over, "");
  const CaptionWords one = Caption(1, 2, 1, 2, "1 cycle a second");
  EXPECT_EQ(one.rate, "Rate 2,000 per 1,000 cycles");
  EXPECT_EQ(one.over, "over the last cycle");
  EXPECT_EQ(one.pace, "Pace: 1 cycle a second");
  const CaptionWords many = Caption(123456, 9876543, 1000, 2043, "Full speed");
  EXPECT_EQ(many.cycles, "Cycles 123,456");
  EXPECT_EQ(many.collisions, "Collisions 9,876,543");
  EXPECT_EQ(many.rate, "Rate 2,043 per 1,000 cycles");
  EXPECT_EQ(many.over, "over the last 1,000 cycles");
  EXPECT_EQ(many.recent, "1,000");

  FollowedRun run(300, 20000 + 11);
  const std::vector<std::string> followed = GranuleLines(*run.sim, run.trail, 0);
  ASSERT_EQ(followed.size(), 2U);
  EXPECT_EQ(followed[0], "Flux granule 20,011, followed");
  EXPECT_EQ(followed[1].rfind("heading ", 0), 0U);
  EXPECT_NE(followed[1].find(" in 300 cycles"), std::string::npos) << followed[1];
  Trail none2;
  const std::vector<std::string> asked = GranuleLines(*run.sim, none2, 42);
  ASSERT_EQ(asked.size(), 2U);
  EXPECT_EQ(asked[0], "Free granule 42");
  const ParticleTable& p = run.sim->Particles();
  char where[64];
  std::snprintf(where, sizeof where, "at x %.3f, y %.3f, ", p.X[42], p.Y[42]);
  EXPECT_EQ(asked[1].rfind(where, 0), 0U) << asked[1];
  EXPECT_TRUE(GranuleLines(*run.sim, none2, 0).empty());
}

}  // namespace
}  // namespace veltrane
