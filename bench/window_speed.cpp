// veltrane-window-speed: the Speed box of the real window against the headless engine, in one run; then,
// with a busy neighbour (another process spinning on one processor), the window as it runs by default
// against the window held to one thread.
// With --views instead: the window at 50,000 granules in its teaching view, and with the teaching view,
// the presentation's caption and the docked strike chart, each against the plain view.
// Run it on a display (xvfb-run does for a machine without one; a projector's screen for --views):
//   xvfb-run -a -s "-screen 0 1366x768x24" build/bench/veltrane-window-speed [seconds] [--busy: the
//   second part only | --views]

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "strike_chart_window.h"

namespace {

struct WindowRun {
  double speed = 0;           // the median of the Speed box's ticks, the first left out
  int32_t firstCounted = -1;  // the count at the first tick and at the last
  int32_t lastCounted = 0;
  std::size_t ticks = 0;
  uint64_t drawsBefore = 0;   // the generator's draws before the layout that ran
};

WindowRun RunWindow(const veltrane::FormEnvironment& env, int32_t free, int seconds) {
  WindowRun r;
  veltrane::TForm1 form(env);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return r;
  if (free != 10000) {
    form.Edit7->setText(QString::number(free));
    QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);  // Reset: the new layout
  }
  r.drawsBefore = form.sim->Rng.Draws();
  QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
  std::vector<int> speeds;
  QString last = form.Edit3->text();
  QElapsedTimer wall;
  wall.start();
  while (wall.elapsed() < seconds * 1000) {
    QTest::qWait(20);
    if (form.Edit3->text() != last) {
      last = form.Edit3->text();
      speeds.push_back(last.toInt());
      if (r.firstCounted < 0) r.firstCounted = form.LastCycles();
    }
  }
  QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
  r.lastCounted = form.LastCycles();
  if (speeds.size() > 1) speeds.erase(speeds.begin());
  std::sort(speeds.begin(), speeds.end());
  r.ticks = speeds.size();
  r.speed = speeds.empty() ? 0.0 : speeds[speeds.size() / 2];
  return r;
}

