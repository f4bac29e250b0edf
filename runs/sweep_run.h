#pragma once
// Running a plan's runs: one run as the table records it, every run of a list on several threads with
// the rows collected as they finish, and the corrections the plan's texts need. veltrane-sweep and the
// Python module run sweeps through here.

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runs/sweep_plan.h"
#include "veltrane/simulation.h"

namespace veltrane::sweep {

// One run: the layout of its texts, distribution and seed, its cycles, the collisions after the
// warm-up. With a series path, its time series is written there (a row every 100 cycles and after the
// last), with `madeBy` beside it; a failure to write it is said in seriesError and costs no row.
// With keepSeries, the same series is kept in the row instead. Once `cancel` is set, the run ends
// after the cycle it is in and its row is not a run's row.
Row RunJob(const PlannedRun& job, Simulation& sim, const QString& seriesPath = {}, const QJsonObject& madeBy = {},
           QString* seriesError = nullptr, bool keepSeries = false, const std::atomic<bool>* cancel = nullptr);

// Every distinct correction the plan's texts need, in the window's words, in the order first met.
std::vector<std::string> Corrections(const Plan& plan);

// How a sweep shares the processors the system gives it (veltrane/processors.h) among its runs: `jobs`
// runs at once (0: one per processor, and never more than the runs), each sharing its cycles among
// `threads` (0: one thread when more than one run goes at once, otherwise as many of the processors as
// pay; kAutoThreads: as many of its share of them as pay; N: N). Never more threads in all than
// processors: a number asked for above that is lowered, and `lowered` says so in words.
inline constexpr int kAutoThreads = -1;
struct ProcessorShare {
  int jobs = 1;
  int threads = 1;      // the threads of each run (the most, when automatic)
  bool automatic = false;
  std::string lowered;  // empty when nothing asked for was lowered
};
// `names`: how `lowered` names the options.
ProcessorShare ShareProcessors(int processors, int jobs, int threads, std::size_t runs,
                               const runs::OptionNames& names = runs::kCommandLineOptions);

// The runs of a list, share.jobs at a time, each run's simulation sharing its cycles as `share` says.
// Rows come out as runs finish, through Collect.
class PlanRunner {
 public:
  using SeriesPath = std::function<QString(int64_t run)>;  // where a run's series goes; empty: none
  PlanRunner(const PlanRuns& plan, std::vector<int64_t> runs, const ProcessorShare& share, SeriesPath seriesPath = {},
             QJsonObject madeBy = {}, bool keepSeries = false);
  ~PlanRunner();  // stops, then waits for the runs begun
  PlanRunner(const PlanRunner&) = delete;
  PlanRunner& operator=(const PlanRunner&) = delete;

  // Waits at most `wait` for a finished run; moves the rows finished so far into `rows` and the series
  // failures into `problems`. False once every run begun has been collected and no other will begin.
  bool Collect(std::vector<Row>& rows, std::vector<QString>& problems, std::chrono::milliseconds wait);
  // No run begins after this; those begun finish.
  void Stop();
  // No run begins after this; those begun end after their current cycle, and give no rows.
  void Cancel();
  int Jobs() const { return static_cast<int>(workers_.size()); }

 private:
  void Work();
  bool AllCollected() const;  // with mutex_ held

  const PlanRuns planRuns_;
  const std::vector<int64_t> runs_;
  const SeriesPath seriesPath_;
  const QJsonObject madeBy_;
  const bool keepSeries_;
  const ProcessorShare share_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Row> finished_;
  std::vector<QString> problems_;
  std::size_t collected_ = 0;
  std::size_t begun_ = 0;  // with mutex_ held: runs a worker has taken
  std::vector<std::thread> workers_;
};

}  // namespace veltrane::sweep
