#pragma once
// The command line of every headless tool, read by one set of rules so that they all answer alike:
// "--name VALUE" or "--name=VALUE"; a flag takes no value; -h/--help and --version stop the reading;
// an unknown option, a missing value or a value that does not read is a message, and the tool exits
// with status 2.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runs/measured_window.h"

namespace veltrane::tools {

class Arguments {
 public:
  // Reads the text given to an option; returns a message for the user when it does not read.
  using Reader = std::function<std::string(const std::string& value)>;

  // An option with a value, under one or more names ("-o", "--output").
  void Value(std::initializer_list<std::string_view> names, Reader read);
  // An option without a value.
  void Flag(std::initializer_list<std::string_view> names, bool* set);
  // Words that are not options (input files); without this, a word is an unknown argument.
  void Words(Reader read);
  // An option that takes the words after it (veltrane-sweep --merge OUT PART...); options may still
  // follow among them, and after "--" every argument is a word.
  void Rest(std::string_view name, std::vector<std::string>* rest, bool* given);

  // Reads the arguments (without the program's name). Returns a message when the command line is not
  // usable; empty otherwise. --help and --version set help and version and end the reading.
  std::string Parse(const std::vector<std::string>& args);

  bool help = false;
  bool version = false;

 private:
  struct Option {
    std::vector<std::string> names;
    Reader read;     // for an option with a value
    bool* set;       // for a flag
    std::vector<std::string>* rest = nullptr;
  };
  const Option* Find(std::string_view name) const;

  std::vector<Option> options_;
  Reader words_;
};

// Prints what --help or --version asked for, the help within kHelpColumns; true when one was given
// (the tool then exits with 0).
bool AnswerHelpOrVersion(const Arguments& cli, const char* program, const char* usage);

// The width of a terminal, and of the manual pages help2man makes from the help.
inline constexpr std::size_t kHelpColumns = 80;

// A help text within `columns` (counted in characters, not bytes). A line that fits stays as it is; a
// longer one is broken at a space, and what it passes on continues the next line when that line goes on
// the same text (indented as the text hangs: an option's description, the words after a name), or
// starts a line of its own, so indented, when the next line begins anew (another option, another
// paragraph, a sentence the line had ended). No line is made to begin with a word that starts with
// "-", which would read as an option. A word wider than the room is never cut.
std::string WithinColumns(const std::string& text, std::size_t columns);

// Readers for the usual kinds of value. Each message names the option and what it takes.
// A whole number from `least` to `most` (no sign, no blanks, nothing after it).
Arguments::Reader WholeNumber(std::string option, int64_t* out, int64_t least, int64_t most);
Arguments::Reader WholeNumber(std::string option, int32_t* out, int32_t least, int32_t most);
Arguments::Reader WholeNumber(std::string option, uint64_t* out);
// A text that must not be empty (a file or folder name).
// A share: "5%" or "0.05", from 0 (the fraction into *out). A bare number of 1 or more ("5") is
// refused with a hint ("did you mean 5%?"); a share that large is given with its sign ("500%").
Arguments::Reader Share(std::string option, double* out);
Arguments::Reader NonEmpty(std::string option, std::string* out, std::string what);
// --settle-tolerance, of the rule before the drift verdict: still read as a share, so that commands
// written for it run, and noted in `notes` as no longer used (the tools say so on stderr).
Arguments::Reader RetiredSettleTolerance(std::vector<std::string>* notes);

// A window refused (runs::CheckWindow) in the words of --cycles, --warmup and --blocks; `run` says whose
// cycles they are ("the run", "a run").
std::string WindowRefusalText(runs::WindowRefusal refusal, const runs::MeasuredWindow& window, const char* run);

// One option's lines of a --help text: the option, then its description wrapped within kHelpColumns.
std::string HelpEntry(const std::string& option, const std::string& description, std::size_t indent = 24);

}  // namespace veltrane::tools
