/*
 * Runs a plan's runs and hands their rows back. Worker threads take positions in a list of run
 * numbers, turn each number into a job through the plan, lay out and measure it on the worker's
 * own simulation, and queue the row for a collector. One mutex guards the queue and the counts of
 * runs begun and collected, which together decide when collecting is over. The processor share is
 * worked out beforehand, since it fixes how many workers start and how many threads each
 * simulation uses.
 */
#include "runs/sweep_run.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

#include "formats/record.h"
#include "formats/series_file.h"
#include "runs/measured_run.h"
#include "runs/run_setup.h"
#include "veltrane/parameters.h"

namespace veltrane::sweep {

// A run's series has a row every this many cycles, and one after the last.
constexpr int64_t kSeriesEvery = 100;

// The simulation is laid out afresh, started, measured and stopped here, so one object can serve
// run after run. The series error and the row are separate results: a row comes back even when its
// series failed.
Row RunJob(const PlannedRun& job, Simulation& sim, const QString& seriesPath, const QJsonObject& madeBy,
           QString* seriesError, bool keepSeries, const std::atomic<bool>* cancel) {
  const RunSetup setup = SetUpParameters({job.free, job.flux, job.diameter, job.step, ""}, ".", ",");
  sim.Layout({setup.used, job.distribution, job.seed});
  sim.Start();
  formats::SeriesFile series;
  QString error;
  if (!seriesPath.isEmpty()) {
    QJsonObject provenance = madeBy;
    provenance.insert("run", static_cast<qint64>(job.run));
    provenance.insert("start_cycle", 0);  // the count the first row's strikes are counted from
    provenance.insert("parameters", runs::ParametersRecord({job.free, job.flux, job.diameter, job.step, job.total},
                                                           job.distribution, job.seed, job.cycles));
    // The record is written once the series has opened. Both report into the same `error`, so a
    // failed record discards the series too.
    if (series.Open(seriesPath, &error)) (void)formats::WriteSidecar(seriesPath, provenance, &error);
  }
  runs::RunHooks hooks;
  std::vector<SeriesRow> kept;
  // An open file takes precedence over keeping rows in memory; rows are kept only when no file is
  // being written.
  if (series.Writing()) {
    hooks.row = [&](const SeriesRow& row) { (void)series.Write(row, &error); };
  } else if (keepSeries) {
    // Room for the row after the last cycle as well: 250 cycles reserve 2 + 1 = 3.
    kept.reserve(static_cast<std::size_t>(job.cycles / kSeriesEvery + 1));
    hooks.row = [&](const SeriesRow& row) { kept.push_back(row); };
  }
  // Relaxed order is enough: the flag carries no other data with it.
  if (cancel) hooks.cancelled = [cancel] { return cancel->load(std::memory_order_relaxed); };
  const bool withSeries = series.Writing() || keepSeries;
  const runs::RunOutcome run =
      runs::RunMeasured(sim, {job.cycles, job.warmup, withSeries ? kSeriesEvery : 0, job.blocks}, hooks);
  sim.Stop();
  Row row{job, run.collisions, run.collisionsAfterWarmup, run.seconds, true, run.measures, run.drift, run.blocks, std::move(kept)};
  if (!error.isEmpty() || (run.cancelled && series.Writing())) {
    // Half a series is no series: it goes, with its record, and the run is made again next time.
    row.seriesWhole = false;
    for (const QString& file : {seriesPath, formats::SidecarPath(seriesPath)}) {
      // isFile() also holds for a link to a file, hence the second test: a link, or a path that is
      // not a regular file, is left in place.
      if (QFileInfo(file).isFile() && !QFileInfo(file).isSymLink()) QFile::remove(file);
    }
    if (!error.isEmpty()) {
      error += QStringLiteral("; run %1 is not done (its series is not whole): the same command makes it again").arg(job.run);
    }
  }
  if (seriesError) *seriesError = error;
  return row;
}

// The free and flux counts are corrected together, and so are the diameter and the step.
std::vector<std::string> Corrections(const Plan& plan) {
  std::vector<std::string> texts;
  auto add = [&](const ParameterTexts& typed, std::initializer_list<Correction::Box> boxes) {
    for (const Correction& c : SetUpParameters(typed, ".", ",").corrections) {
      // The pair not under test is filled with defaults, so corrections to other boxes are
      // dropped; the search in `texts` keeps the first of equal messages and their order.
      const bool wanted = std::find(boxes.begin(), boxes.end(), c.box) != boxes.end();
      if (wanted && std::find(texts.begin(), texts.end(), c.Text()) == texts.end()) texts.push_back(c.Text());
    }
  };
  const ParameterTexts defaults = DefaultParameterTexts(".");
  for (const std::string& free : plan.free) {
    for (const std::string& flux : plan.flux) add({free, flux, defaults.Diameter, defaults.Step, ""}, {Correction::Box::Free, Correction::Box::Flux});
  }
  for (const std::string& diameter : plan.diameter) {
    for (const std::string& step : plan.step) {
      add({defaults.Free, defaults.Flux, diameter, step, ""}, {Correction::Box::Diameter, Correction::Box::Step});
    }
  }
  return texts;
}

// For example, 8 processors, 3 jobs, 4 threads and 10 runs: the jobs stand, each run may have 8 /
// 3 = 2 threads, and the 4 is lowered to 2 with a message.
ProcessorShare ShareProcessors(int processors, int jobs, int threads, std::size_t runs, const runs::OptionNames& names) {
  processors = std::max(1, processors);
  ProcessorShare share;
  share.jobs = jobs > 0 ? jobs : processors;
  const std::string given = std::to_string(processors) + (processors == 1 ? " processor" : " processors") + " given";
  if (share.jobs > processors) {
    share.lowered = names("jobs") + " " + std::to_string(share.jobs) + " is more than the " + given + ": at most " +
                    std::to_string(processors) + (processors == 1 ? " run" : " runs") + " at once";
    share.jobs = processors;
  }
  // Fewer runs than jobs lower the jobs without a message, and no runs still give 1, which keeps
  // the division below defined. This must come before `each`, so that 2 runs on 8 processors may
  // have 4 threads apiece.
  share.jobs = static_cast<int>(std::clamp<std::size_t>(runs, 1, static_cast<std::size_t>(share.jobs)));
  const int each = std::max(1, processors / share.jobs);  // the processors each run may have
  if (threads == 0) {
    share.automatic = share.jobs == 1;
    share.threads = share.automatic ? processors : 1;
  } else if (threads == kAutoThreads) {
    share.automatic = true;
    share.threads = each;
  } else {
    share.threads = threads;
    if (threads > each) {
      share.lowered += std::string(share.lowered.empty() ? "" : "; ") + names("threads") + " " + std::to_string(threads) + " with " +
                       std::to_string(share.jobs) + (share.jobs == 1 ? " run" : " runs") + " at once is more than the " + given +
                       ": " + std::to_string(each) + " a run";
      share.threads = each;
    }
  }
  return share;
}

PlanRunner::PlanRunner(const PlanRuns& plan, std::vector<int64_t> runs, const ProcessorShare& share, SeriesPath seriesPath,
                       QJsonObject madeBy, bool keepSeries)
    : planRuns_(plan), runs_(std::move(runs)), seriesPath_(std::move(seriesPath)), madeBy_(std::move(madeBy)),
      keepSeries_(keepSeries), share_(share) {
  // At least one worker starts even for an empty list; it finds nothing to take and ends.
  const auto n = static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(std::max(share.jobs, 1)), runs_.size())));
  workers_.reserve(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) workers_.emplace_back([this] { Work(); });
}

