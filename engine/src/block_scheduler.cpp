#include "block_scheduler.h"

#include <algorithm>

namespace veltrane::detail {

void BlockScheduler::Resize(int32_t threads) {
  own_ = std::vector<Own>(static_cast<std::size_t>(std::max(1, threads)));
  stretches_ = std::vector<Stretch>((own_.size() + 1) / 2);
}

void BlockScheduler::Plan(std::size_t blocks, int32_t parts, bool afresh) {
  blocks_ = blocks;
  parts_ = parts;
  const auto stretches = static_cast<std::size_t>(parts + 1) / 2;
  for (std::size_t k = 0; k < stretches; ++k) {
    Stretch& stretch = stretches_[k];
    const std::size_t front = blocks * (stretches - 1 - k) / stretches;
    const std::size_t back = blocks * (stretches - k) / stretches;
    const bool alone = 2 * k + 1 >= static_cast<std::size_t>(parts);
    if (stretch.metBlocks != blocks || stretch.metStretches != stretches || afresh) {
      stretch.met = (front + back) / 2;
      stretch.metBlocks = blocks;
      stretch.metStretches = stretches;
    }
    // Each keeps the blocks up to a few before where they met, and from a few after it; the few between
    // are contested. A stretch with one thread is all its own; one too short to keep anything apart is
    // all contested.
    const std::size_t margin = std::max<std::size_t>(1, (back - front) / 12);
    std::size_t from = front, to = front;
    if (!alone && back - front < 2 * margin) {
      to = back;
    } else if (!alone) {
      from = std::clamp(stretch.met, front + margin, back - margin) - margin;
      to = from + 2 * margin;
    }
    own_[2 * k].range.Set(to, back);
    own_[2 * k].taken = 0;
    if (!alone) {
      own_[2 * k + 1].range.Set(front, from);
      own_[2 * k + 1].taken = 0;
    }
    stretch.middle.Set(from, to);
    stretch.front = front;
  }
}

std::size_t BlockScheduler::Take(int32_t p) {
  const auto k = static_cast<std::size_t>(p);
  std::size_t b = own_[k].range.Take(true);
  if (b == kNone) b = stretches_[k / 2].middle.Take(p % 2 == 1);
  const int32_t partner = p ^ 1;
  if (b == kNone && partner < parts_) b = own_[static_cast<std::size_t>(partner)].range.Take(false);
  if (b != kNone) ++own_[k].taken;
  return b;
}

void BlockScheduler::Learn() {
  for (std::size_t k = 0; 2 * k + 1 < static_cast<std::size_t>(parts_); ++k) {
    stretches_[k].met = stretches_[k].front + static_cast<std::size_t>(own_[2 * k + 1].taken);
  }
}

}  // namespace veltrane::detail
