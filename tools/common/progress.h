#pragma once
// The one progress bar of the headless tools: a line on stderr, shown only on a terminal, cleared when
// the work ends and also when the program is interrupted (Ctrl+C, SIGTERM), so that the shell's prompt
// never lands behind a stale bar.

#include <chrono>
#include <cstdint>
#include <string>

namespace veltrane::tools {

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
