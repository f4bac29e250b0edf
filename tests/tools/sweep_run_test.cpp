// Running a plan's runs: a runner stopped lets the runs begun finish; one cancelled ends them between
// cycles, gives no rows of them and leaves no half series.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "formats/record.h"
#include "runs/sweep_run.h"

namespace veltrane::sweep {
namespace {

using namespace std::chrono_literals;

// Two runs of far more cycles than any test waits for, or `cycles` each.
Plan LongPlan(int64_t cycles) {
  Plan plan;
  plan.free = {"20000"};
  plan.distribution = {Distribution::GradientRandom};
  EXPECT_EQ(plan.seeds.Parse("1..2"), "");
  plan.cycles = cycles;
  return plan;
}

// Collects until the runner says it is done, or until `limit`: false then.
bool CollectAll(PlanRunner& runner, std::vector<Row>& rows, std::chrono::seconds limit) {
  std::vector<QString> problems;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (runner.Collect(rows, problems, 100ms)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

// Waits until both runs have begun (their series files are there); false after a minute.
bool BothBegun(const QString& series) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!(QFileInfo::exists(series.arg(1)) && QFileInfo::exists(series.arg(2)))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(PlanRunner, CancelledEndsTheRunsBegunBetweenCyclesWithoutRows) {
  const PlanRuns plan(LongPlan(1'000'000'000));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString series = QDir(dir.path()).filePath(QStringLiteral("run-%1.csv"));
  PlanRunner runner(plan, {1, 2}, ShareProcessors(2, 2, 1, 2), [&](int64_t run) { return series.arg(run); });
  ASSERT_TRUE(BothBegun(series)) << "the runs never began";
  runner.Cancel();
  std::vector<Row> rows;
  ASSERT_TRUE(CollectAll(runner, rows, 60s)) << "the runs went on after the runner was cancelled";
  EXPECT_TRUE(rows.empty()) << rows.size() << " rows of runs cut short";
  for (int64_t run : {1, 2}) {
    EXPECT_FALSE(QFileInfo::exists(series.arg(run))) << "half a series is left: run " << run;
    EXPECT_FALSE(QFileInfo::exists(formats::SidecarPath(series.arg(run)))) << "a record of no series: run " << run;
  }
}

TEST(PlanRunner, StoppedFinishesTheRunsBegun) {
  const PlanRuns plan(LongPlan(2000));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString series = QDir(dir.path()).filePath(QStringLiteral("run-%1.csv"));
  PlanRunner runner(plan, {1, 2}, ShareProcessors(2, 2, 1, 2), [&](int64_t run) { return series.arg(run); });
  ASSERT_TRUE(BothBegun(series)) << "the runs never began";
  runner.Stop();
  std::vector<Row> rows;
  ASSERT_TRUE(CollectAll(runner, rows, 300s));
  ASSERT_EQ(rows.size(), 2u) << "a run begun gives its row when the runner is stopped";
  for (const Row& row : rows) {
    ASSERT_TRUE(row.measured.has_value());
    EXPECT_EQ(row.measured->measuredCycles, 2000);
    EXPECT_TRUE(row.seriesWhole);
    EXPECT_TRUE(QFileInfo::exists(series.arg(row.job.run)));
  }
}

}  // namespace
}  // namespace veltrane::sweep
