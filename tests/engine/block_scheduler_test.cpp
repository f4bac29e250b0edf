// The block scheduler on its own: which part takes which block, in which order, and a packed range taken
// from both ends at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "block_scheduler.h"

namespace veltrane::detail {
namespace {

// Each step: the part that takes, and the block it must get (kNone: nothing left).
struct Step {
  int32_t part;
  std::size_t block;
};

constexpr std::size_t kNone = BlockScheduler::kNone;

TEST(BlockScheduler, PartsTakeTheirOwnEndThenTheMiddleThenTheirPartners) {
  const struct {
    const char* name;
    std::size_t blocks;
    int32_t parts;
    std::vector<Step> steps;
  } cases[] = {
      // Two parts, ten blocks: part 0 owns 6..9, part 1 owns 0..3, 4 and 5 are contested (part 0 from the
      // top, part 1 from the bottom); then each takes its partner's from the top.
      {"two parts, one alone", 10, 2,
       {{0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {0, kNone}, {1, kNone}}},
      {"two parts, taking turns", 10, 2,
       {{1, 0}, {0, 6}, {1, 1}, {0, 7}, {1, 2}, {0, 8}, {1, 3}, {0, 9}, {1, 4}, {0, 5}, {1, kNone}, {0, kNone}}},
      {"the lower finishes first and helps", 10, 2,
       {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 9}, {0, 6}, {1, 8}, {0, 7}, {1, kNone}, {0, kNone}}},
      // One part: all its own, upwards.
      {"one part", 3, 1, {{0, 0}, {0, 1}, {0, 2}, {0, kNone}}},
      // Three parts: parts 0 and 1 share the upper stretch (5..9), part 2 has 0..4 alone; part 2 takes
      // from no one.
      {"three parts", 10, 3,
       {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, kNone}, {0, 8}, {1, 5}, {0, 9}, {1, 6}, {1, 7}, {1, kNone}, {0, kNone}}},
      // Too short to keep anything apart: two blocks, both contested.
      {"too short", 2, 2, {{0, 1}, {1, 0}, {0, kNone}, {1, kNone}}},
  };
  for (const auto& c : cases) {
    BlockScheduler s;
    s.Resize(4);
    s.Plan(c.blocks, c.parts, true);
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      EXPECT_EQ(s.Take(c.steps[k].part), c.steps[k].block) << c.name << ", step " << k + 1 << " (part " << c.steps[k].part << ")";
    }
  }
}

// Where the two threads of a stretch met is where the next cycle divides it, as long as the blocks and
// stretches stay; a change of either, or a fresh plan, starts from the middle again.
TEST(BlockScheduler, TheNextCycleDividesWhereTheThreadsMet) {
  BlockScheduler s;
  s.Resize(2);
  s.Plan(48, 2, false);
  for (int k = 0; k < 10; ++k) ASSERT_NE(s.Take(1), kNone);  // part 1 took 10 blocks, part 0 the rest
  while (s.Take(0) != kNone) {
  }
  EXPECT_EQ(s.Taken(1), 10);
  EXPECT_EQ(s.Taken(0), 38);
  s.Learn();
  s.Plan(48, 2, false);
  // Met at 10, margin 48 / 12 = 4: part 1 owns 0..5, part 0 14..47, 6..13 contested.
  EXPECT_EQ(s.Take(1), 0u);
  EXPECT_EQ(s.Take(0), 14u);
  s.Plan(48, 2, true);
  EXPECT_EQ(s.Take(0), 28u) << "afresh: from the middle (24) plus the margin";
  s.Plan(60, 2, false);
  EXPECT_EQ(s.Take(0), 35u) << "other blocks: from the middle (30) plus the margin";
}

// Two threads taking from the two ends of one range: every block once.
TEST(BlockScheduler, APackedRangeGivesEveryBlockOnceFromBothEnds) {
  for (int round = 0; round < 20; ++round) {
    PackedRange range;
    range.Set(3, 20003);
    std::vector<std::size_t> low, high;
    std::thread other([&] {
      for (std::size_t b; (b = range.Take(false)) != PackedRange::kNone;) high.push_back(b);
    });
    for (std::size_t b; (b = range.Take(true)) != PackedRange::kNone;) low.push_back(b);
    other.join();
    std::set<std::size_t> all(low.begin(), low.end());
    all.insert(high.begin(), high.end());
    ASSERT_EQ(low.size() + high.size(), 20000u);
    ASSERT_EQ(all.size(), 20000u);
    EXPECT_EQ(*all.begin(), 3u);
    EXPECT_EQ(*all.rbegin(), 20002u);
    EXPECT_TRUE(std::is_sorted(low.begin(), low.end()));
    EXPECT_TRUE(std::is_sorted(high.rbegin(), high.rend()));
  }
}

}  // namespace
}  // namespace veltrane::detail
