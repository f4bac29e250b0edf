/*
 * Turns the description of a run into a command line or a page address, reads one back from an
 * address, and lays it out in a simulation. The readers of single options return an empty string
 * on success and a message otherwise; reading an address stops at the first message. A state file
 * shuts out the layout's values in both directions: they are not written beside it, and an address
 * that names both is refused. Laying out from a description corrects the texts first, then seeds,
 * skips and lays out.
 */
#include "runs/run_description.h"

#include "formats/numbers.h"
#include "formats/shell_words.h"

namespace veltrane::runs {
using formats::ParseWhole;

// The target is written only when the text reads, so a refused value leaves it as it was.
std::string ReadDistribution(const std::string& text, Distribution* out) {
  const std::optional<Distribution> d = ParseDistribution(text);
  if (!d) return "--distribution takes 1, 2, 3 or 4, not \"" + text + "\"";
  *out = *d;
  return {};
}

std::string ReadSeed(const std::string& text, uint64_t* out) {
  if (!ParseWhole(text, *out)) return "--seed takes a whole number from 0 to 18446744073709551615, not \"" + text + "\"";
  return {};
}

std::string ReadSkip(const std::string& text, uint64_t* out) {
  return ParseWhole(text, *out) ? std::string() : "--skip takes a whole number of draws, not \"" + text + "\"";
}

std::string ReadCycles(const std::string& text, int64_t* out) {
  return ParseWhole(text, *out) ? std::string() : "--cycles takes a whole number of cycles, not \"" + text + "\"";
}

std::string ReadDrawAfter(const std::string& text, int32_t* out) {
  return ParseWhole(text, *out) ? std::string() : "--draw-after takes a cycle count, not \"" + text + "\"";
}

std::string DrawAfterRefusal(int32_t countFrom, int64_t cycles, int32_t count) {
  // The count goes up from countFrom, from 2147483647 on to 0.
  constexpr int64_t kCounts = int64_t{1} << 31;
  // The distance forward on a circle of 2^31 counts: from 2147483647 to 0 the difference is
  // -2147483647, and adding 2^31 makes it 1 step. Equal counts give 0 steps, which stands for a
  // whole turn, so such a run needs at least 2^31 cycles.
  const int64_t steps = ((int64_t{count} - countFrom) % kCounts + kCounts) % kCounts;
  if (cycles >= kCounts || (steps >= 1 && steps <= cycles)) return {};
  return "--draw-after " + std::to_string(count) + ": the count never reaches it in this run (" + std::to_string(cycles) +
         " cycles from " + std::to_string(countFrom) + ")";
}

namespace {

// The order is that of RunDescription::texts, and the index is also what AddressRun::cut reports.
const char* const kTextKeys[] = {"free", "flux", "diameter", "step"};

// Characters not accepted here, among them &, =, % and #, get encoded, so a value cannot break the
// address into other pairs.
bool Unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string PercentEncoded(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    if (Unreserved(c)) {
      out += c;
    } else {
      // Goes through unsigned char because a plain char may be negative and would index outside
      // the digits; byte 0xE9 gives 14 and 9, so %E9.
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4U];
      out += kHex[b & 15U];
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX as the byte it stands for; anything else (a "+" included) as it is.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    // Both digits have to be there: %2C becomes a comma, while %2 at the end or %ZZ stays as
    // written.
    if (text[k] == '%' && k + 2 < text.size()) {
      const int hi = HexDigit(text[k + 1]), lo = HexDigit(text[k + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        k += 2;
        continue;
      }
    }
    out += text[k];
  }
  return out;
}

// The text as the address writes it: the locale's decimal separator as ".".
std::string WithPoint(std::string text, const std::string& decimalPoint) {
  if (decimalPoint.empty() || decimalPoint == ".") return text;
  // The separator may be several bytes long; once it is replaced by one point, the search goes on
  // just after that.
  for (std::size_t at = text.find(decimalPoint); at != std::string::npos; at = text.find(decimalPoint, at + 1)) {
    text.replace(at, decimalPoint.size(), ".");
  }
  return text;
}

}  // namespace

std::vector<std::string> CommandWords(const RunDescription& run, const std::string& program) {
  std::vector<std::string> words{program};
  auto add = [&](const char* option, const std::string& value) {
    words.emplace_back(option);
    words.push_back(value);
  };
  const char* const options[] = {"--free", "--flux", "--diameter", "--step"};
  if (!run.stateFile.empty()) {
    add("--state-in", run.stateFile);
  } else {
    for (std::size_t k = 0; k < 4; ++k) {
      if (run.texts[k]) add(options[k], *run.texts[k]);
    }
    // Unlike the address, the command keeps the texts in their locale's spelling, so it has to
    // name that locale.
    if (!run.locale.empty()) add("--locale", run.locale);
    add("--distribution", std::to_string(NumberOf(run.distribution)));
    add("--seed", std::to_string(run.seed));
    if (run.skip > 0) add("--skip", std::to_string(run.skip));
  }
  add("--cycles", std::to_string(run.cycles));
  if (run.drawAfter) {
    add("--shot", run.shot.empty() ? std::string("veltrane-shot.bmp") : run.shot);
    add("--draw-after", std::to_string(*run.drawAfter));
  }
  return words;
}

std::string CommandLine(const RunDescription& run, const std::string& program) {
  return formats::ShellQuoted(CommandWords(run, program));
}

std::string Address(const RunDescription& run, const std::string& page) {
  std::string out = page + "#";
  if (!run.stateFile.empty()) {
    out += "state=" + PercentEncoded(run.stateFile);
  } else {
    for (std::size_t k = 0; k < 4; ++k) {
      if (!run.texts[k]) continue;
      // Each text brings its own & after it, so texts left out leave no gap before the
      // distribution.
      out += std::string(kTextKeys[k]) + "=" + PercentEncoded(WithPoint(*run.texts[k], run.decimalPoint)) + "&";
    }
    out += "distribution=" + std::to_string(NumberOf(run.distribution)) + "&seed=" + std::to_string(run.seed);
    if (run.skip > 0) out += "&skip=" + std::to_string(run.skip);
  }
  out += "&cycles=" + std::to_string(run.cycles);
  if (run.drawAfter) out += "&draw-after=" + std::to_string(*run.drawAfter);
  return out;
}

bool CutToBox(std::string& text) {
  std::size_t characters = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    // A character starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(text[k]) & 0xC0U) == 0x80U) continue;
    // The test fires on the first byte of character 1001, so the cut leaves 1000 whole characters,
    // and a text of exactly 1000 is untouched.
    if (characters == kMostTextCharacters) {
      text.resize(k);
      return true;
    }
    ++characters;
  }
  return false;
}

