/*
 * Turns command-line arguments into values stored through the caller's pointers, and wraps help
 * text to a fixed width. A tool registers its options first; Parse then walks the arguments once,
 * looks up a name and lets the matching entry store what was given. Errors travel as strings from
 * the readers through Parse to the caller, and an empty string means success. The registered
 * pointers are kept as they are, so their targets must still exist when Parse runs. HelpEntry lays
 * out one option, while WithinColumns rewraps a finished text before AnswerHelpOrVersion prints
 * it.
 */
#include "tools/common/arguments.h"

#include <charconv>
#include <cmath>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/numbers.h"
#include "runs/drift.h"

namespace veltrane::tools {

using formats::ParseWhole;

void Arguments::Value(std::initializer_list<std::string_view> names, Reader read) {
  options_.push_back({{names.begin(), names.end()}, std::move(read), nullptr});
}

void Arguments::Flag(std::initializer_list<std::string_view> names, bool* set) {
  options_.push_back({{names.begin(), names.end()}, nullptr, set});
}

void Arguments::Words(Reader read) { words_ = std::move(read); }

void Arguments::Rest(std::string_view name, std::vector<std::string>* rest, bool* given) {
  options_.push_back({{std::string(name)}, nullptr, given, rest});
}

// The first match wins, so a name registered twice reaches only its earlier entry. The pointer
// leads into options_ and does not outlast a later registration.
const Arguments::Option* Arguments::Find(std::string_view name) const {
  for (const Option& o : options_) {
    if (std::find(o.names.begin(), o.names.end(), name) != o.names.end()) return &o;
  }
  return nullptr;
}

// Arguments take effect in order, so when a message comes back, the options before the bad one
// have already stored their values.
std::string Arguments::Parse(const std::vector<std::string>& args) {
  std::vector<std::string>* collecting = nullptr;  // the words after a Rest option go there
  bool onlyWords = false;                          // after "--": every word is one of them
  for (std::size_t k = 0; k < args.size(); ++k) {
    // With a Rest option --merge and a flag --quiet, "--merge out a --quiet b -- -c" collects out,
    // a, b and -c: an option in between does not end the collecting.
    if (collecting && (onlyWords || args[k].empty() || args[k][0] != '-')) {
      collecting->push_back(args[k]);
      continue;
    }
    if (collecting && args[k] == "--") {
      onlyWords = true;
      continue;
    }
    std::string name = args[k];
    std::optional<std::string> attached;  // --name=VALUE
    // Only names with two dashes are split at "=", and at the first one: "--out=a=b" gives the
    // value "a=b", while a file word such as "a=b" stays whole.
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      attached = name.substr(eq + 1);
      name.resize(eq);
    }
    // Tested before the registered options, so these names cannot be redefined, and whatever
    // follows them is not examined.
    if (name == "--help" || name == "-h" || name == "--version") {
      if (attached) return name + " takes no value";
      (name == "--version" ? version : help) = true;
      return {};
    }
    const Option* option = Find(name);
    if (!option) {
      if (words_ && (name.empty() || name[0] != '-') && !attached) {
        if (std::string error = words_(name); !error.empty()) return error;
        continue;
      }
      return "unknown option \"" + args[k] + "\" (see --help)";
    }
    // Must come before the flag test: a Rest option also has `set` filled and would otherwise pass
    // for a plain flag.
    if (option->rest) {
      if (attached) return name + " takes no value";
      // Giving the option again starts its list afresh instead of adding to it.
      option->rest->clear();
      collecting = option->rest;
      *option->set = true;
      continue;
    }
    if (option->set) {
      if (attached) return name + " takes no value";
      *option->set = true;
      continue;
    }
    if (!attached && k + 1 >= args.size()) return name + " needs a value";
    // The next argument is consumed whatever it looks like, so "--out --help" hands "--help" to
    // the reader. An attached value leaves k alone; "--out=" passes an empty text, which the
    // reader must judge.
    if (std::string error = option->read(attached ? *attached : args[++k]); !error.empty()) return error;
  }
  return {};
}

bool AnswerHelpOrVersion(const Arguments& cli, const char* program, const char* usage) {
  if (cli.help) std::fputs(WithinColumns(usage, kHelpColumns).c_str(), stdout);
  if (cli.version) std::printf("%s %s\n", program, VELTRANE_VERSION);
  return cli.help || cli.version;
}

