#include "progress.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace veltrane::tools {
namespace {

constexpr char kClearBar[] = "\r                                                                                \r";

// Set while a bar stands on the terminal, so that an interruption can clear it.
volatile std::sig_atomic_t barShown = 0;
// Set by CatchInterruptions; then the signal that came, or 0.
volatile std::sig_atomic_t catching = 0;
volatile std::sig_atomic_t caught = 0;

extern "C" void ClearBarAndStop(int signal) {
  if (barShown) (void)!::write(STDERR_FILENO, kClearBar, sizeof kClearBar - 1);
  barShown = 0;
  if (catching) {
    caught = signal;
    return;
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

// A hang-up (the terminal closed, the session ended) ends the work as SIGTERM does.
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

void CatchInterruptions() {
  catching = 1;
  for (const int s : kInterruptions) std::signal(s, ClearBarAndStop);
}

bool Interrupted() { return caught != 0; }

void EndAsInterrupted() {
  const int signal = caught != 0 ? static_cast<int>(caught) : SIGINT;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

ProgressBar::ProgressBar(std::chrono::milliseconds delay) : enabled_(::isatty(STDERR_FILENO) == 1), delay_(delay) {
  if (enabled_ && !catching) {
    for (const int s : kInterruptions) std::signal(s, ClearBarAndStop);
  }
}

ProgressBar::~ProgressBar() {
  if (shown_) std::fputs(kClearBar, stderr);
  barShown = 0;
  if (enabled_ && !catching) {
    for (const int s : kInterruptions) std::signal(s, SIG_DFL);
  }
}

double ProgressBar::Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

void ProgressBar::Show(int64_t done, int64_t total, const std::string& text) {
  if (!enabled_ || total <= 0) return;
  const auto now = Clock::now();
  if (now - start_ < delay_ || (done < total && now - lastDrawn_ < std::chrono::milliseconds(100))) return;
  lastDrawn_ = now;
  constexpr int kWidth = 24;  // the longest line stays within the 80 columns the clearing covers
  const auto filled = static_cast<int>(done * kWidth / total);
  // Marked before it is written: an interruption that comes while or right after it is written clears
  // it too.
  shown_ = true;
  barShown = 1;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%% %s", filled, "########################", kWidth - filled, "",
               static_cast<int>(done * 100 / total), text.c_str());
}

}  // namespace veltrane::tools