AddressRun ReadAddress(std::string_view fragment) {
  AddressRun a;
  if (!fragment.empty() && fragment.front() == '#') fragment.remove_prefix(1);
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!fragment.empty()) {
    const std::size_t amp = fragment.find('&');
    const std::string_view part = fragment.substr(0, amp);
    fragment = amp == std::string_view::npos ? std::string_view() : fragment.substr(amp + 1);
    if (part.empty()) continue;
    const std::size_t eq = part.find('=');
    // Split first and decoded after, so an encoded & or = stays inside its value. A key without =
    // gets an empty value.
    pairs.emplace_back(PercentDecoded(part.substr(0, eq)), eq == std::string_view::npos ? std::string() : PercentDecoded(part.substr(eq + 1)));
  }
  static const char* const kRunKeys[] = {"free", "flux", "diameter", "step", "distribution", "seed", "skip", "cycles", "draw-after",
                                         "state"};
  for (const auto& [key, value] : pairs) {
    for (const char* k : kRunKeys) a.isRun = a.isRun || key == k;
  }
  // A fragment with no known key is no run and is not refused; once one known key is present, an
  // unknown one beside it is.
  if (!a.isRun) return a;
  RunDescription& run = a.run;
  // Each value as the batch tool reads its option of that name; the first that does not read refuses
  // the run, as the batch tool refuses its command line.
  for (const auto& [key, value] : pairs) {
    std::string error;
    bool text = false;
    for (std::size_t k = 0; k < 4; ++k) {
      if (key != kTextKeys[k]) continue;
      text = true;
      run.texts[k] = value;
      if (CutToBox(*run.texts[k])) a.cut.push_back(static_cast<int>(k));
    }
    if (text) continue;
    if (key == "distribution") {
      error = ReadDistribution(value, &run.distribution);
    } else if (key == "seed") {
      error = ReadSeed(value, &run.seed);
      a.seedGiven = true;
    } else if (key == "skip") {
      error = ReadSkip(value, &run.skip);
    } else if (key == "cycles") {
      error = ReadCycles(value, &run.cycles);
    } else if (key == "state") {
      run.stateFile = value;
      if (value.empty()) error = "--state-in needs a file name";
    } else if (key == "draw-after") {
      int32_t count = 0;
      error = ReadDrawAfter(value, &count);
      run.drawAfter = count;
    } else {
      error = "unknown option \"--" + key + "\" (see --help)";
    }
    if (!error.empty()) {
      a.refusal = error;
      return a;
    }
  }
  // Checked after all pairs are read, so it does not matter whether state comes before or after
  // the others.
  if (!run.stateFile.empty()) {
    // As the batch tool refuses the layout's options beside --state-in.
    for (const auto& [key, value] : pairs) {
      if (key != "state" && key != "cycles" && key != "draw-after") {
        a.refusal = "--" + key + " lays out a run, and --state-in continues one: the state file holds its parameters, "
                    "distribution, generator and count";
        return a;
      }
    }
    return a;  // what --draw-after can reach is known once the state's count is
  }
  // The count of a new layout is taken to start from 0. When the address names no cycles the run
  // has 0 of them, and any draw-after is refused.
  if (run.drawAfter) a.refusal = DrawAfterRefusal(0, run.cycles, *run.drawAfter);
  return a;
}

void LayOut(Simulation& sim, const Parameters& used, Distribution distribution, uint64_t seed, uint64_t skip) {
  // Seeding has to come before skipping, or the skipped draws would be lost.
  sim.Rng.Seed(seed);
  sim.Rng.Skip(skip);  // then the layout goes on from there, as the window's did
  sim.Layout({used, distribution, std::nullopt});
}

RunSetup LayOut(Simulation& sim, const RunDescription& run, std::string_view groupSeparator) {
  // The defaults are asked for with the run's own decimal separator, since given and default texts
  // are read together with that one separator.
  const ParameterTexts defaults = DefaultParameterTexts(run.decimalPoint);
  const std::string* given[] = {&defaults.Free, &defaults.Flux, &defaults.Diameter, &defaults.Step};
  std::array<std::string, 4> texts;
  for (std::size_t k = 0; k < 4; ++k) texts[k] = run.texts[k].value_or(*given[k]);
  const RunSetup setup = SetUpParameters({texts[0], texts[1], texts[2], texts[3], ""}, run.decimalPoint, groupSeparator);
  // The layout uses the corrected values, which the returned setup also holds.
  LayOut(sim, setup.used, run.distribution, run.seed, run.skip);
  return setup;
}

}  // namespace veltrane::runs
