// veltrane-window-speed: the Speed box of the real window against the headless engine, in one run.
// Run it on a display (xvfb-run does for a machine without one):
//   xvfb-run -a build/bench/veltrane-window-speed [seconds]

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 8;
  const int32_t threads = veltrane::Simulation::ProcessorCount();
  QTemporaryDir documents;
  veltrane::FormEnvironment env;
  env.documentsFolder = [&] { return std::optional<QString>(documents.path()); };
  env.seed = 1;
  env.threads = threads;
  for (const int32_t free : {10000, 49500}) {
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
      veltrane::TForm1 form(env);
      form.show();
      if (!QTest::qWaitForWindowExposed(&form)) return 1;
      if (free != 10000) {
        form.Edit7->setText(QString::number(free));
        QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);  // Reset: the new layout
      }
      const uint64_t drawsBefore = form.sim->Rng.Draws();

      // The Speed box once a second, the first tick left out.
      QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
      std::vector<int> speeds;
      QString last = form.Edit3->text();
      int32_t firstCounted = -1;
      QElapsedTimer wall;
      wall.start();
      while (wall.elapsed() < seconds * 1000) {
        QTest::qWait(20);
        if (form.Edit3->text() != last) {
          last = form.Edit3->text();
          speeds.push_back(last.toInt());
          if (firstCounted < 0) firstCounted = form.sim->LastCycles;  // the count at the first tick
        }
      }
      QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
      const int32_t lastCounted = form.sim->LastCycles;  // the count at the last tick
      if (speeds.size() > 1) speeds.erase(speeds.begin());
      std::sort(speeds.begin(), speeds.end());
      const double window = speeds.empty() ? 0.0 : speeds[speeds.size() / 2];

      // The engine alone, as the batch tool runs it with the same threads, over the same cycles of the
      // same layout: a run slows down as the flux granules spread, so the same stretch of it is timed.
      auto sim = std::make_unique<veltrane::Simulation>();
      sim->SetThreads(threads);
      sim->Rng.Seed(1);
      sim->Rng.Skip(free != 10000 ? drawsBefore : 0);
      sim->Layout({veltrane::ValidateParameters({0.01, 0.005, 500, free}), veltrane::Distribution::Uniform, std::nullopt});
      for (int32_t k = 0; k < firstCounted; ++k) sim->RunCycle();
      QElapsedTimer t;
      t.start();
      for (int32_t k = firstCounted; k < lastCounted; ++k) sim->RunCycle();
      const double batch = static_cast<double>(lastCounted - firstCounted) * 1e9 / static_cast<double>(t.nsecsElapsed());
      std::printf(
          "%d granules, round %d: window Speed box %.0f cycles/s (median of %zu ticks), engine alone over the same "
          "cycles %.0f cycles/s: %.0f%%\n",
          free + 500, round + 1, window, speeds.size(), batch, 100.0 * window / batch);
      std::fflush(stdout);
      ratios.push_back(window / batch);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%d granules, %d threads: the window runs at %.0f%% of the engine alone (median of 3 rounds)\n\n",
                free + 500, threads, 100.0 * ratios[1]);
  }
  return 0;
}
