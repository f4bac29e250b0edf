#pragma once
// A fixed set of threads that run the parts of one task and then wait for the next. Threads are made
// and ended only by Resize, never while a task runs; Run allocates nothing.
//
// Between tasks a worker first watches for the next one for a short while (the next cycle usually
// follows within microseconds), then sleeps until woken, so a stopped run costs no processor time.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace veltrane::detail {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Threads that take part in a task, the calling thread included (at least 1).
  void Resize(int32_t threads);
  int32_t Threads() const { return static_cast<int32_t>(workers_.size()) + 1; }

  // Calls task(context, part) once for every part 0..parts-1 (parts at most Threads()), part 0 on the
  // calling thread, the others on the workers; returns when every part is done. What the parts wrote
  // is then visible to the caller.
  using Task = void (*)(void* context, int32_t part);
  void Run(int32_t parts, Task task, void* context);

 private:
  void Work(int32_t part, uint32_t seen);

  std::vector<std::thread> workers_;
  // Bumped for every task (and to end the workers); a worker waits for it to change.
  std::atomic<uint32_t> generation_{0};
  std::atomic<int32_t> pending_{0};   // workers still busy with the current task
  std::atomic<int32_t> sleepers_{0};  // workers asleep or about to be: only then is a wake-up sent
  bool quit_ = false;
  // The current task, written before generation_ is bumped.
  int32_t parts_ = 0;
  Task task_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace veltrane::detail
