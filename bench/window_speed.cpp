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
  QTemporaryDir documents;
  veltrane::FormEnvironment env;
  env.documentsFolder = [&] { return std::optional<QString>(documents.path()); };
  env.seed = 1;
  std::vector<double> ratios;
  for (int round = 0; round < 3; ++round) {
    veltrane::TForm1 form(env);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;

    // The window at its defaults: the Speed box once a second, the first tick left out.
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

    // The engine alone, as the batch tool runs it, over the same cycles: a run slows down as the flux
    // granules spread, so the same stretch of it is timed.
    auto sim = std::make_unique<veltrane::Simulation>();
    sim->Layout({veltrane::ValidateParameters({0.01, 0.005, 500, 10000}), sim->Distribution, 1});
    for (int32_t k = 0; k < firstCounted; ++k) sim->RunCycle();
    QElapsedTimer t;
    t.start();
    for (int32_t k = firstCounted; k < lastCounted; ++k) sim->RunCycle();
    const double batch = static_cast<double>(lastCounted - firstCounted) * 1e9 / static_cast<double>(t.nsecsElapsed());
    std::printf(
        "round %d: window Speed box %.0f cycles/s (median of %zu ticks), engine alone over the same cycles "
        "%.0f cycles/s: %.0f%%\n",
        round + 1, window, speeds.size(), batch, 100.0 * window / batch);
    ratios.push_back(window / batch);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("defaults (10,500 granules): the window runs at %.0f%% of the engine alone (median of 3 rounds)\n",
              100.0 * ratios[1]);
  return 0;
}
