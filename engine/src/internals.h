#pragma once
// What the engine keeps besides the state its callers see: the grid's entries, the cycle's scratch
// tables and the worker pool. Sized at construction (the pool's per-thread tables when the number of
// threads is set); a cycle only writes into them.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "motion_kernel.h"
#include "veltrane/simulation.h"
#include "veltrane/thread_choice.h"
#include "worker_pool.h"

namespace veltrane::detail {

using kernels::kCellCodeMask;
using kernels::kNoCellCode;
using kernels::kWrappedFlag;

// Flat cell numbers: i * (GridSize + 1) + j, so that they index GridCount directly.
inline constexpr int32_t kNoCell = -1;
inline constexpr int32_t kCellSlots = (GridSize + 1) * (GridSize + 1);
inline constexpr int32_t kCodeSlots = 2 * kWrappedFlag;
// What the code of a free granule asks for beyond being counted (see the attention table).
inline constexpr uint8_t kClearHit = 1;
inline constexpr uint8_t kTestFlux = 2;

static_assert(GridSize / WorldWidth == 2.0 && GridSize / WorldHeight == 2.0,
              "the computed cell relies on cells of exactly 0.5 world units");

// The flat cell of a position, kNoCell when it lies in no cell (see grid.cpp).
inline int32_t CellOf(double x, double y) {
  // The negated form also sends NaN to "no cell".
  if (!(x > 0.0 && x <= WorldWidth && y > 0.0 && y <= WorldHeight)) return kNoCell;
  const double tx = x * (GridSize / WorldWidth);  // exact
  const double ty = y * (GridSize / WorldHeight);
  auto i = static_cast<int32_t>(tx);  // floor, tx being positive
  auto j = static_cast<int32_t>(ty);
  if (i < tx) ++i;  // ceil
  if (j < ty) ++j;
  return i * (GridSize + 1) + j;
}

// 2 atan(f sin a / (f cos a + 1)) - a from given sin a and cos a.
double DeflectedAngle(double a, double sinA, double cosA, double f);

// Free granules move in blocks of this many slots (block b holds slots 1 + b * kBlock on); the
// threads of a cycle take blocks one at a time.
inline constexpr std::size_t kBlock = 512;
inline constexpr std::size_t kMaxBlocks = (MaxParticles + kBlock - 1) / kBlock;

// The count tables' slots that are summed: every cell's, and a few more up to a whole number of
// vectors (no code points there, so they stay 0).
inline constexpr std::size_t kSummedSlots = (kCellSlots + 7) / 8 * 8;
static_assert(kSummedSlots <= kNoCellCode);

// What one thread keeps while it works on the free granules of a cycle.
struct alignas(64) Part {
  // Counts per cell code, in four tables (neighbouring granules mostly share a cell, and one table
  // would make each increment wait for the one before); slot kNoCellCode takes the granules in no
  // cell and is never summed, and the slots between are never used.
  std::array<std::array<int32_t, kNoCellCode + 1>, 4> counts{};
  // Its own end of its stretch, the blocks not yet taken: front in the low half, back (one past the
  // last) in the high. It takes them from the front; its partner, once nothing else is left, from the
  // back (so a thread held up by the system does not hold up the cycle with blocks of its own).
  alignas(64) std::atomic<uint64_t> own{0};
  // Blocks it moved before the flux granules were indexed, to be counted and tested as soon as they
  // are, by this thread (their granules are in its cache).
  std::array<int32_t, kMaxBlocks> deferred{};
  int32_t taken = 0;  // blocks it took in this cycle
};

struct FluxEntry {
  double y, x;
  int32_t index;
};

// Where the flux granules of a cell can strike: the cell cut into kReachSide squares along each axis,
// row v of the map holding bit u for every square that lies within a diameter of one of them (see
// MapReach).
inline constexpr int32_t kReachSide = 32;
using ReachMap = std::array<uint32_t, kReachSide>;

// Square number of a coordinate v along one axis, counted over the whole world: floor(2 kReachSide v)
// for v >= 0 (the product is exact), towards zero below. A coordinate of cell column (or row) i, which
// lies in ((i - 1) / 2, i / 2], has a number from kReachSide (i - 1) to kReachSide i; modulo kReachSide,
// the cell's far edge shares the number of its first square, and the map marks both.
inline int32_t ReachSquare(double v) { return static_cast<int32_t>(v * (2 * kReachSide)); }

struct Internals {
  explicit Internals(Simulation& owner);

  // The cycle's stages, in order (cycle.cpp).
  void MoveFlux();
  void IndexFluxByCell();
  void MoveFreeAndTest(int32_t part, bool indexed);
  void CountAndTest(Part& part, std::size_t b);
  void FetchFluxIndex() const;
  void ClaimFluxIndex() const;
  void MapReach(std::size_t c);
  static void SumCounts(Part& part);
  void CountFlux(Part& part);
  void Attend(std::size_t i, std::size_t first, int32_t& strikes);
  int32_t Striker(std::size_t c, double x, double y) const;
  int32_t ResolveStrikes();
  void Count();

