#pragma once
// The one progress bar of the headless tools: a line on stderr, shown only on a terminal, cleared when
// the work ends and also when the program is interrupted (Ctrl+C, SIGTERM), so that the shell's prompt
// never lands behind a stale bar; and the interruptions themselves, for work that must undo something
// before the program ends.

#include <chrono>
#include <cstdint>
#include <string>

namespace veltrane::tools {

// From here on Ctrl+C, SIGTERM and SIGHUP are noted instead of ending the program at once (a bar is still
// cleared): the work asks Interrupted() between its steps, undoes what it must, then calls
// EndAsInterrupted().
void CatchInterruptions();
bool Interrupted();
[[noreturn]] void EndAsInterrupted();  // ends the program as the signal would have

class ProgressBar {
 public:
  // Shown once the work has taken `delay`; at most ten times a second, the last state always.
  explicit ProgressBar(std::chrono::milliseconds delay);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // done of total, and what follows the bar ("450/1000 cycles").
  void Show(int64_t done, int64_t total, const std::string& text);
  double Seconds() const;  // since the bar was made

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  std::chrono::milliseconds delay_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
};

}  // namespace veltrane::tools