// A window at 50,000 granules, running: two ways of running it taking turns every two seconds (each
// turn set by `mode`, 0 or 1, and settled for 0.1 s), so that both see the same minutes of the machine.
// The cycles a second of each; `after` is called with each turn's way once it is measured.
struct Turns {
  double cycles[2] = {0, 0}, time[2] = {0, 0};
  double Rate(int mode) const { return cycles[mode] / time[mode]; }
};
template <class Mode, class After>
bool TakeTurns(veltrane::TForm1& form, int seconds, int round, Mode mode, After after, Turns& turns) {
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return false;
  form.Edit7->setText(QStringLiteral("49500"));
  QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
  QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
  const int count = std::max(4, seconds / 2);
  for (int turn = 0; turn < 2 * count; ++turn) {
    const int m = (turn + round) % 2;
    mode(m);
    QTest::qWait(100);  // settled
    const int32_t from = form.sim->Cycles;
    QElapsedTimer t;
    t.start();
    QTest::qWait(1900);
    turns.cycles[m] += form.sim->Cycles - from;
    turns.time[m] += static_cast<double>(t.nsecsElapsed()) / 1e9;
    after(m);
  }
  QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 8;
  QTemporaryDir documents;
  veltrane::FormEnvironment env;
  env.documentsFolder = [&] { return std::optional<QString>(documents.path()); };
  env.seed = 1;
  env.threads = 0;  // the default: shared while measured faster
  const bool busyOnly = argc > 2 && std::string(argv[2]) == "--busy";
  if (argc > 2 && std::string(argv[2]) == "--views") {
    // Against the plain view in one window, taking turns every two seconds so that both see the same
    // minutes of the machine: the teaching view; then all that a lecture adds (the teaching view, the
    // presentation's caption over the field and the strike chart docked beside it).
    const struct {
      const char* name;
      bool caption;
    } kinds[] = {{"the teaching view", false}, {"the teaching view, the caption and the docked chart", true}};
    for (const auto& kind : kinds) {
      std::vector<double> ratios;
      for (int round = 0; round < 3; ++round) {
        veltrane::TForm1 form(env);
        Turns turns;  // plain, the other
        auto view = [&](int mode) {
          const bool on = mode == 1;
          if (form.TeachingView() != on) form.ToggleTeachingView();
          if (!kind.caption) return;
          if (form.Presenting() != on) form.TogglePresentation();
          if (on) {
            form.ShowStrikeChart();
          } else {
            form.StrikeChart()->close();
          }
        };
        if (!TakeTurns(form, seconds, round, view, [](int) {}, turns)) return 1;
        view(0);
        const double plain = turns.Rate(0), other = turns.Rate(1);
        std::printf("50000 granules, round %d: %.0f cycles/s in the plain view, %.0f with %s: %.0f%%\n", round + 1, plain,
                    other, kind.name, 100.0 * other / plain);
        std::fflush(stdout);
        ratios.push_back(other / plain);
      }
      std::printf("50000 granules: with %s the window runs at %.0f%% of the plain view's speed (median of 3 rounds)\n\n",
                  kind.name, 100.0 * Median(ratios));
    }
    return 0;
  }
  for (const int32_t free : {10000, 49500}) {
    if (busyOnly) break;
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
      const WindowRun w = RunWindow(env, free, seconds);
      if (w.firstCounted < 0) return 1;
      // The engine alone, as the batch tool runs it by default, over the same cycles of the same layout:
      // a run slows down as the flux granules spread, so the same stretch of it is timed.
      auto sim = std::make_unique<veltrane::Simulation>();
      sim->SetThreadsAuto();
      sim->Rng.Seed(1);
      sim->Rng.Skip(free != 10000 ? w.drawsBefore : 0);
      sim->Layout({veltrane::ValidateParameters({0.01, 0.005, 500, free}), veltrane::Distribution::Uniform, std::nullopt});
      for (int32_t k = 0; k < w.firstCounted; ++k) sim->RunCycle();
      QElapsedTimer t;
      t.start();
      for (int32_t k = w.firstCounted; k < w.lastCounted; ++k) sim->RunCycle();
      const double batch = static_cast<double>(w.lastCounted - w.firstCounted) * 1e9 / static_cast<double>(t.nsecsElapsed());
      std::printf(
          "%d granules, round %d: window Speed box %.0f cycles/s (median of %zu ticks), engine alone over the same "
          "cycles %.0f cycles/s: %.0f%%\n",
          free + 500, round + 1, w.speed, w.ticks, batch, 100.0 * w.speed / batch);
      std::fflush(stdout);
      ratios.push_back(w.speed / batch);
    }
    std::printf("%d granules, default threads: the window runs at %.0f%% of the engine alone (median of 3 rounds)\n\n",
                free + 500, 100.0 * Median(ratios));
  }

  // Beside a busy neighbour: the default against one thread in one window, taking turns every two
  // seconds, so that both see the same minutes of the machine (the Xvfb server, the neighbour and the
  // window's own drawing all want the processors). Each turn starts the choice afresh.
  const pid_t neighbour = ::fork();
  if (neighbour == 0) {
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;  // until killed
  }
  std::vector<double> ratios;
  for (int round = 0; round < 3; ++round) {
    veltrane::TForm1 form(env);
    Turns turns;  // one thread, default
    int64_t shared = 0, chosen = 0;
    auto threads = [&](int mode) {
      if (mode == 1) {
        form.sim->SetThreadsAuto();
      } else {
        form.sim->SetThreads(1);
      }
    };
    auto count = [&](int mode) {
      if (mode != 1) return;
      shared += form.sim->Choice().CyclesShared();
      chosen += form.sim->Choice().CyclesShared() + form.sim->Choice().CyclesAlone();
    };
    if (!TakeTurns(form, seconds, round, threads, count, turns)) return 1;
    const double one = turns.Rate(0), byDefault = turns.Rate(1);
    std::printf("50000 granules with a busy neighbour, round %d: %.0f cycles/s by default (%lld of %lld cycles shared), "
                "%.0f on one thread: %.0f%%\n",
                round + 1, byDefault, static_cast<long long>(shared), static_cast<long long>(chosen), one,
                100.0 * byDefault / one);
    std::fflush(stdout);
    ratios.push_back(byDefault / one);
  }
  ::kill(neighbour, SIGKILL);
  ::waitpid(neighbour, nullptr, 0);
  std::printf("50000 granules with a busy neighbour: the window by default runs at %.0f%% of the window on one thread "
              "(median of 3 rounds)\n", 100.0 * Median(ratios));
  return 0;
}
