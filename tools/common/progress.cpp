#include "tools/common/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace veltrane::tools {
namespace {

// The bar's line never passes this column, so that the clearing below covers it.
constexpr std::size_t kLineWidth = 79;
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

ProgressBar::Output Stderr() {
  return {::isatty(STDERR_FILENO) == 1, [] { return ProgressBar::Clock::now(); },
          [](const std::string& text) {
            std::fputs(text.c_str(), stderr);
            std::fflush(stderr);
          }};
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

std::string TimeLeft(double seconds) {
  const auto round = [](double v) { return std::to_string(static_cast<long long>(std::lround(v))); };
  if (seconds < 99.5) return "about " + round(std::max(seconds, 0.0)) + " s left";
  if (seconds < 99.5 * 60) return "about " + round(seconds / 60) + " min left";
  return "about " + round(std::min(seconds / 3600, 1e9)) + " h left";
}

ProgressBar::ProgressBar(std::chrono::milliseconds delay, int64_t doneAtStart, std::string plainFor)
    : ProgressBar(delay, doneAtStart, std::move(plainFor), Stderr()) {}

ProgressBar::ProgressBar(std::chrono::milliseconds delay, int64_t doneAtStart, std::string plainFor, Output output)
    : output_(std::move(output)),
      delay_(delay),
      doneAtStart_(doneAtStart),
      plainFor_(std::move(plainFor)),
      start_(output_.now()),
      lastDrawn_(start_),
      doneAtLast_(doneAtStart) {
  installed_ = output_.terminal && !catching && output_.write;
  if (installed_) {
    for (const int s : kInterruptions) std::signal(s, ClearBarAndStop);
  }
}

ProgressBar::~ProgressBar() {
  if (shown_ && output_.terminal) output_.write(kClearBar);
  if (output_.terminal) barShown = 0;
  if (installed_ && !catching) {
    for (const int s : kInterruptions) std::signal(s, SIG_DFL);
  }
}

void ProgressBar::Show(int64_t done, int64_t total, const std::string& text) {
  if (total <= 0 || !output_.write) return;
  const Clock::time_point now = output_.now();
  if (now - start_ < delay_) return;
  // The pace of the work done since the bar began: the time left at that pace.
  std::string shown = text;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  if (done > doneAtStart_ && done < total && seconds > 0) {
    shown += ", " + TimeLeft(seconds / static_cast<double>(done - doneAtStart_) * static_cast<double>(total - done));
  }
  if (output_.terminal) {
    if (done < total && shown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    Draw(done, total, shown);
    return;
  }
  if (plainFor_.empty() || now - lastDrawn_ < kPlainAtMost) return;
  // Every few seconds, or sooner where a twentieth of the work has been done since the last line.
  const int64_t step = std::max<int64_t>(1, total / 20);
  if (now - lastDrawn_ < kPlainEvery && done - doneAtLast_ < step) return;
  lastDrawn_ = now;
  doneAtLast_ = done;
  Line(shown);
}

void ProgressBar::Draw(int64_t done, int64_t total, const std::string& text) {
  constexpr int kWidth = 24;
  const auto filled = static_cast<int>(std::clamp<int64_t>(done, 0, total) * kWidth / total);
  char head[64];
  std::snprintf(head, sizeof head, "\r[%.*s%*s] %3d%% ", filled, "########################", kWidth - filled, "",
                static_cast<int>(std::clamp<int64_t>(done, 0, total) * 100 / total));
  std::string line = std::string(head).substr(1) + text;
  if (line.size() > kLineWidth) line.resize(kLineWidth);
  // Written whole each time: what a longer line before left beyond it is overwritten with blanks.
  const std::size_t length = line.size();
  if (length < drawn_) line += std::string(drawn_ - length, ' ');
  drawn_ = length;
  // Marked before it is written: an interruption that comes while or right after it is written clears
  // it too.
  shown_ = true;
  barShown = 1;
  output_.write("\r" + line);
}

void ProgressBar::Line(const std::string& text) { output_.write(plainFor_ + ": " + text + "\n"); }

}  // namespace veltrane::tools
