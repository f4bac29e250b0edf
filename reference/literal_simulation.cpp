/*
 * Runs the particle model in plain steps. InitializeSimulation places the free granules in slots 1
 * to FreeCount and the flux particles straight after them; RunCycle then moves every particle,
 * rebuilds the grid and looks for strikes between particles of the same cell. The grid and the
 * loop indices are shared fields that these calls overwrite. The layout reads Distribution and
 * draws from Rng without setting up either, so a caller does that beforehand.
 */
#include "reference/literal_simulation.h"

#include "veltrane/maths.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace veltrane::literal {

LiteralSimulation::LiteralSimulation()
    : Particles(static_cast<std::size_t>(MaxParticles) + 1),
      gridList_(static_cast<std::size_t>(GridSize) * GridSize * MaxParticles) {}

LiteralSimulation& Fresh() {
  static LiteralSimulation shared;
  // Both large tables are moved out first, because the assignment below replaces them with the
  // empty vectors of the NoTables constructor. A reference kept from an earlier call sees the
  // reset object.
  std::vector<TParticle> particles = std::move(shared.Particles);
  std::vector<int32_t> lists = std::move(shared.gridList_);
  shared = LiteralSimulation(LiteralSimulation::NoTables{});
  std::fill(particles.begin(), particles.end(), TParticle{});
  shared.Particles = std::move(particles);
  shared.gridList_ = std::move(lists);
  return shared;
}

int32_t& LiteralSimulation::GridList(int32_t i, int32_t j, int32_t k) {
  return gridList_[(static_cast<std::size_t>(i - 1) * GridSize + static_cast<std::size_t>(j - 1)) * MaxParticles +
                   static_cast<std::size_t>(k - 1)];
}

bool LiteralSimulation::CellSearch(double x, double y, int32_t& ci, int32_t& cj) const {
  for (int32_t i = 1; i <= 20; ++i) {
    for (int32_t j = 1; j <= 20; ++j) {
      const double xLow = (i - 1) * WorldWidth / 20;
      const double xHigh = i * WorldWidth / 20;
      const double yLow = (j - 1) * WorldHeight / 20;
      const double yHigh = j * WorldHeight / 20;
      // Cells are open below and closed above, so a point on a shared border belongs to the lower
      // cell only, while x = 0, NaN or a position outside the world matches none.
      if (!(xLow < x)) continue;
      if (!(x <= xHigh)) continue;
      if (!(yLow < y)) continue;
      if (!(y <= yHigh)) continue;
      ci = i;
      cj = j;
      return true;
    }
  }
  return false;
}

void LiteralSimulation::ClearGrid() {
  for (int32_t i = 1; i <= 20; ++i) {
    for (int32_t j = 1; j <= 20; ++j) GridCount[i][j] = 0;
  }
}

void LiteralSimulation::AddToGrid(int32_t n) {
  int32_t i = 0;
  int32_t j = 0;
  const TParticle& p = Particles[static_cast<std::size_t>(n)];
  if (CellSearch(p.X, p.Y, i, j)) {
    GridCount[i][j] = GridCount[i][j] + 1;
    GridList(i, j, GridCount[i][j]) = n;
  }
}

void LiteralSimulation::FindGridCell(int32_t n) {
  GridCellX = 0;
  GridCellY = 0;
  int32_t i = 0;
  int32_t j = 0;
  const TParticle& p = Particles[static_cast<std::size_t>(n)];
  if (CellSearch(p.X, p.Y, i, j)) {
    GridCellX = i;
    GridCellY = j;
  }
}

void LiteralSimulation::InitializeSimulation(const Parameters& p) {
  Diameter = p.Diameter;
  Step = p.Step;
  FluxCount = p.FluxCount;
  FreeCount = p.FreeCount;
  TotalCount = p.TotalCount;
  DiameterSq = Diameter * Diameter;
  Collisions = 0;
  LastStrikes.clear();
  Cycles = 0;
  LastCycles = 0;
  ClearGrid();

  const auto n = static_cast<int32_t>(std::round(std::sqrt(static_cast<double>(FreeCount))));
  const double F = 10.0 / (n + 1) / (n + 2);
  for (int32_t i = 1; i <= FreeCount; ++i) {
    const int32_t q = i / n;
    const int32_t r = i % n;
    const double W = 10 - 2 * Diameter;
    TParticle& P = Particles[static_cast<std::size_t>(i)];
    if (Distribution == 2 || Distribution == 4) {
      // Separate statements fix the order of the three draws; within one expression C++ would
      // leave it open.
      const int32_t a = Rng(4);
      const int32_t b = Rng(n);
      const int32_t c = Rng(i);
      P.X = static_cast<double>(b) * W / static_cast<double>(n) + static_cast<double>(a * 2) * Diameter;
      if (Distribution == 2) {
        P.Y = W - static_cast<double>(c) * W / static_cast<double>(FreeCount);
      } else {
        const double c2 = static_cast<double>(c) * static_cast<double>(c);  // exact: below 2^53
        const double f2 = static_cast<double>(FreeCount) * static_cast<double>(FreeCount);
        P.Y = W - c2 * W / f2;
      }
    } else if (Distribution == 3) {
      P.X = (static_cast<double>(r) / static_cast<double>(n)) * W + 2.0 * Diameter;
      // Rows thin out downwards: the gap below row q is 2 * (q + 2) * F.
      P.Y = 10.0 - F * static_cast<double>((q + 1) * (q + 2) + 1);
    } else {
      P.X = static_cast<double>(r) * W / static_cast<double>(n);
      P.Y = static_cast<double>(q) * W / static_cast<double>(n) + 2.0 * Diameter;
    }
    AddToGrid(i);
    P.DrawnX = 0;
    P.DrawnY = 0;
    P.Angle = 0;
    P.VX = Cos(P.Angle) * Step;
    P.VY = Sin(P.Angle) * Step;
    P.Hit = 0;
    P.IsFlux = 0;
  }
  for (int32_t k = 1; k <= FluxCount; ++k) {
    const int32_t m = FreeCount + k;
    TParticle& P = Particles[static_cast<std::size_t>(m)];
    P.X = Diameter + 4.9;
    P.Y = 2 + static_cast<double>(k - 1) * Diameter;
    AddToGrid(m);
    P.DrawnX = 0;
    P.DrawnY = 0;
    P.Angle = std::numbers::pi / 2;
    P.VX = 0;
    P.VY = Step;
    P.Hit = 0;
    P.IsFlux = 1;
  }
}

