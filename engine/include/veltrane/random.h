#pragma once
// The program's single pseudo-random generator. Its output depends only on the seed, never on the
// platform or the standard library: the state update is PCG32 (XSH-RR), and bounded draws use
// multiply-and-reject, so every value of Random(k) is equally likely.

#include <cstdint>

namespace veltrane {

class Random {
 public:
  explicit Random(uint64_t seed = 0) { Seed(seed); }

  void Seed(uint64_t seed);
  uint64_t CurrentSeed() const { return seed_; }

  // One draw: an integer from 0 to k - 1, uniformly distributed; k must be at least 1.
  // Random(1) still consumes a draw, so that the sequence depends only on the calls made.
  int32_t operator()(int32_t k);

  uint32_t NextU32();

  // How many 32-bit outputs have been drawn since the seeding, and a jump over n of them, in
  // O(log n) steps: a run that began after other layouts can be repeated from the seed and this count.
  uint64_t Draws() const { return draws_; }
  void Skip(uint64_t n);

 private:
  uint64_t seed_ = 0;
  uint64_t state_ = 0;
  uint64_t draws_ = 0;
  static constexpr uint64_t kIncrement = 1442695040888963407ULL;  // any odd constant
};

// A seed taken from the clock (wall time mixed with a steady-clock reading).
uint64_t ClockSeed();

}  // namespace veltrane
