#pragma once
// A run that can be repeated, described once for every front end: the four parameter texts, the
// distribution, the seed, the generator's draws before the layout, the cycles since it and, after One
// cycle or a slow pace, the count after which the field was drawn. It is made into the veltrane-batch
// command that repeats it (each word quoted by formats/shell_words.h), into the address of the page for
// browsers, read back from such an address by the batch tool's own rules for its options, and applied
// to a simulation. No Qt: the window, the batch tool, the page and the Python module share it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {

// The most characters a parameter box holds; a longer text (an address, stored settings) is cut to it.
inline constexpr std::size_t kMostTextCharacters = 1000;

struct RunDescription {
  // The texts in use: free, flux, diameter, step, the decimals written so that they read back as
  // exactly the values in use (ExactDecimal); none: the default.
  std::array<std::optional<std::string>, 4> texts;
  std::string locale;  // the locale the texts are written in, where its decimal separator is not "."
  std::string decimalPoint = ".";  // that locale's decimal separator (the address always has ".")
  Distribution distribution = Distribution::Uniform;
  uint64_t seed = 0;
  uint64_t skip = 0;  // the generator's draws before the layout (--skip)
  int64_t cycles = 0;  // since the layout, or since the state opened
  // The state file the run was opened from (--state-in): then the texts, the distribution, the seed
  // and the skip are the file's, and the command and the address name the file instead.
  std::string stateFile;
  std::optional<int32_t> drawAfter;  // the count after which One cycle or a slow pace drew the field
  // With drawAfter the command draws the picture for --shot, into this file (the batch tool refuses
  // --draw-after without an output); empty: "veltrane-shot.bmp".
  std::string shot;
};

// ---- The rules of the run's options, as the batch tool reads them ----
// Each reads the text given to its option into the description and returns the batch tool's message
// when it does not read (empty when it does).
std::string ReadDistribution(const std::string& text, Distribution* out);
std::string ReadSeed(const std::string& text, uint64_t* out);
std::string ReadSkip(const std::string& text, uint64_t* out);
std::string ReadCycles(const std::string& text, int64_t* out);
std::string ReadDrawAfter(const std::string& text, int32_t* out);
// Why --draw-after `count` never draws in a run of `cycles` cycles from the count `countFrom` (it goes
// on from 2147483647 to 0); empty when it does.
std::string DrawAfterRefusal(int32_t countFrom, int64_t cycles, int32_t count);

// ---- The command and the address ----
// The command's words: program, --free … --step, --locale where given, --distribution, --seed, --skip
// (where not 0), --cycles and, with drawAfter, --shot FILE --draw-after N; from a state file, program,
// --state-in FILE, --cycles and the same.
std::vector<std::string> CommandWords(const RunDescription& run, const std::string& program = "veltrane-batch");
// The same, each word quoted where a shell needs it.
std::string CommandLine(const RunDescription& run, const std::string& program = "veltrane-batch");
// `page` (the page's address) and #free=…&flux=…&diameter=…&step=…&distribution=…&seed=…[&skip=…]
// &cycles=N[&draw-after=M], the decimals with "." whatever the locale, each value percent-encoded; from a
// state file, #state=FILE&cycles=N[&draw-after=M].
std::string Address(const RunDescription& run, const std::string& page);

// A run read from an address's fragment (what follows "#").
struct AddressRun {
  bool isRun = false;    // the fragment names at least one value of a run
  RunDescription run;    // the defaults where a value is not named
  bool seedGiven = false;  // without a seed the page takes one of its own, and says which
  // Each text longer than a box holds, cut to kMostTextCharacters: the box (0 free … 3 step).
  std::vector<int> cut;
  // Why the address is not run, as the batch tool says it of its own options; empty: it runs.
  std::string refusal;
};
AddressRun ReadAddress(std::string_view fragment);

// A text of at most kMostTextCharacters characters (UTF-8), cut at a character's end; true when cut.
bool CutToBox(std::string& text);

// ---- Applied to a simulation ----
// Reads and corrects the texts (RunSetup, as the boxes do, counts grouped with groupSeparator), seeds
// the generator and moves it on by the draws before the layout, and lays out: the run's start, as the
// batch tool, the page and the Python module make it.
RunSetup LayOut(Simulation& sim, const RunDescription& run, std::string_view groupSeparator = ",");
// Seeds the generator, passes over `skip` draws and lays out with the parameters in use.
void LayOut(Simulation& sim, const Parameters& used, Distribution distribution, uint64_t seed, uint64_t skip);

}  // namespace veltrane::runs
