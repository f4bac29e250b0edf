#pragma once
// What the engine keeps besides the state its callers see, in named parts: the grid's log, the flux
// granules' index, the block scheduler, each thread's counts, the worker pool and the choice of threads.
// Sized at construction (the per-thread tables when the number of threads is set); a cycle only writes
// into them.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "block_scheduler.h"
#include "flux_index.h"
#include "grid_log.h"
#include "motion_kernel.h"
#include "veltrane/simulation.h"
#include "veltrane/thread_choice.h"
#include "worker_pool.h"

namespace veltrane::detail {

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

// What one part of a cycle keeps while it works on the free granules.
struct alignas(64) Part {
  // Counts per cell code, in four tables (neighbouring granules mostly share a cell, and one table
  // would make each increment wait for the one before); slot kNoCellCode takes the granules in no
  // cell and is never summed, and the slots between are never used.
  std::array<std::array<int32_t, kNoCellCode + 1>, 4> counts{};
  // Blocks it moved before the flux granules were indexed, to be counted and tested as soon as they
  // are, by the thread that moved them (their granules are in its cache).
  std::array<int32_t, kMaxBlocks> deferred{};
  // A block's events and its granules on marked squares (see kernels::SettledBlock).
  std::array<uint16_t, kBlock> events{};
  std::array<uint16_t, kBlock> marked{};
  // The flux granules' marks, as this part makes them every cycle (see FluxIndex::Mark).
  MarkTable marks;
  int64_t searches = 0;  // of a cell's flux granules, in this cycle
};

// What settled free granules were settled for (see Internals::Settle): the motion's rules, the free
// granules' step and their number, bit for bit.
struct SettledRules {
  uint64_t nearLimit = 0, farLimit = 0, nearPlace = 0, farPlace = 0, vx = 0, vy = 0;
  int32_t free = -1;
  bool operator==(const SettledRules&) const = default;
};

struct Internals {
  explicit Internals(Simulation& owner);

  // The cycle's stages, in order (cycle.cpp).
  void PlanCycle();                          // the motion's rules, the parts and their blocks
  static void RunPart(void* self, int32_t part);
  void IndexFlux();                          // by the first thread to come
  void MoveFreeAndTest(int32_t part);
  int32_t ResolveStrikes();
  void Count();
  void Settle();                             // after a cycle that was not settled

  // Within a part.
  void MoveSettledBlock(Part& part, std::size_t b, bool test);
  void TestSettled(Part& part, std::size_t b);
  void StrikeMarked(Part& part, std::size_t b, std::size_t marked);
  void CountAndTest(Part& part, std::size_t b);
  void TryStrike(Part& part, std::size_t i, std::size_t first, int32_t& strikes);
  static void SumCounts(Part& part);
  SettledRules Rules() const;
  void Watch(int64_t nanoseconds);

  // Tables for `threads` threads.
  void SizeFor(int32_t threads, bool adaptive);
  std::size_t Bytes() const;

  Simulation& sim;
  ParticleTable& P;

  GridLog grid;  // its codes are the cycle's too: every slot's cell code, written by the motion
  FluxIndex flux;
  BlockScheduler scheduler;

  // This cycle.
  kernels::Motion motion{};
  bool keptInside = false;  // whether the wrap rules keep every granule inside (see KeepsInside)
  double freeVX = 0, freeVY = 0;
  bool settledCycle = false;
  std::size_t blocks = 0;
  bool shareable = false;  // large enough to share among threads
  int32_t partsInUse = 1;
  std::atomic<bool> fluxClaimed{false};  // a thread has begun the flux stage
  std::atomic<bool> fluxMoved{false};  // the flux granules are moved: the parts may make their marks
  std::atomic<bool> fluxReady{false};
  std::atomic<int32_t> fluxSleepers{0};  // threads asleep on fluxReady, or about to be

  // Block b's strikes are noted[1 + b * kBlock ..] (blockStrikes[b] of them), in ascending order of
  // the free granule; ResolveStrikes gathers them at the front, the last cycle's first lastStrikes.
  std::vector<Strike> noted;
  std::size_t lastStrikes = 0;
  // Written block by block by every thread: on lines of its own, away from what they all read.
  alignas(64) std::array<int32_t, kMaxBlocks> blockStrikes{};
  alignas(64) std::vector<Part> parts;  // one per thread
  int32_t smallestShare = 2500;  // fewest free granules per part (see PlanCycle)
  double cycleCost = 0;          // nanoseconds a cycle, lately (see Watch)
  // The searches of a cell's flux granules in the last cycle, and how many make sorting by y pay.
  int64_t searches = 0;
  static constexpr int64_t kSearchesToSort = 48;
  WorkerPool pool;
  ThreadChoice choice;  // how many of the pool's threads a cycle large enough to share uses

  // Whether the free granules have settled (see Settle), and for what; each one's row of marks then;
  // the free granules' counts per cell.
  bool settled = false;
  SettledRules settledRules;
  std::vector<uint16_t> rowWord;
  std::array<int32_t, kSummedSlots> freeCounts{};

  // For tests (see GridView): whether the cycle never takes granules for settled; the part whose worker the system is taken to hold up (-1: none), and
  // whether part 0 starts only once a worker has begun the flux stage.
  bool keepGeneral = false;
  int32_t heldPart = -1;
  bool workerIndexes = false;
};

}  // namespace veltrane::detail
