// What the headless tools share: the command-line rules, shell quoting, and the statistics over seeds.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arguments.h"
#include "formats/record.h"
#include "runs/statistics.h"
#include "runs/sweep_run.h"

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
// A sweep shares the processors given among its runs, and never uses more threads than there are.
TEST(ShareProcessors, SplitsTheProcessorsGivenAmongTheRuns) {
  using sweep::kAutoThreads;
  const struct {
    int processors, jobs, threads;
    std::size_t runs;
    int wantJobs, wantThreads;
    bool automatic, lowered;
  } cases[] = {
      {8, 0, 0, 100, 8, 1, false, false},           // the default: a run on every processor, one thread each
      {8, 1, 0, 100, 1, 8, true, false},            // one at a time: it takes the processors that pay
      {8, 2, 0, 100, 2, 1, false, false},           // more than one at once: one thread each
      {8, 2, kAutoThreads, 100, 2, 4, true, false},  // auto: each within its share
      {8, 2, 4, 100, 2, 4, false, false},
      {8, 2, 6, 100, 2, 4, false, true},            // 12 threads on 8 processors: 4 each
      {8, 12, 0, 100, 8, 1, false, true},           // more runs at once than processors
      {8, 0, 0, 3, 3, 1, false, false},             // fewer runs than processors
      {8, 0, kAutoThreads, 3, 3, 2, true, false},
      {8, 0, 0, 1, 1, 8, true, false},              // a single run takes the processors that pay
      {1, 0, 0, 100, 1, 1, true, false},            // one processor
      {1, 4, 2, 100, 1, 1, false, true},
  };
  for (const auto& c : cases) {
    const sweep::ProcessorShare share = sweep::ShareProcessors(c.processors, c.jobs, c.threads, c.runs);
    const std::string name = std::to_string(c.processors) + " processors, --jobs " + std::to_string(c.jobs) +
                             ", --threads " + std::to_string(c.threads) + ", " + std::to_string(c.runs) + " runs";
    EXPECT_EQ(share.jobs, c.wantJobs) << name;
    EXPECT_EQ(share.threads, c.wantThreads) << name;
    EXPECT_EQ(share.automatic, c.automatic) << name;
    EXPECT_EQ(!share.lowered.empty(), c.lowered) << name << ": " << share.lowered;
    EXPECT_LE(share.jobs * share.threads, c.processors) << name;
  }
}

}  // namespace veltrane::tools
