#pragma once
// A run's measured window as every front end asks for it (its cycles, the warm-up before the window,
// the blocks it is cut into), checked once here; the record of how a measured run's files were made
// keeps it; and the names a front end gives its options, so that the rules below every front end word
// their messages in each front end's own terms.

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::runs {

// How a front end names its options in what it says: the command line's "--warmup", the Python
// module's argument "warmup".
struct OptionNames {
  std::string_view prefix;
  std::string operator()(std::string_view option) const { return std::string(prefix) + std::string(option); }
};
inline constexpr OptionNames kCommandLineOptions{"--"};
inline constexpr OptionNames kArgumentNames{""};

struct MeasuredWindow {
  int64_t cycles = 0;
  int64_t warmup = 0;  // cycles before the window
  int64_t blocks = 0;  // the window cut into blocks of this many cycles; 0: ten blocks
  int64_t Measured() const { return cycles - warmup; }
};

// Why a window cannot be measured: its warm-up passes its cycles, or its blocks are more than
// kMostBlocks (drift.h). Each front end words it with its own names.
enum class WindowRefusal { WarmupBeyondCycles, TooManyBlocks };
std::optional<WindowRefusal> CheckWindow(const MeasuredWindow& window);

// The record of how a measured run's files were made (formats::Provenance of `args`), with its
// warm-up and blocks at its top.
QJsonObject MeasuredRecord(const std::vector<std::string>& args, const MeasuredWindow& window);

}  // namespace veltrane::runs