namespace {

template <class T>
Arguments::Reader Whole(std::string option, T* out, T least, T most) {
  // The lambda owns the option's name but only borrows `out`, and writes there only after both
  // checks pass, so a refused value leaves the default in place.
  return [option = std::move(option), out, least, most](const std::string& v) -> std::string {
    T n{};
    if (!ParseWhole(v, n) || n < least || n > most) {
      return option + " takes a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
             ", not \"" + v + "\"";
    }
    *out = n;
    return {};
  };
}

}  // namespace

Arguments::Reader WholeNumber(std::string option, int64_t* out, int64_t least, int64_t most) {
  return Whole<int64_t>(std::move(option), out, least, most);
}
Arguments::Reader WholeNumber(std::string option, int32_t* out, int32_t least, int32_t most) {
  return Whole<int32_t>(std::move(option), out, least, most);
}
Arguments::Reader WholeNumber(std::string option, uint64_t* out) {
  // These limits span the whole type, so the range test refuses nothing here and ParseWhole alone
  // decides.
  return Whole<uint64_t>(std::move(option), out, 0, UINT64_MAX);
}

Arguments::Reader Share(std::string option, double* out) {
  return [option = std::move(option), out](const std::string& v) -> std::string {
    const bool percent = !v.empty() && v.back() == '%';
    const std::string number = percent ? v.substr(0, v.size() - 1) : v;
    double read = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), read);
    // Comparing `end` with the end of the text refuses leftovers such as "5x" or "5 %"; a lone "%"
    // leaves an empty number. from_chars also reads "inf" and "nan", hence the isfinite test.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || !std::isfinite(read) || read < 0) {
      return option + " takes a share from 0, as 5% or 0.05, not \"" + v + "\"";
    }
    // A bare number is a fraction: "5" would be 500 %, which nobody means by it. A share of 100 % or more
    // is taken with its percent sign.
    if (!percent && read >= 1) {
      return option + " takes a share as 5% or 0.05, not \"" + v + "\": did you mean " + v + "%? (" +
             "a fraction of 1 or more is written with %, as " + formats::ShortestNumber(read * 100.0) + "%)";
    }
    *out = percent ? read / 100.0 : read;
    return {};
  };
}

Arguments::Reader RetiredSettleTolerance(std::vector<std::string>* notes) {
  return [notes](const std::string& v) -> std::string {
    double ignored = 0;
    // The value goes through Share into a throwaway variable, so a malformed one is still refused
    // with the usual message and adds no note.
    if (std::string error = Share("--settle-tolerance", &ignored)(v); !error.empty()) return error;
    notes->push_back("--settle-tolerance is no longer used: the verdict (drift, no drift detected or too short to "
                     "tell) needs no tolerance");
    return {};
  };
}

Arguments::Reader NonEmpty(std::string option, std::string* out, std::string what) {
  return [option = std::move(option), out, what = std::move(what)](const std::string& v) -> std::string {
    if (v.empty()) return option + " needs " + what;
    *out = v;
    return {};
  };
}