  std::size_t Bytes() const;

  Simulation& sim;
  ParticleTable& P;

  // The grid's entries. The layout and AddToGrid append (particle, cell) pairs to a log; a cell's list
  // is its entries in log order. A cycle enters the particles 1..TotalCount in ascending order, so its
  // filling is kept as each slot's cell code instead (cycleCodes, slots 1..cycleFilled), which the
  // cycle writes anyway; Enter turns it into the log before appending.
  std::vector<int32_t> gridEntry;
  std::vector<int16_t> gridEntryCell;
  int32_t gridEntries = 0;
  std::vector<int32_t> cycleCodes;  // per slot: flat cell or kNoCellCode, plus kWrappedFlag
  int32_t cycleFilled = 0;
  void Enter(int32_t n, int32_t cell);

  // The heading from which VX and VY of each flux slot were last computed. The cycle recomputes them
  // only when the heading changed, which gives the same numbers as recomputing them every step. Free
  // granules keep their layout heading, so their VX and VY never go stale.
  std::vector<double> fluxVelocityAngle;

  // This cycle's wrap rules.
  kernels::Motion motion{};
  bool keptInside = false;  // whether they keep every granule inside the world (see KeepsInside)
  // The flux granules of each cell: cell c's are fluxByCell[fluxCellStart[c] .. fluxCellStart[c + 1]),
  // sorted by y, and fluxReach[c] shows where they can strike (kept only for cells with flux granules).
  std::array<int32_t, kCellSlots + 1> fluxCellStart{};
  std::array<int32_t, kCellSlots> fluxCellFill{};
  alignas(64) std::array<ReachMap, kCellSlots> fluxReach{};  // a map is two whole cache lines
  std::vector<int32_t> fluxCell;  // cell of flux k (0-based), kNoCell when none
  // The flux granules (0-based) in the order the last cycle's index held them, cell by cell and by y
  // (those in no cell last); entered in this order, each cell's granules come nearly sorted.
  std::vector<int16_t> fluxOrder;
  std::vector<FluxEntry> fluxByCell;
  // The cells that have flux granules in this cycle (fluxCellLists[nowList]), and those that had them
  // in the last (the other list): the two trade places every cycle.
  std::array<std::array<int16_t, kCellSlots>, 2> fluxCellLists{};
  int32_t nowList = 0;
  int32_t fluxCellCount = 0;
  int32_t fluxCellCountBefore = 0;
  const int16_t* FluxCells() const { return fluxCellLists[static_cast<std::size_t>(nowList)].data(); }
  // What a free granule's code asks for beyond being counted (kClearHit, kTestFlux): at first, as for
  // cells without flux granules.
  std::array<uint8_t, kCodeSlots> attention{};

  // The free granules' pass. The blocks are cut into one stretch for every two threads; in each, one
  // thread has the lower end and the other the upper, each alone up to a few blocks before where they
  // met in the last cycle; they contest the few between, and then take what the other has not taken of
  // its own (see RunCycle). A block moved once fluxReady is set is counted and tested at once; the
  // others as soon as it is set, by the thread that moved them.
  // Block b's strikes: the flux granules struck are strikeWith[1 + b * kBlock ..] (blockStrikes[b]
  // of them), in ascending order of the free granule.
  std::size_t blocks = 0;
  std::atomic<bool> fluxClaimed{false};  // a thread has begun the flux stage
  std::atomic<bool> fluxReady{false};
  // A stretch's blocks not yet taken: front in the low half, back (one past the last) in the high.
  struct alignas(64) Stretch {
    std::atomic<uint64_t> range{0};
    // Where its two threads met in the last cycle, for the cycle's blocks and stretches then.
    std::size_t met = 0;
    std::size_t metBlocks = 0;
    std::size_t metStretches = 0;
    std::size_t front = 0;  // its first block in this cycle
  };
  std::vector<Stretch> stretches;  // one per two threads
  std::size_t TakeBlock(int32_t part);  // the block's index, or blocks when none is left
  // Takes a block of `range` from its front or its back; blocks when none is left.
  std::size_t TakeFrom(std::atomic<uint64_t>& range, bool fromFront) const;

  std::vector<int32_t> strikeWith;
  // Written block by block by every thread: on lines of its own, away from what they all read.
  alignas(64) std::array<int32_t, kMaxBlocks> blockStrikes{};
  alignas(64) std::vector<Part> parts;  // one per thread
  int32_t partsInUse = 1;
  int32_t smallestShare = 8192;  // fewest free granules per part (see RunCycle)
  // For tests (see GridView::HoldPart): the part whose worker the system is taken to hold up, -1 for none.
  int32_t heldPart = -1;
  // For tests (see GridView::LetAWorkerIndex): part 0 starts only once a worker has begun the flux stage.
  bool workerIndexes = false;
  WorkerPool pool;
  ThreadChoice choice;  // how many of the pool's threads a cycle large enough to share uses
};

}  // namespace veltrane::detail
