#pragma once
// A literal, slow transcription of the written algorithms: the record table, the 20 x 20 x 50000
// grid lists (80 MB), the 400-cell scan with the bounds worked out afresh, the full pair scan of the own
// cell, cos and sin at every motion step, the loop indices as shared fields. It exists to hold the engine
// to the written numbers: tests run both side by side and compare every field bit for bit.
//
// Where the written design leaves a choice, the reference makes the engine's: the free granules of every
// distribution start with heading 0, and the strike count has 64 bits.

#include <cstdint>
#include <vector>

#include "veltrane/geometry.h"
#include "veltrane/parameters.h"
#include "veltrane/random.h"
#include "veltrane/simulation.h"

namespace veltrane::literal {

class LiteralSimulation {
 public:
  LiteralSimulation();

  std::vector<TParticle> Particles;  // 1..MaxParticles
  double Diameter = 0.0;
  double DiameterSq = 0.0;
  double Step = 0.0;
  int32_t FreeCount = 0;
  int32_t FluxCount = 0;
  int32_t TotalCount = 0;
  int32_t Distribution = 1;
  int32_t Cycles = 0;
  int32_t LastCycles = 0;
  int64_t Collisions = 0;
  int32_t GridCount[GridSize + 1][GridSize + 1] = {};
  int32_t GridCellX = 0;
  int32_t GridCellY = 0;
  int32_t CurIndex = 0;
  int32_t OtherIndex = 0;
  int32_t ListPos = 0;
  Random Rng;

  // How often the cycle asked for a drawing and for event handling.
  int64_t DrawRequests = 0;
  int64_t PumpRequests = 0;
  // The strikes of the last cycle, in the order they were counted (none after a layout).
  std::vector<Strike> LastStrikes;

  int32_t& GridList(int32_t i, int32_t j, int32_t k);

  void ClearGrid();
  void AddToGrid(int32_t n);
  void FindGridCell(int32_t n);
  void InitializeSimulation(const Parameters& p);
  void RunCycle();
  void Deflect(int32_t p, double f);

 private:
  struct NoTables {};
  explicit LiteralSimulation(NoTables) {}
  friend LiteralSimulation& Fresh();
  bool CellSearch(double x, double y, int32_t& ci, int32_t& cj) const;
  std::vector<int32_t> gridList_;
};

// The program's one reference, every field as a new one has it. Its grid's lists (80 MB) are made once
// per program and kept: entries above a cell's count are never read, so what an earlier run left there
// changes nothing.
LiteralSimulation& Fresh();

}  // namespace veltrane::literal