// Rows not yet collected are lost with the runner. The join must finish before the members the
// workers use are destroyed.
PlanRunner::~PlanRunner() {
  Stop();
  for (std::thread& w : workers_) w.join();
}

void PlanRunner::Stop() { stop_ = true; }

void PlanRunner::Cancel() {
  std::lock_guard lock(mutex_);  // a worker that takes a run sees both, or neither
  cancel_ = true;
  stop_ = true;
}

void PlanRunner::Work() {
  auto sim = std::make_unique<Simulation>();
  if (share_.automatic) {
    sim->SetThreadsAuto(share_.threads);
  } else {
    sim->SetThreads(share_.threads);
  }
  for (;;) {
    std::size_t k = 0;
    {
      std::lock_guard lock(mutex_);
      // Taking a position and counting it as begun happen under one lock, so a collector that sees
      // the list used up also sees the last run counted. `next_` may pass the end of the list,
      // which is why the tests use >=.
      if (stop_.load() || (k = next_.fetch_add(1)) >= runs_.size()) break;
      ++begun_;
    }
    QString seriesError;
    const QString seriesPath = seriesPath_ ? seriesPath_(runs_[k]) : QString();
    Row row = RunJob(planRuns_.Run(runs_[k]), *sim, seriesPath, madeBy_, &seriesError, keepSeries_, &cancel_);
    // Held to the end of this pass; leaving the loop releases it before the lock below is taken
    // again.
    std::lock_guard lock(mutex_);
    // A run that finished just before the cancel was seen is dropped as well, along with its
    // series error. Rows queued earlier stay for the collector.
    if (cancel_.load()) {
      --begun_;  // a run cut short is no row: the collector waits for it no longer
      break;
    }
    finished_.push_back(std::move(row));
    if (!seriesError.isEmpty()) problems_.push_back(seriesError);
    ready_.notify_all();
  }
  std::lock_guard lock(mutex_);
  ready_.notify_all();  // a collector waiting after a stop learns that this worker is done
}

// Once `noMoreBegin` holds under the mutex, `begun_` can no longer grow, so equal counts are
// final.
bool PlanRunner::AllCollected() const {
  const bool noMoreBegin = stop_.load() || next_.load() >= runs_.size();
  return noMoreBegin && collected_ == begun_ && finished_.empty();
}

// Appends to both vectors without clearing them. A timeout can return true with nothing added, and
// the call that delivers the last rows already returns false, so the rows must be handled before
// the result ends the caller's loop.
bool PlanRunner::Collect(std::vector<Row>& rows, std::vector<QString>& problems, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (finished_.empty() && !AllCollected()) ready_.wait_for(lock, wait, [this] { return !finished_.empty() || AllCollected(); });
  collected_ += finished_.size();
  for (Row& row : finished_) rows.push_back(std::move(row));
  finished_.clear();
  for (QString& p : problems_) problems.push_back(std::move(p));
  problems_.clear();
  return !AllCollected();
}

}  // namespace veltrane::sweep
