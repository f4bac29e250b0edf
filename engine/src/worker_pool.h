#pragma once
// A fixed set of threads that run the parts of one task and then wait for the next. Threads are made
// and ended only by Resize, never while a task runs; Run allocates nothing.
//
// No part waits for a thread that is not running. Each part is claimed by whoever comes first: its own
// worker, or the caller, which runs every part that no worker has begun once it is free of its own. So
// a worker that the system holds up (a busy neighbour on its processor) costs the task nothing but the
// work it has begun. A wait for begun work, and a worker's wait for the next task, watch for a short
// while, then sleep until woken (futex): never an unbounded spin.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// Sleeping until an atomic changes, and waking its sleepers: std::atomic's wait and notify, where the
// library builds them on the system's futex. libstdc++ without one (MinGW-w64's, for Windows) builds
// them on a mutex and a condition variable that the waking side does not take, so a wake-up sent
// between a sleeper's last look at the value and its sleep is lost, and the sleeper never wakes (seen
// under Wine: the pinned runs on two threads stopped for good, every thread asleep, in 8 of 40 starts).
// There the engine takes a mutex and a condition variable of its own on both sides.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAVE_LINUX_FUTEX)
#define VELTRANE_OWN_SLEEP 1
#include <condition_variable>
#include <mutex>
#else
#define VELTRANE_OWN_SLEEP 0
#endif

namespace veltrane::detail {

#if VELTRANE_OWN_SLEEP
struct Sleepers {
  std::mutex mutex;
  std::condition_variable woken;
};
Sleepers& TheSleepers();  // one for every atomic: a wake-up wakes every sleeper, and each looks again

// Sleeps while value is old (or until a spurious wake-up, as std::atomic's wait may return too).
template <class T>
void SleepWhile(const std::atomic<T>& value, T old) {
  Sleepers& s = TheSleepers();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (value.load(std::memory_order_seq_cst) == old) s.woken.wait(lock);
}
// Wakes the sleepers on value, once its new value is stored: a sleeper has either looked at the value
// before the lock was taken here, and sleeps, or looks after, and sees the new value.
template <class T>
void WakeAll(std::atomic<T>& /*value*/) {
  Sleepers& s = TheSleepers();
  { const std::lock_guard<std::mutex> lock(s.mutex); }
  s.woken.notify_all();
}
template <class T>
void WakeOne(std::atomic<T>& value) {
  WakeAll(value);  // the one woken might be a sleeper on another atomic
}
#else
template <class T>
void SleepWhile(const std::atomic<T>& value, T old) {
  value.wait(old, std::memory_order_seq_cst);
}
template <class T>
void WakeAll(std::atomic<T>& value) {
  value.notify_all();
}
template <class T>
void WakeOne(std::atomic<T>& value) {
  value.notify_one();
}
#endif

// Waits until flag is true: watches for a short while, then sleeps until whoever sets it wakes the
// sleepers (WakeAll(flag)).
void AwaitTrue(const std::atomic<bool>& flag);

class WorkerPool {
 public:
  // Parts are told apart by the bits of one word, beside the task's number.
  static constexpr int32_t kMostThreads = 32;

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Threads that take part in a task, the calling thread included (1 to kMostThreads).
  void Resize(int32_t threads);
  int32_t Threads() const { return static_cast<int32_t>(workers_.size()) + 1; }

  // Calls task(context, part) once for every part 0..parts-1 (parts at most Threads()): part 0 on the
  // calling thread, part p on worker p if it begins it first, else on the calling thread; returns when
  // every part is done. What the parts wrote is then visible to the caller.
  using Task = void (*)(void* context, int32_t part);
  void Run(int32_t parts, Task task, void* context);

  // For tests: worker `part` (1 or more) takes no part until let go, as a thread that the system does
  // not run; -1 lets go.
  void Hold(int32_t part);
  // For tests: the parts that the workers ran (not the caller) in the last task.
  uint32_t PartsRunByWorkers() const { return byWorkers_.load(std::memory_order_relaxed); }

 private:
  void Work(int32_t part, uint32_t seen);
  bool Claim(int32_t part, uint32_t task);
  void Finish(int32_t part);

  std::vector<std::thread> workers_;
  // Bumped for every task (and to end the workers); a worker waits for it to change.
  std::atomic<uint32_t> generation_{0};
  std::atomic<int32_t> sleepers_{0};  // workers asleep or about to be: only then is a wake-up sent
  // The task's number (high half) and a bit for each part begun (low half); the bits of parts the task
  // does not have are set from the start. A part is claimed by setting its bit for the task in hand, so
  // a worker late for a task can never claim a part of the next.
  std::atomic<uint64_t> claims_{0};
  std::atomic<uint32_t> finished_{0};  // a bit for each part done
  uint32_t everyPart_ = 0;
  std::atomic<uint32_t> byWorkers_{0};
  std::atomic<int32_t> held_{-1};
  // Read by a worker that woke for a task the caller may have finished without it: atomic, as the
  // caller may be ending the workers meanwhile.
  std::atomic<bool> quit_{false};
  // The current task, written before claims_ and generation_ announce it.
  Task task_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace veltrane::detail
