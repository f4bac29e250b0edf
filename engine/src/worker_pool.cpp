#include "worker_pool.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace veltrane::detail {
namespace {

// How long a worker watches for the next task before it sleeps, and the caller for the last part.
constexpr auto kWatch = std::chrono::microseconds(100);

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Waits until `value` differs from `old` and returns what it holds then: watches for a while, then
// sleeps, counting itself in `sleepers` so that the writer knows to wake it.
template <class T>
T AwaitChange(std::atomic<T>& value, T old, std::atomic<int32_t>& sleepers) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (int k = 1;; ++k) {
    const T now = value.load(std::memory_order_acquire);
    if (now != old) return now;
    Relax();
    if (k % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
  }
  sleepers.fetch_add(1, std::memory_order_seq_cst);
  T now = value.load(std::memory_order_seq_cst);
  while (now == old) {
    value.wait(old, std::memory_order_seq_cst);
    now = value.load(std::memory_order_seq_cst);
  }
  sleepers.fetch_sub(1, std::memory_order_relaxed);
  return now;
}

}  // namespace

WorkerPool::~WorkerPool() { Resize(1); }

void WorkerPool::Resize(int32_t threads) {
  threads = threads < 1 ? 1 : threads;
  if (threads == Threads()) return;
  if (!workers_.empty()) {
    quit_ = true;
    generation_.fetch_add(1, std::memory_order_seq_cst);
    generation_.notify_all();
    for (auto& w : workers_) w.join();
    workers_.clear();
    quit_ = false;
  }
  workers_.reserve(static_cast<std::size_t>(threads - 1));
  // Each worker waits for a change from the generation as it is now: reading it on the new thread could
  // miss a task posted before that thread got going.
  const uint32_t now = generation_.load(std::memory_order_relaxed);
  for (int32_t part = 1; part < threads; ++part) workers_.emplace_back([this, part, now] { Work(part, now); });
}

void WorkerPool::Work(int32_t part, uint32_t seen) {
  for (;;) {
    seen = AwaitChange(generation_, seen, sleepers_);
    if (quit_) return;
    if (part < parts_) task_(context_, part);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
  }
}

void WorkerPool::Run(int32_t parts, Task task, void* context) {
  if (parts <= 1 || workers_.empty()) {
    for (int32_t p = 0; p < parts; ++p) task(context, p);
    return;
  }
  parts_ = parts;
  task_ = task;
  context_ = context;
  pending_.store(static_cast<int32_t>(workers_.size()), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) generation_.notify_all();
  task(context, 0);
  // The other parts: watch, then sleep until the last worker wakes this thread.
  std::atomic<int32_t> noSleepers{0};
  int32_t left = pending_.load(std::memory_order_acquire);
  while (left != 0) left = AwaitChange(pending_, left, noSleepers);
}

}  // namespace veltrane::detail
