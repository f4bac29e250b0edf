// What the headless tools share: the command-line rules, shell quoting, and the statistics over seeds.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arguments.h"
#include "formats/record.h"
#include "runs/statistics.h"

namespace veltrane::tools {
namespace {

using formats::ShellQuoted;
using runs::Spread;
using runs::StudentT975;
using runs::Summarize;

// One parser, one set of rules: each case is a command line and what it gives.
TEST(Arguments, EveryToolReadsItsCommandLineByTheSameRules) {
  const struct {
    std::vector<std::string> args;
    const char* error;  // part of the message; "" when the line is usable
    int64_t cycles;
    bool json;
  } cases[] = {
      {{}, "", 1000, false},
      {{"--cycles", "7"}, "", 7, false},
      {{"--cycles=7", "--json"}, "", 7, true},
      {{"--cycles"}, "--cycles needs a value", 1000, false},
      {{"--cycles", "-1"}, "--cycles takes a whole number from 0 to 100, not \"-1\"", 1000, false},
      {{"--cycles", "101"}, "--cycles takes a whole number from 0 to 100", 1000, false},
      {{"--cycles", "1e2"}, "--cycles takes a whole number", 1000, false},
      {{"--json=yes"}, "--json takes no value", 1000, false},
      {{"--bogus"}, "unknown option \"--bogus\" (see --help)", 1000, false},
      {{"word"}, "unknown option \"word\" (see --help)", 1000, false},
      {{"--help=1"}, "--help takes no value", 1000, false},
  };
  for (const auto& c : cases) {
    Arguments cli;
    int64_t cycles = 1000;
    bool json = false;
    cli.Value({"--cycles"}, WholeNumber("--cycles", &cycles, 0, 100));
    cli.Flag({"--json"}, &json);
    const std::string error = cli.Parse(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + ' ';
    if (std::string(c.error).empty()) {
      EXPECT_EQ(error, "") << shown;
      EXPECT_EQ(cycles, c.cycles) << shown;
      EXPECT_EQ(json, c.json) << shown;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << shown << "-> " << error;
    }
  }
}

// The rest takes the words after it; options among them are read as options ("--merge OUT PART...
// --summary S"), and after "--" every argument is a word.
TEST(Arguments, HelpAndVersionEndTheReadingAndTheRestTakesItsWords) {
  Arguments cli;
  bool merging = false;
  std::vector<std::string> rest;
  std::string summary;
  cli.Rest("--merge", &rest, &merging);
  cli.Value({"--summary"}, NonEmpty("--summary", &summary, "a file name"));
  EXPECT_EQ(cli.Parse({"--merge", "out.csv", "a.csv", "--summary", "s.csv", "b.csv", "--", "--odd.csv"}), "");
  EXPECT_TRUE(merging);
  EXPECT_EQ(rest, (std::vector<std::string>{"out.csv", "a.csv", "b.csv", "--odd.csv"}));
  EXPECT_EQ(summary, "s.csv");
  Arguments unknown;
  unknown.Rest("--merge", &rest, &merging);
  EXPECT_NE(unknown.Parse({"--merge", "out.csv", "--free", "a.csv"}).find("unknown option \"--free\""), std::string::npos);
  Arguments help;
  EXPECT_EQ(help.Parse({"-h", "--bogus"}), "") << "nothing after --help is read";
  EXPECT_TRUE(help.help);
  Arguments version;
  EXPECT_EQ(version.Parse({"--version"}), "");
  EXPECT_TRUE(version.version);
}

// Help texts are written wider than a terminal; what --help prints fits 80 columns, with every word in
// its place: a broken line's words go on into the text it continues, never into the next option or a
// paragraph of its own.
TEST(Help, LongLinesAreBrokenWithinTheColumnsAndGoOnWhereTheirTextGoesOn) {
  const struct {
    const char* what;
    std::string given, shown;
  } cases[] = {
      {"an option's description goes on under itself",
       "  --out FILE            the table, where every run's row is written as soon as it ends\n"
       "                        and reaches the disk\n"
       "  --jobs N              runs at once\n",
       "  --out FILE            the table, where every run's row is written as soon as\n"
       "                        it ends and reaches the disk\n"
       "  --jobs N              runs at once\n"},
      {"what the last line of a description passes on gets a line, not the next option",
       "  --out FILE            the table, where every run's row is written as soon as it ends\n"
       "  --jobs N              runs at once\n",
       "  --out FILE            the table, where every run's row is written as soon as\n"
       "                        it ends\n"
       "  --jobs N              runs at once\n"},
      {"a paragraph flows on, its lines filled again",
       "Runs every combination of the parameter lists for the same number of cycles, on every core, and\n"
       "writes one row per run as soon as it ends.\n",
       "Runs every combination of the parameter lists for the same number of cycles, on\n"
       "every core, and writes one row per run as soon as it ends.\n"},
      {"a sentence that ended its line keeps the next one apart",
       "A rate without measured cycles (or, per flux granule, without flux granules) is empty.\n"
       "The rate falls over a run.\n",
       "A rate without measured cycles (or, per flux granule, without flux granules) is\n"
       "empty.\n"
       "The rate falls over a run.\n"},
      {"the words after a name hang under the first of them",
       "  series: strikes per 1,000 cycles between rows and the collisions so far, against the count;\n"
       "          a mark where the warm-up ends\n",
       "  series: strikes per 1,000 cycles between rows and the collisions so far,\n"
       "          against the count; a mark where the warm-up ends\n"},
      {"no line begins with what reads as an option",
       "  --series-dir DIR      also write each run's time series (as veltrane-batch --series) to DIR\n",
       "  --series-dir DIR      also write each run's time series (as\n"
       "                        veltrane-batch --series) to DIR\n"},
      {"columns are characters, not bytes",
       "  strikes_per_flux_per_cycle  measured_strikes / (granules \u00d7 cycles) \u00d7 1000 \u00b1 \u03c3 at most\n",
       "  strikes_per_flux_per_cycle  measured_strikes / (granules \u00d7 cycles) \u00d7 1000 \u00b1 \u03c3\n"
       "                              at most\n"},
      {"a word wider than the room stays whole",
       "  --settings            " + std::string(70, 'x') + " beside\n",
       "  --settings            " + std::string(70, 'x') + "\n"
       "                        beside\n"},
      {"a text that fits is left as it is", "Usage: tool [options]\n\n  -o FILE  the picture\n",
       "Usage: tool [options]\n\n  -o FILE  the picture\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WithinColumns(c.given, 80), c.shown);
  }
}

// What the shell reads back is what was given, byte for byte.
TEST(Arguments, ShellQuotingReadsBackAsGiven) {
  EXPECT_EQ(ShellQuoted({"veltrane-sweep", "--free", "1000,2000", "--out", "a/b.csv"}),
            "veltrane-sweep --free 1000,2000 --out a/b.csv");
  EXPECT_EQ(ShellQuoted({"x", "two words", "it's", "", "$HOME", "tab\there"}),
            "x 'two words' 'it'\\''s' '' '$HOME' 'tab\there'");
}

// Student's t for a two-sided 95 % interval, against published values.
TEST(Statistics, StudentTMatchesTheTables) {
  const struct {
    int64_t degrees;
    double t;
  } table[] = {{1, 12.706204736174698}, {2, 4.302652729749464}, {3, 3.182446305284263}, {4, 2.7764451051977934},
               {9, 2.2621571627982053}, {29, 2.045229642132703}, {120, 1.979930405052777}};
  for (const auto& row : table) EXPECT_NEAR(StudentT975(row.degrees), row.t, 1e-6) << row.degrees;
  EXPECT_NEAR(StudentT975(10'000'000), 1.959963984540054, 1e-6) << "the normal distribution's 97.5 % point";
}

TEST(Statistics, SpreadOfKnownValuesAndNoneFromOneValue) {
  const Spread s = Summarize({10, 12, 14, 20});
  EXPECT_EQ(s.n, 4);
  EXPECT_DOUBLE_EQ(s.mean, 14);
  ASSERT_TRUE(s.sd && s.se && s.low && s.high);
  EXPECT_NEAR(*s.sd, std::sqrt(56.0 / 3), 1e-12);
  EXPECT_NEAR(*s.se, std::sqrt(56.0 / 3) / 2, 1e-12);
  EXPECT_NEAR(*s.low, 14 - 3.182446305284263 * std::sqrt(56.0 / 3) / 2, 1e-9);
  EXPECT_NEAR(*s.high, 14 + 3.182446305284263 * std::sqrt(56.0 / 3) / 2, 1e-9);
  EXPECT_EQ(s.least, 10);
  EXPECT_EQ(s.most, 20);
  const Spread one = Summarize({7});
  EXPECT_EQ(one.n, 1);
  EXPECT_EQ(one.mean, 7);
  EXPECT_FALSE(one.sd || one.se || one.low || one.high) << "one value claims no spread";
}

// Equal values have their own value as the mean and no spread at all, whatever rounding the sum of
// them takes; the mean of values that differ is corrected for the rounding of their sum.
TEST(Statistics, TheMeanOfEqualValuesIsExactAndTheirSpreadZero) {
  for (const auto& [value, n] : {std::pair{0.0001, 10}, std::pair{0.1, 3}, std::pair{1e-300, 7}, std::pair{3.3, 1000},
                                 std::pair{2.0 / 3.0, 49}}) {
    const Spread s = Summarize(std::vector<double>(static_cast<std::size_t>(n), value));
    EXPECT_EQ(s.mean, value) << n << " x " << value;
    ASSERT_TRUE(s.sd && s.se && s.low && s.high);
    EXPECT_EQ(*s.sd, 0.0) << n << " x " << value;
    EXPECT_EQ(*s.low, value);
    EXPECT_EQ(*s.high, value);
  }
  EXPECT_EQ(Summarize({0.1, 0.2, 0.3}).mean, 0.2) << "the rounded sum alone gives 0.20000000000000004";
}

}  // namespace
}  // namespace veltrane::tools