// A heading of 0 stays 0, and a larger f turns less: from pi / 2, f = 25 gives about 1.491 and f =
// 34 about 1.512. Only Angle changes, so the velocity follows in the next cycle.
void LiteralSimulation::Deflect(int32_t p, double f) {
  TParticle& P = Particles[static_cast<std::size_t>(p)];
  const double a = P.Angle;
  P.Angle = 2 * Atan(f * Sin(a) / (f * Cos(a) + 1)) - a;
}

void LiteralSimulation::RunCycle() {
  LastStrikes.clear();
  ClearGrid();
  for (CurIndex = 1; CurIndex <= TotalCount; ++CurIndex) {
    TParticle& P = Particles[static_cast<std::size_t>(CurIndex)];
    const double h = Diameter / 2;
    P.VX = Cos(P.Angle) * Step;
    P.VY = Sin(P.Angle) * Step;
    P.X = P.X + P.VX;
    P.Y = P.Y + P.VY;
    // With Diameter 0.01 and Step 0.0025, a Y below 0.0075 moves to 9.99, which the next test
    // (above 9.9925) leaves alone. Wrapping clears Hit, so the granule can be struck again.
    if (h + Step > P.Y) {
      P.Y = 10.0 - Diameter;
      P.Hit = 0;
    }
    if (10.0 - h - Step < P.Y) {
      P.Y = 0.0 + Diameter;
      P.Hit = 0;
    }
    if (h + Step > P.X) {
      P.X = 10.0 - Diameter;
      P.Hit = 0;
    }
    if (10.0 - h - Step < P.X) {
      P.X = 0.0 + Diameter;
      P.Hit = 0;
    }
    AddToGrid(CurIndex);
  }
  if (TotalCount >= 2) {
    for (CurIndex = 1; CurIndex <= TotalCount; ++CurIndex) {
      FindGridCell(CurIndex);
      if (GridCellX + GridCellY == 0) continue;
      const int32_t n = GridCount[GridCellX][GridCellY];
      for (ListPos = 1; ListPos <= n; ++ListPos) {
        OtherIndex = GridList(GridCellX, GridCellY, ListPos);
        if (OtherIndex == CurIndex) continue;
        TParticle& cur = Particles[static_cast<std::size_t>(CurIndex)];
        const TParticle& other = Particles[static_cast<std::size_t>(OtherIndex)];
        const double d2 = (cur.X - other.X) * (cur.X - other.X) + (cur.Y - other.Y) * (cur.Y - other.Y);
        // The current particle must be the free one, so a pair counts once although the scan meets
        // it from both sides. Hit then bars further strikes until the granule wraps.
        if (d2 < DiameterSq && cur.Hit == 0 && cur.IsFlux == 0 && other.IsFlux == 1) {
          Collisions = Collisions + 1;
          cur.Hit = -1;
          LastStrikes.push_back({CurIndex, OtherIndex});
          Deflect(OtherIndex, 25);
          // Flux slots run from FreeCount + 1 to TotalCount; the two bounds keep the neighbours'
          // turn within them.
          if (OtherIndex + 1 <= TotalCount) Deflect(OtherIndex + 1, 34);
          if (OtherIndex - 1 > FreeCount) Deflect(OtherIndex - 1, 34);
        }
      }
    }
  }
  // Tested before the count goes up, whereas the pump is tested after: from Cycles = 0, the first
  // cycle asks for event handling and the second for a drawing.
  if (Cycles % 10 == 1) ++DrawRequests;
  if (Cycles == 2147483647) {
    Cycles = 0;
  } else {
    Cycles = Cycles + 1;
  }
  if (Cycles % 10 == 1) ++PumpRequests;
}

}  // namespace veltrane::literal
