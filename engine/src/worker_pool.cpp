#include "worker_pool.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace veltrane::detail {
namespace {

// How long a thread watches for what it waits for before it sleeps: the next cycle usually follows
// within microseconds, and begun work ends within a cycle unless its thread is held up.
constexpr auto kWatch = std::chrono::microseconds(100);

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Watches `value` until done(value) or the watch is over; then sleeps on it (counted in `sleepers`, if
// given, so that the writer knows to wake it) until done. Returns the value that ended the wait.
template <class T, class Done>
T Await(const std::atomic<T>& value, Done done, std::atomic<int32_t>* sleepers) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (int k = 1;; ++k) {
    const T now = value.load(std::memory_order_acquire);
    if (done(now)) return now;
    Relax();
    if (k % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
  }
  if (sleepers) sleepers->fetch_add(1, std::memory_order_seq_cst);
  T now = value.load(std::memory_order_seq_cst);
  while (!done(now)) {
    SleepWhile(value, now);
    now = value.load(std::memory_order_seq_cst);
  }
  if (sleepers) sleepers->fetch_sub(1, std::memory_order_relaxed);
  return now;
}

}  // namespace

#if VELTRANE_OWN_SLEEP
Sleepers& TheSleepers() {
  // Never destroyed: a pool that ends while the program exits still wakes its workers through it.
  static Sleepers& sleepers = *new Sleepers;
  return sleepers;
}
#endif

void AwaitTrue(const std::atomic<bool>& flag) {
  Await(flag, [](bool set) { return set; }, nullptr);
}

WorkerPool::~WorkerPool() {
  Hold(-1);
  Resize(1);
}

void WorkerPool::Resize(int32_t threads) {
  threads = std::clamp(threads, 1, kMostThreads);
  if (threads == Threads()) return;
  if (!workers_.empty()) {
    quit_.store(true, std::memory_order_seq_cst);
    generation_.fetch_add(1, std::memory_order_seq_cst);
    WakeAll(generation_);
    for (auto& w : workers_) w.join();
    workers_.clear();
    quit_.store(false, std::memory_order_relaxed);
  }
  workers_.reserve(static_cast<std::size_t>(threads - 1));
  // Each worker waits for a change from the generation as it is now: reading it on the new thread could
  // miss a task posted before that thread got going.
  const uint32_t now = generation_.load(std::memory_order_relaxed);
  for (int32_t part = 1; part < threads; ++part) workers_.emplace_back([this, part, now] { Work(part, now); });
}

void WorkerPool::Hold(int32_t part) {
  held_.store(part, std::memory_order_seq_cst);
  WakeAll(held_);
}

bool WorkerPool::Claim(int32_t part, uint32_t task) {
  const uint64_t bit = uint64_t{1} << part;
  uint64_t now = claims_.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(now >> 32U) != task || (now & bit) != 0) return false;
    if (claims_.compare_exchange_weak(now, now | bit, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
  }
}

void WorkerPool::Finish(int32_t part) {
  const uint32_t bit = 1U << part;
  // Read before the part is announced done: once every part is, the caller may post the next task.
  const uint32_t every = everyPart_;
  if ((finished_.fetch_or(bit, std::memory_order_acq_rel) | bit) == every) WakeOne(finished_);
}

void WorkerPool::Work(int32_t part, uint32_t seen) {
  for (;;) {
    seen = Await(generation_, [seen](uint32_t g) { return g != seen; }, &sleepers_);
    if (quit_.load(std::memory_order_acquire)) return;
    if (held_.load(std::memory_order_acquire) == part) {
      Await(held_, [part](int32_t h) { return h != part; }, nullptr);
      if (quit_.load(std::memory_order_acquire)) return;
    }
    if (!Claim(part, seen)) continue;  // the caller ran it, or the task is not one of this worker
    task_(context_, part);
    byWorkers_.fetch_or(1U << part, std::memory_order_relaxed);
    Finish(part);
  }
}

void WorkerPool::Run(int32_t parts, Task task, void* context) {
  parts = std::min(parts, Threads());
  if (parts <= 1) {
    for (int32_t p = 0; p < parts; ++p) task(context, p);
    return;
  }
  task_ = task;
  context_ = context;
  everyPart_ = parts == 32 ? ~0U : (1U << parts) - 1;
  finished_.store(0, std::memory_order_relaxed);
  byWorkers_.store(0, std::memory_order_relaxed);
  const uint32_t number = generation_.load(std::memory_order_relaxed) + 1;
  // Part 0 is the caller's, and the parts this task does not have count as claimed.
  const uint64_t claimed = (~uint64_t{everyPart_} & 0xffffffffU) | 1U;
  claims_.store(uint64_t{number} << 32U | claimed, std::memory_order_release);
  generation_.store(number, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) WakeAll(generation_);
  task(context, 0);
  Finish(0);
  // The parts no worker has begun: this thread is free, so it runs them.
  for (int32_t p = 1; p < parts; ++p) {
    if (Claim(p, number)) {
      task(context, p);
      Finish(p);
    }
  }
  // The parts the workers began: watch, then sleep until the last of them wakes this thread.
  Await(finished_, [this](uint32_t done) { return done == everyPart_; }, nullptr);
}

}  // namespace veltrane::detail
