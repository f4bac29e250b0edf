// What the headless tools share: the command-line rules, shell quoting, the progress bar and its plain
// lines (on a clock the test sets), the statistics over seeds, and a run counted once however often it is
// given.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <optional>
#include <cmath>
#include <string>
#include <vector>

#include "formats/record.h"
#include "runs/measured_window.h"
#include "runs/statistics.h"
#include "runs/summary.h"
#include "runs/sweep_run.h"
#include "tools/common/arguments.h"
#include "tools/common/progress.h"

namespace veltrane::tools {
namespace {

using formats::ShellQuoted;
using runs::Spread;
using runs::StudentT975;
using runs::Summarize;

// One check of a measured window for every front end: the warm-up may take all the cycles, the blocks
// up to the most, counted over the window after the warm-up; the command line's words name its options.
TEST(MeasuredWindow, CheckedOnceAndSaidInTheCommandLinesWords) {
  using runs::WindowRefusal;
  const struct {
    runs::MeasuredWindow window;
    std::optional<WindowRefusal> refusal;
    const char* said;
  } cases[] = {
      {{100, 100, 0}, std::nullopt, ""},
      {{100, 100, 1}, std::nullopt, ""},  // an empty window has no blocks
      {{100, 101, 0}, WindowRefusal::WarmupBeyondCycles, "--warmup 101 is more than the 100 cycles of the run"},
      {{100, 101, 1}, WindowRefusal::WarmupBeyondCycles, "--warmup 101 is more than the 100 cycles of the run"},
      {{100000, 0, 1}, std::nullopt, ""},
      {{100001, 1, 1}, std::nullopt, ""},
      {{100002, 1, 1}, WindowRefusal::TooManyBlocks,
       "--blocks 1 cuts the measured window of 100001 cycles into more than 100,000 blocks"},
      {{200001, 0, 2}, WindowRefusal::TooManyBlocks,
       "--blocks 2 cuts the measured window of 200001 cycles into more than 100,000 blocks"},
      {{200000, 0, 2}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const std::optional<WindowRefusal> got = runs::CheckWindow(c.window);
    const std::string where = std::to_string(c.window.cycles) + " cycles, warm-up " + std::to_string(c.window.warmup) +
                              ", blocks " + std::to_string(c.window.blocks);
    ASSERT_EQ(got, c.refusal) << where;
    if (got) {
      EXPECT_EQ(WindowRefusalText(*got, c.window, "the run"), c.said) << where;
    }
  }
}

// The record of a measured run keeps its window at its top, beside who made it.
TEST(MeasuredWindow, TheRecordKeepsTheWarmupAndTheBlocks) {
  const QJsonObject record = runs::MeasuredRecord({"veltrane-batch", "--warmup", "30"}, {100, 30, 7});
  EXPECT_EQ(record.value("warmup").toInteger(), 30);
  EXPECT_EQ(record.value("blocks").toInteger(), 7);
  EXPECT_EQ(record, [] {
    QJsonObject made = formats::Provenance({"veltrane-batch", "--warmup", "30"});
    made.insert("warmup", 30);
    made.insert("blocks", 7);
    return made;
  }()) << "nothing else changed in the record";
}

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

// Values of any size: neither their sum nor their squares overflow (the squares of values 1.4e154 apart
// would), nor do tiny ones vanish in their squares; a spread that no double holds is left empty.
TEST(Statistics, ValuesOfAnySizeGiveTheirSpreadWithoutOverflow) {
  const struct {
    std::vector<double> values;
    double mean;
    std::optional<double> sd;  // nothing: it does not fit a double
    bool interval;             // its 95 % interval fits doubles too
  } cases[] = {
      {{1e300, 2e300, 3e300}, 2e300, 1e300, true},
      {{0, 3e154}, 1.5e154, 3e154 / std::sqrt(2.0), true},
      {{1.7e308, 1.6e308}, 1.65e308, 1e307 / std::sqrt(2.0), false},  // its interval would pass the largest double
      {{1e-300, 3e-300}, 2e-300, std::sqrt(2.0) * 1e-300, true},
      {{DBL_MAX, -DBL_MAX}, 0, std::nullopt, false},
      {{10, 12, 14, 20}, 14, std::sqrt(56.0 / 3), true},
  };
  for (const auto& c : cases) {
    const Spread s = Summarize(c.values);
    const std::string what = std::to_string(c.values.size()) + " values from " + std::to_string(c.values.front());
    EXPECT_NEAR(s.mean, c.mean, std::fabs(c.mean) * 1e-15) << what;
    EXPECT_EQ(s.sd.has_value(), c.sd.has_value()) << what << ": a spread wider than any double is empty, never infinite";
    if (s.sd && c.sd) {
      EXPECT_NEAR(*s.sd, *c.sd, *c.sd * 1e-14) << what;
    }
    ASSERT_EQ(s.low.has_value() && s.high.has_value(), c.interval) << what;
    if (c.interval) {
      EXPECT_LT(*s.low, s.mean) << what;
      EXPECT_GT(*s.high, s.mean) << what;
      EXPECT_TRUE(std::isfinite(*s.low) && std::isfinite(*s.high)) << what;
    }
  }
  EXPECT_EQ(Summarize({1e-320, 3e-320}).mean, 2e-320) << "below the normal doubles, the mean still";
}

// ---- A run given more than once ----

sweep::Row RowOf(int64_t run, uint64_t seed, int64_t collisions, std::string free = "1000") {
  sweep::Row row;
  row.job = {run, free, "500", "0.01", "0.005", std::to_string(std::stoi(free) + 500), Distribution::GradientRandom, seed, 300, 0};
  row.collisions = collisions;
  row.seconds = 0.01 * static_cast<double>(run);
  return row;
}

TEST(Summary, ARunGivenTwiceIsCountedOnceAndSaidSo) {
  const std::vector<sweep::Row> five = {RowOf(1, 1, 10), RowOf(2, 2, 12), RowOf(3, 3, 14), RowOf(4, 4, 20), RowOf(5, 5, 9)};
  std::vector<sweep::Row> twice = five;
  twice.insert(twice.end(), five.begin(), five.end());
  twice[7].seconds = 99;  // its own time, on another machine: the same run
  const sweep::RunsOnce once = sweep::OncePerRun(twice, [](std::size_t k) { return "line " + std::to_string(k + 2); });
  EXPECT_EQ(once.rows.size(), 5u);
  EXPECT_EQ(once.repeats, 5u);
  EXPECT_EQ(once.conflict, "");
  EXPECT_EQ(once.note,
            "5 rows repeat runs given before them (the same parameters, seed, cycles and warm-up; the first: line 7, as "
            "line 2): each run is counted once");
  EXPECT_EQ(sweep::OncePerRun(five).note, "") << "nothing to say of distinct runs";
  // The same run under another number (two sweeps' tables joined) is the same run; another seed is not.
  std::vector<sweep::Row> renumbered = {RowOf(1, 1, 10), RowOf(7, 1, 10), RowOf(8, 9, 10)};
  EXPECT_EQ(sweep::OncePerRun(renumbered).rows.size(), 2u);
  EXPECT_EQ(sweep::OncePerRun(renumbered).note,
            "1 row repeats a run given before it (the same parameters, seed, cycles and warm-up; row 2, as row 1): each run "
            "is counted once");
  // One run with other counts: the rows contradict each other.
  const sweep::RunsOnce conflict = sweep::OncePerRun({RowOf(1, 1, 10), RowOf(2, 2, 12), RowOf(3, 1, 11)});
  EXPECT_EQ(conflict.conflict,
            "row 3 is the run of row 1 (the same parameters, seed, cycles and warm-up) with other counts (collisions 11 "
            "after 10, measured strikes 11 after 10): the rows contradict each other");

  // The summary's n counts the runs, not the rows; a contradiction is refused.
  std::string note, refusal;
  const std::optional<QByteArray> text = sweep::Summary(twice, {"free"}, &note, &refusal);
  ASSERT_TRUE(text) << refusal;
  const QList<QByteArray> lines = text->trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[1].split(',')[lines[0].split(',').indexOf("measured_strikes_n")], "5");
  EXPECT_EQ(lines[1].split(',')[lines[0].split(',').indexOf("measured_strikes_mean")], "13");
  EXPECT_FALSE(note.empty());
  EXPECT_FALSE(sweep::Summary({RowOf(1, 1, 10), RowOf(2, 1, 11)}, {"free"}, &note, &refusal));
  EXPECT_NE(refusal.find("contradict"), std::string::npos);
}

// ---- The progress bar, on a clock the test sets ----

// What a terminal shows of what was written: a carriage return goes back to the line's start, and each
// character takes the place of the one it is written over.
std::string OnTheTerminal(const std::string& written) {
  std::string line;
  std::size_t column = 0;
  for (const char c : written) {
    if (c == '\r') {
      column = 0;
      continue;
    }
    if (column < line.size()) line[column] = c;
    else line += c;
    ++column;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

struct FakeStderr {
  std::string written;
  ProgressBar::Clock::time_point now{};
  ProgressBar::Output Output(bool terminal) {
    return {terminal, [this] { return now; }, [this](const std::string& text) { written += text; }};
  }
  void At(double seconds) {
    now = ProgressBar::Clock::time_point(std::chrono::duration_cast<ProgressBar::Clock::duration>(std::chrono::duration<double>(seconds)));
  }
};

TEST(Progress, TheTimeLeftReadsInTheUnitThatFitsIt) {
  EXPECT_EQ(TimeLeft(0.2), "about 0 s left");
  EXPECT_EQ(TimeLeft(9.4), "about 9 s left");
  EXPECT_EQ(TimeLeft(99), "about 99 s left");
  EXPECT_EQ(TimeLeft(100), "about 2 min left");
  EXPECT_EQ(TimeLeft(3600), "about 60 min left");
  EXPECT_EQ(TimeLeft(7200), "about 2 h left");
}

// On a terminal: the estimate from the pace so far, the line rewritten whole each time (a shorter text
// leaves nothing of a longer one), at most ten times a second but the last state always, cleared at the
// end.
TEST(Progress, OnATerminalTheBarCarriesTheTimeLeftAndIsRewrittenWhole) {
  FakeStderr err;
  {
    ProgressBar bar(std::chrono::milliseconds(0), 0, "", err.Output(true));
    bar.Show(0, 100, "0/100 runs");
    EXPECT_EQ(OnTheTerminal(err.written), "[                        ]   0% 0/100 runs") << "no pace yet, no estimate";
    err.At(10);
    bar.Show(10, 100, "10/100 runs");
    EXPECT_EQ(OnTheTerminal(err.written), "[##                      ]  10% 10/100 runs, about 90 s left");
    err.At(50);
    bar.Show(90, 100, "90/100 runs");
    EXPECT_EQ(OnTheTerminal(err.written), "[#####################   ]  90% 90/100 runs, about 6 s left") << "nothing left over";
    const std::size_t before = err.written.size();
    err.At(50.05);
    bar.Show(91, 100, "91/100 runs");
    EXPECT_EQ(err.written.size(), before) << "not again within a tenth of a second";
    bar.Show(100, 100, "100/100 runs");
    EXPECT_EQ(OnTheTerminal(err.written), "[########################] 100% 100/100 runs") << "the last state always";
  }
  EXPECT_EQ(OnTheTerminal(err.written), "") << "cleared at the end";
  // A resumed sweep's runs done before took no time of this one: the pace is of the runs done since.
  FakeStderr resumed;
  ProgressBar bar(std::chrono::milliseconds(0), 50, "", resumed.Output(true));
  resumed.At(10);
  bar.Show(60, 100, "60/100 runs");
  EXPECT_EQ(OnTheTerminal(resumed.written), "[##############          ]  60% 60/100 runs, about 40 s left");
}

// Elsewhere (a cluster's log): plain lines where asked, every few seconds or every twentieth of the
// work, never two within a second; none before a second has passed, none where not asked for.
TEST(Progress, ElsewhereAPlainLineEveryFewSecondsAndNeverTwoInASecond) {
  FakeStderr err;
  ProgressBar bar(std::chrono::milliseconds(0), 0, "veltrane-sweep", err.Output(false));
  const struct {
    double at;
    int64_t done;
    bool line;
  } steps[] = {
      {0.5, 1, false},    // within the first second
      {1.2, 2, false},    // a second on, but neither 5 seconds nor a twentieth of the work
      {5.1, 3, true},     // 5 seconds
      {5.5, 300, false},  // a twentieth and more, but within a second of the last line
      {6.2, 300, true},   // a twentieth since the last line, a second after it
      {7.3, 301, false},
      {11.2, 302, true},  // 5 seconds again
      {11.3, 1000, false},
      {12.3, 1000, true},
  };
  std::size_t lines = 0;
  for (const auto& s : steps) {
    err.At(s.at);
    bar.Show(s.done, 1000, std::to_string(s.done) + "/1000 runs");
    const std::size_t now = static_cast<std::size_t>(std::count(err.written.begin(), err.written.end(), '\n'));
    EXPECT_EQ(now, lines + (s.line ? 1 : 0)) << "at " << s.at << " s";
    lines = now;
  }
  EXPECT_EQ(err.written.find('\r'), std::string::npos) << "no bar in a log";
  EXPECT_EQ(err.written.substr(0, err.written.find('\n') + 1), "veltrane-sweep: 3/1000 runs, about 28 min left\n");
  EXPECT_EQ(err.written.substr(err.written.rfind('\n', err.written.size() - 2) + 1), "veltrane-sweep: 1000/1000 runs\n");

  FakeStderr quiet;
  ProgressBar batch(std::chrono::milliseconds(0), 0, "", quiet.Output(false));
  for (double at = 0; at < 60; at += 0.5) {
    quiet.At(at);
    batch.Show(static_cast<int64_t>(at * 10), 600, "cycles");
  }
  EXPECT_EQ(quiet.written, "") << "a tool that asks for no plain lines prints none";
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