std::string HelpEntry(const std::string& option, const std::string& description, std::size_t indent) {
  const std::size_t kIndent = indent, kWidth = kHelpColumns;
  std::string out = "  " + option;
  // At least two blanks must separate option and description, because HangOf recognises the
  // description by that gap. With an indent of 24, an option of 20 characters still shares the
  // line (22 + 1 < 24); one of 21 sends its description to the next line.
  out += out.size() + 1 < kIndent ? std::string(kIndent - out.size(), ' ') : "\n" + std::string(kIndent, ' ');
  std::size_t column = kIndent;
  std::size_t at = 0;
  while (at < description.size()) {
    const std::size_t space = description.find(' ', at);
    const std::string word = description.substr(at, space == std::string::npos ? std::string::npos : space - at);
    // At column 70 a word of 9 still fits (70 + 1 + 9 = 80) and one of 10 wraps. The first word of
    // a line is never wrapped, so an overlong word gets no empty line before it.
    if (column > kIndent && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(kIndent, ' ');
      column = kIndent;
    } else if (column > kIndent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    at = space == std::string::npos ? description.size() : space + 1;
  }
  return out + '\n';
}

namespace {

// Characters, not bytes: UTF-8's continuation bytes take no column.
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

std::size_t IndentOf(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  // A blank line yields its full length, which callers use to tell that it has no text.
  return first == std::string_view::npos ? line.size() : first;
}

// Where the words of a line go on when it is broken: after a gap of two spaces or more that follows
// its first word ("  --out FILE      the table", "  measure     formula"); else at the next line's
// indent, when that line goes on under a name ("  series: strikes…" over "          a mark…"); else
// at the line's own indent.
std::size_t HangOf(std::string_view line, std::string_view next) {
  const std::size_t indent = IndentOf(line);
  // Searching from the indent keeps the leading blanks from counting as the gap. "  --out FILE
  // the table" has its gap at 12 and its words at 18, so it hangs at 18.
  const std::size_t gap = line.find("  ", indent);
  if (gap != std::string_view::npos) {
    const std::size_t words = line.find_first_not_of(' ', gap);
    if (words != std::string_view::npos) return Columns(line.substr(0, words));
  }
  const std::size_t nextIndent = IndentOf(next);
  if (nextIndent < next.size() && nextIndent > indent && next[nextIndent] != '-') return nextIndent;
  return indent;
}

}  // namespace

std::string WithinColumns(const std::string& text, std::size_t columns) {
  struct Line {
    std::string text;
    std::optional<std::size_t> hang;  // known for a line made of words passed on
  };
  std::vector<Line> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back({text.substr(at, end - at), std::nullopt});
    at = end + 1;
  }
  std::string out;
  // The list serves as a queue: what a broken line passes on is put into the entry after k and
  // measured on the next pass, so one long line can ripple through a paragraph. The size is read
  // anew each time because entries are inserted.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string line = lines[k].text;
    if (Columns(line) <= columns) {
      out += line + '\n';
      continue;
    }
    // A line made of passed-on words keeps the hang it was given, since it no longer shows the
    // name and gap from which HangOf would work it out.
    const std::size_t hang = lines[k].hang.value_or(HangOf(line, k + 1 < lines.size() ? lines[k + 1].text : std::string()));
    // The last space that keeps the line within the columns, past the hang; else the first one past it.
    std::size_t cut = std::string::npos;
    for (std::size_t at = line.find(' ', hang); at != std::string::npos; at = line.find(' ', at + 1)) {
      const bool fits = Columns(std::string_view(line).substr(0, at)) <= columns;
      // No line begins with a word that reads as an option ("--series)", "- 2)"): help2man would take it for one.
      const bool before = at + 1 < line.size() && line[at + 1] != ' ' && line[at + 1] != '-';
      // Cutting at the first blank of a run leaves no trailing blanks on the kept part. A later
      // fitting space replaces an earlier one; one that does not fit is taken only when nothing
      // was found before.
      if (line[at - 1] != ' ' && before && (fits || cut == std::string::npos)) cut = at;
      if (!fits) break;
    }
    const std::size_t rest = cut == std::string::npos ? cut : line.find_first_not_of(' ', cut);
    if (rest == std::string::npos) {
      out += line + '\n';  // one word wider than the room
      continue;
    }
    out += line.substr(0, cut) + '\n';
    const std::string passed = line.substr(rest);
    // The words go on the next line when it goes on with the same text; a line that ended a sentence
    // ended its text there.
    const char last = line.back();
    const bool ended = last == '.' || last == '!' || last == '?';
    Line* next = k + 1 < lines.size() ? &lines[k + 1] : nullptr;
    const std::size_t nextIndent = next ? IndentOf(next->text) : 0;
    // Text is joined only to a non-blank line indented exactly at the hang; any other indent marks
    // a new entry, which must not absorb these words.
    if (next && !ended && nextIndent == hang && nextIndent < next->text.size()) {
      next->text = std::string(hang, ' ') + passed + ' ' + next->text.substr(nextIndent);
      next->hang = hang;
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(k) + 1, Line{std::string(hang, ' ') + passed, hang});
    }
  }
  // The loop ends each line with a newline, so the last is removed when the input had none.
  if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

std::string WindowRefusalText(runs::WindowRefusal refusal, const runs::MeasuredWindow& window, const char* run) {
  switch (refusal) {
    case runs::WindowRefusal::WarmupBeyondCycles:
      return "--warmup " + std::to_string(window.warmup) + " is more than the " + std::to_string(window.cycles) + " cycles of " + run;
    case runs::WindowRefusal::TooManyBlocks:
      return "--blocks " + std::to_string(window.blocks) + " cuts the measured window of " + std::to_string(window.Measured()) +
             " cycles into more than " + formats::Grouped(runs::kMostBlocks) + " blocks";
  }
  // A refusal without a case above has no words here and gives an empty text.
  return {};
}

}  // namespace veltrane::tools
