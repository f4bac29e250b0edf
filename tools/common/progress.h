#pragma once
// The one progress bar of the headless tools: on a terminal a line on stderr, rewritten in place (each
// time whole, so that a shorter text leaves nothing of a longer one), with the time left estimated from
// the pace so far, cleared when the work ends and also when the program is interrupted (Ctrl+C,
// SIGTERM), so that the shell's prompt never lands behind a stale bar. Where stderr is not a terminal
// (a cluster's log), a tool that asks for it gets plain lines instead: one every few seconds or every
// twentieth of the work, never more than one a second. And the interruptions themselves, for work that
// must undo something before the program ends.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace veltrane::tools {

// From here on Ctrl+C, SIGTERM and SIGHUP are noted instead of ending the program at once (a bar is still
// cleared): the work asks Interrupted() between its steps, undoes what it must, then calls
// EndAsInterrupted().
void CatchInterruptions();
bool Interrupted();
[[noreturn]] void EndAsInterrupted();  // ends the program as the signal would have

// "about 9 s left", "about 4 min left", "about 3 h left".
std::string TimeLeft(double seconds);

class ProgressBar {
 public:
  using Clock = std::chrono::steady_clock;
  // Where the progress goes: stderr and the steady clock, or what a test gives instead.
  struct Output {
    bool terminal = false;
    std::function<Clock::time_point()> now;
    std::function<void(const std::string&)> write;
  };
  // A plain line comes at least this often while the work goes on, and at most once a second.
  static constexpr std::chrono::seconds kPlainEvery{5}, kPlainAtMost{1};

  // Shown once the work has taken `delay`; on a terminal at most ten times a second, the last state
  // always. doneAtStart: the work done before (the runs a resumed sweep has already), which the pace
  // does not count. plainFor: where stderr is not a terminal, plain lines headed by this program's
  // name; empty: nothing there.
  explicit ProgressBar(std::chrono::milliseconds delay, int64_t doneAtStart = 0, std::string plainFor = {});
  ProgressBar(std::chrono::milliseconds delay, int64_t doneAtStart, std::string plainFor, Output output);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // done of total, and what follows the bar ("450/1000 cycles"); the estimate of the time left is
  // added to it.
  void Show(int64_t done, int64_t total, const std::string& text);

 private:
  void Draw(int64_t done, int64_t total, const std::string& text);
  void Line(const std::string& text);

  Output output_;
  bool installed_ = false;  // the signal handlers that clear the bar
  bool shown_ = false;
  std::size_t drawn_ = 0;   // the length of the bar's line on the terminal
  std::chrono::milliseconds delay_;
  int64_t doneAtStart_;
  std::string plainFor_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_{};
  int64_t doneAtLast_;
};

}  // namespace veltrane::tools
