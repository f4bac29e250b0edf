#pragma once
// Which thread moves and tests which block of free granules. The blocks are cut into one stretch for
// every two threads; in each, one thread has the lower end and the other the upper, each alone up to a
// few blocks before where they met in the last cycle; they contest the few between, and then take what
// the other has not taken of its own. So each block mostly stays with one thread from cycle to cycle,
// in its cache, the meeting point follows the work, and a thread that the system holds up does not hold
// up the cycle with blocks of its own. Each thread goes through its own end upwards in memory, as the
// processor's prefetching expects. The stretches are counted from the last blocks, and the even part
// of each takes the upper end: part 0, whose thread has usually just moved the flux granules, works
// next to their slots.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrane::detail {

// Blocks front (inclusive) to back (exclusive) in one word, so that two threads can take from either
// end at once: front in the low half, back in the high.
class PackedRange {
 public:
  static constexpr std::size_t kNone = SIZE_MAX;

  void Set(std::size_t front, std::size_t back) {
    bits_.store(static_cast<uint64_t>(front) | static_cast<uint64_t>(back) << 32U, std::memory_order_relaxed);
  }
  std::size_t Front() const { return bits_.load(std::memory_order_relaxed) & 0xffffffffU; }
  std::size_t Back() const { return bits_.load(std::memory_order_relaxed) >> 32U; }
  // The block taken from the front or the back; kNone when the range is empty.
  std::size_t Take(bool fromFront) {
    uint64_t now = bits_.load(std::memory_order_relaxed);
    for (;;) {
      const uint64_t front = now & 0xffffffffU, back = now >> 32U;
      if (front >= back) return kNone;
      const uint64_t next = fromFront ? now + 1 : now - (uint64_t{1} << 32U);
      if (bits_.compare_exchange_weak(now, next, std::memory_order_relaxed)) return fromFront ? front : back - 1;
    }
  }

 private:
  std::atomic<uint64_t> bits_{0};
};

class BlockScheduler {
 public:
  // Tables for up to `threads` parts.
  void Resize(int32_t threads);

  // Hands out `blocks` blocks to `parts` parts for the next cycle. afresh: every stretch starts from its
  // middle, as the first cycle does (for tests that hold a thread up).
  void Plan(std::size_t blocks, int32_t parts, bool afresh);
  // The next block for part p: first the blocks of its own end, from the lowest; then the contested
  // middle, from its top for an even p (whose end lies above it) and from its bottom for an odd one;
  // then what its partner has not yet taken of its own end, from the top. kNone when none is left.
  std::size_t Take(int32_t p);
  // Once the parts are done: where each stretch's threads met (after as many blocks as the lower took).
  void Learn();

  int32_t Taken(int32_t p) const { return p >= 0 && static_cast<std::size_t>(p) < own_.size() ? own_[p].taken : 0; }
  std::size_t Blocks() const { return blocks_; }
  std::size_t Bytes() const { return own_.capacity() * sizeof(Own) + stretches_.capacity() * sizeof(Stretch); }
  static constexpr std::size_t kNone = PackedRange::kNone;

 private:
  // A part's own end, on lines of its own: the other thread of its stretch takes from it too.
  struct alignas(64) Own {
    PackedRange range;
    int32_t taken = 0;  // blocks the part took in this cycle
  };
  struct alignas(64) Stretch {
    PackedRange middle;  // contested by its two threads
    // Where its two threads met in the last cycle, for the cycle's blocks and stretches then.
    std::size_t met = 0, metBlocks = 0, metStretches = 0;
    std::size_t front = 0;  // its first block in this cycle
  };
  std::vector<Own> own_;
  std::vector<Stretch> stretches_;
  std::size_t blocks_ = 0;
  int32_t parts_ = 1;
};

}  // namespace veltrane::detail
