// veltrane-sweep: runs the cross product of parameter lists on every core, one table row per run,
// each row durable shortly after its run has finished; resumes an interrupted sweep; runs a shard of
// it; merges shards. Here: the command line and its help; the work is in sweep_session.cpp and runs/.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/numbers.h"
#include "runs/measured_window.h"
#include "runs/run_setup.h"
#include "runs/sweep_plan.h"
#include "runs/sweep_run.h"
#include "sweep_session.h"
#include "tools/common/arguments.h"
#include "tools/common/failure.h"
#include "tools/common/fields_help.h"
#include "veltrane/measures.h"

namespace {

using namespace veltrane;
using namespace veltrane::sweep;

constexpr char kProgram[] = "veltrane-sweep";
// Prints the error and gives back the exit status, so callers can return it directly. The overload
// without arguments is a different thing: it builds the help text.
int Usage(const std::string& error) { return tools::Fail(kProgram, tools::kRefused, error); }
void Say(const std::string& text) { tools::Say(kProgram, text); }

// The mark %COLUMNS% must stay in this text: Usage() searches for it without testing the result,
// and replacing at a position not found would throw.
constexpr char kUsageText[] = R"(Usage: veltrane-sweep [options]
       veltrane-sweep --merge OUT.csv PART.csv...

Runs every combination of the parameter lists (the cross product, in the order free, flux, diameter,
step, distribution, seed, the last varying fastest) for the same number of cycles, on every core, and
writes one row per run. Each row is written to the file as soon as its run has finished and reaches the
disk within 0.1 s; at the end the rows stand in plan order. Run the same command again after an
interruption and only the missing runs are run. While a sweep writes its table, the table is locked: a
second sweep on it is refused.

Lists (comma-separated; texts as typed into the window's boxes, decimals with ".", corrected the same way):
  --free LIST           free granules (default 10000)
  --flux LIST           flux granules (default 500)
  --diameter LIST       diameters (default 0.01)
  --step LIST           steps (default 0.005)
  --distribution LIST   initial layouts, 1 to 4 (default 1)
  --seeds LIST          seeds and ranges, e.g. 1..10,42 (default 1)
A plan holds at most 10,000,000 runs (as typed). Distributions 1 and 3 lay out the same whatever the seed:
each of their combinations runs once, with the first seed, and says so. Combinations that are equal once
corrected (flux 700 is corrected to 500), and seeds or distributions listed twice, run once, where they
first come, and say so: the runs are numbered among the distinct ones.
A text that is corrected gives one line on stderr (once for the whole sweep), in the window's words.

Run:
  --cycles N            cycles of every run (default 1000)
  --warmup K            cycles before the measured window (default 0): the measures count only the
                        strikes of the last N - K cycles
  --blocks B            also cut each run's measured window into blocks of B cycles (the last may be
                        shorter) and write them to NAME.blocks.csv beside NAME.csv (below); without it
                        no blocks table is written. The verdict does not depend on them
  --settle-tolerance T  no longer used (read, and said so on stderr): the verdict needs no tolerance
  --strict              refuse any correction of the texts (exit 2, nothing run)
  --jobs N              runs at the same time (default: one per processor the system gives the sweep:
                        its affinity, a CPU quota); never more than those processors
  --threads auto|N      the threads of each run (default: one when more than one run goes at once, as
                        many of the processors as pay for a single run); auto: as many of its share
                        of the processors as pay; never more threads in all than processors
  --shard I/N           run only the runs r with (r - 1) mod N = I - 1, for one of N machines
  --out FILE            the table (default results.csv); a device or a FIFO takes the rows in plan order
  --series-dir DIR      also write each run's time series (as veltrane-batch --series) to DIR/run-R.csv;
                        the folder is made if need be, and must take files before the first run starts
  --summary FILE        also write statistics over the seeds: one row per combination of the other
                        parameters, and for each measure n, mean, sd, se and the 95 % confidence
                        interval of the mean (Student's t, n - 1 degrees of freedom); with n = 1 the
                        spread is empty; and the combination's drift over its seeds (below); with
                        --merge, of the merged table
  --merge OUT PART...   join the tables of the shards of one plan into OUT, in plan order; every run of
                        the plan must stand in exactly one part (other options may follow the parts;
                        after "--" every word is a part); their blocks tables, where the plan has
                        blocks, into OUT's blocks table
  --help, --version

%COLUMNS%The table, the summary, their records and the series must be files of their own (however the paths
are spelt): a clash is refused before any run. A run whose series is not written whole (a full disk)
is not done: it gets no row, and the same command makes it again.
Beside the table (and the summary), FILE.json says how it was made: the program, its version, the
command line, the date and the plan as typed (so that shards can be merged and a sweep resumed).
Exit status: 0 done, 1 a file could not be written, 2 a bad command line, a table of another plan, or a
table another sweep is writing.
)";

// The help: the columns from the table's own list, the measures with their formulas from the engine's
// table of them.
std::string Usage() {
  // The column names come from kColumns, so a column added to the table appears in the help
  // without a change here.
  std::string sentence = "Table columns:";
  for (std::size_t c = 0; c < column::kCount; ++c) sentence += std::string(c ? ", " : " ") + kColumns[c];
  sentence += ". collisions counts the whole run, seconds is the run's own time; the measures count the window "
              "after the warm-up:";
  // Wrapped at 104 columns, as the rest of the help.
  std::string columns, line;
  // Splits at single spaces and fills lines greedily. At the last word, end is the length of the
  // sentence, so the step past it ends the loop.
  for (std::size_t at = 0; at < sentence.size();) {
    std::size_t end = sentence.find(' ', at);
    if (end == std::string::npos) end = sentence.size();
    const std::string word = sentence.substr(at, end - at);
    // The 1 is the space that would join the word to the line. A word longer than the limit still
    // gets a line of its own, as an empty line is never flushed.
    if (!line.empty() && line.size() + 1 + word.size() > 104) {
      columns += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  // The loop writes a line only when the next word does not fit, so the last one is still waiting
  // here.
  columns += line + "\n";
  for (const MeasureInfo& m : kMeasures) {
    // Pads names to a column 28 wide. A name must not be longer than that: the subtraction is
    // unsigned and would wrap to a huge count.
    columns += "  " + std::string(m.name) + std::string(28 - std::string(m.name).size(), ' ') + m.formula + "\n";
  }
  columns += "A rate without measured cycles (or, per flux granule, without flux granules) is empty.\n"
             "The rate moves over a run, so the drift columns say how it moved within the measured window: its\n"
             "verdict, over batches of whole wrap periods ((10 - 1.5 diameter - step) / step cycles) whatever the\n"
             "blocks, and its halves:\n" +
             tools::DriftFieldsHelp() +
             "With --blocks, NAME.blocks.csv holds for each run and block its run's columns (run to warmup), the\n"
             "block's number and its fields:\n" +
             tools::BlockFieldsHelp() +
             "--summary gives for each combination the paired t test of the second halves' rates against the first\n"
             "halves' over its seeds: rate_change (the mean of second - first) and relative_rate_change (over the\n"
             "mean first half), each with its 95 % interval, drift_p_value, verdict (drift when drift_p_value <\n"
             "0.05; with one run, that run's own), the sign test's sign_p_value, runs_fell and runs_rose, and how\n"
             "many runs said drift, no drift detected or too short to tell on their own (runs_unjudged: rows of\n"
             "tables written before the verdict).\n";
  std::string text = kUsageText;
  text.replace(text.find("%COLUMNS%"), 9, columns);
  return text;
}

// Registers a handler for each option, then lets Parse run them over the arguments and fill o. A
// handler returns an empty string for a good value and a message for a bad one. The result is an
// exit status: 0 means go on, which includes help, version and merging, so main has to tell those
// apart itself.
int ParseSweepOptions(const std::vector<std::string>& args, Options& o, tools::Arguments& cli) {
  auto texts = [](const char* option, std::vector<std::string>* out) {
    // Captures copies of both pointers, because the parameters of texts are gone by the time Parse
    // calls the handler. The lists they point to belong to o, which outlives the parsing.
    return [option, out](const std::string& v) { return ParseTexts(option, v, *out); };
  };
  cli.Value({"--free"}, texts("--free", &o.plan.free));
  cli.Value({"--flux"}, texts("--flux", &o.plan.flux));
  cli.Value({"--diameter"}, texts("--diameter", &o.plan.diameter));
  cli.Value({"--step"}, texts("--step", &o.plan.step));
  cli.Value({"--distribution"}, [&](const std::string& v) { return ParseDistributions(v, o.plan.distribution); });
  cli.Value({"--seeds"}, [&](const std::string& v) { return o.plan.seeds.Parse(v); });
  cli.Value({"--cycles"}, tools::WholeNumber("--cycles", &o.plan.cycles, 0, INT64_MAX));
  cli.Value({"--warmup"}, tools::WholeNumber("--warmup", &o.plan.warmup, 0, INT64_MAX));
  cli.Value({"--blocks"}, tools::WholeNumber("--blocks", &o.plan.blocks, 1, INT64_MAX));
  cli.Value({"--settle-tolerance"}, tools::RetiredSettleTolerance(&o.notes));
  cli.Flag({"--strict"}, &o.strict);
  cli.Value({"--summary"}, tools::NonEmpty("--summary", &o.summary, "a file name"));
  cli.Value({"--jobs"}, tools::WholeNumber("--jobs", &o.jobs, 1, 1024));
  // The word auto is stored as the special value kAutoThreads; anything else must be a whole
  // number.
  cli.Value({"--threads"}, [&](const std::string& v) {
    if (v == "auto") {
      o.threads = kAutoThreads;
      return std::string();
    }
    // WholeNumber's own message is replaced, since it could not mention auto as a choice.
    return tools::WholeNumber("--threads", &o.threads, 1, 32)(v).empty()
               ? std::string()
               : "--threads takes auto or a whole number from 1 to 32, not \"" + v + "\"";
  });
  cli.Value({"--shard"}, [&](const std::string& v) -> std::string {
    const std::size_t slash = v.find('/');
    // The order of the tests matters: the slash must be found before the text is cut at it, and
    // both numbers parsed before they are compared. "3/8" gives index 3 of 8, which stands for
    // runs 3, 11, 19 and so on; "0/8" and "9/8" are refused.
    if (slash == std::string::npos || !formats::ParseWhole(v.substr(0, slash), o.shardIndex) ||
        !formats::ParseWhole(v.substr(slash + 1), o.shardCount) || o.shardCount < 1 || o.shardIndex < 1 ||
        o.shardIndex > o.shardCount) {
      return "--shard takes I/N with 1 <= I <= N, not \"" + v + "\"";
    }
    return {};
  });
  cli.Value({"--out"}, tools::NonEmpty("--out", &o.out, "a file name"));
  cli.Value({"--series-dir"}, tools::NonEmpty("--series-dir", &o.seriesDir, "a folder"));
  cli.Rest("--merge", &o.merge, &o.merging);
  if (std::string error = cli.Parse(args); !error.empty()) return Usage(error);
  // Asked for help or the version, the program answers even when the plan itself would be refused,
  // so this comes before the checks of the plan.
  if (cli.help || cli.version) return 0;
  // A merge runs nothing, so the plan's size and window are not checked; only its output paths
  // are. The first name after --merge is the output.
  if (o.merging) {
    if (!o.merge.empty()) {
      if (std::string clash = OutputsClash(o.merge.front(), o.summary, {}, 0); !clash.empty()) return Usage(clash);
    }
    return 0;
  }
  // Checked before main builds the list of distinct runs, so an oversized plan is refused without
  // being worked through.
  if (!o.plan.TypedRuns()) return Usage("the plan has more than " + formats::Grouped(kMostRuns) + " runs");
  // CheckWindow gives a reason only when the cycles, warm-up and blocks do not fit together; the
  // text is made here, with the options' values in it.
  if (const std::optional<runs::WindowRefusal> refusal = runs::CheckWindow(o.plan.Window())) {
    return Usage(tools::WindowRefusalText(*refusal, o.plan.Window(), "a run"));
  }
  return 0;
}

}  // namespace

// Everything that can refuse the command comes before Sweep, so a bad command line ends without a
// run. The order also sets what the user reads: notes first, then corrections, merged runs and the
// remark on seeds.
int main(int argc, char** argv) {
  // Keeps the program's name as its first element, because Merge and Sweep are handed the complete
  // command line. Only the parser gets the arguments without it.
  const std::vector<std::string> all(argv, argv + argc);
  Options o;
  tools::Arguments cli;
  // A status other than 0 means the message has been printed already.
  if (const int status = ParseSweepOptions({all.begin() + 1, all.end()}, o, cli); status != 0) return status;
  if (tools::AnswerHelpOrVersion(cli, "veltrane-sweep", Usage().c_str())) return 0;
  for (const std::string& note : o.notes) Say(note);
  // Leaves before the plan is expanded: a merge takes its rows from the parts and not from the
  // lists on this command line.
  if (o.merging) return Merge(o.merge, o.summary, all);
  // The plan's distinct runs, made once (each free and flux pair, and each diameter and step pair, is
  // corrected to find them).
  const PlanRuns planRuns(o.plan);
  // The number of distinct runs is passed along with the series folder, whose files are named by
  // run number. The blocks path is empty without --blocks, so that a table which will not be
  // written cannot clash.
  if (std::string clash = OutputsClash(o.out, o.summary, o.seriesDir, static_cast<int64_t>(planRuns.Count()),
                                      o.plan.blocks > 0 ? BlocksPath(o.out) : std::string());
      !clash.empty()) {
    return Usage(clash);
  }
  // No silent corrections: each one is said once; --strict refuses them.
  const std::vector<std::string> corrections = Corrections(o.plan);
  // Said before --strict is considered, so that a refused user sees each correction and can fix
  // the texts in one go.
  for (const std::string& c : corrections) Say(c);
  if (o.strict && !corrections.empty()) {
    return Usage("--strict: " + runs::StrictRefusal(corrections));
  }
  // Runs that fell together are reported only after --strict has had its say: equal combinations
  // listed twice are no reason to refuse, whereas a corrected text is.
  for (const std::string& m : planRuns.Merged()) Say(m);
  // Names the first seed of the list, the one those layouts run with. The cast makes the argument
  // match %llu on every platform.
  if (o.plan.RunsSomeLayoutOnce()) {
    std::fprintf(stderr,
                 "veltrane-sweep: distributions 1 and 3 lay out the same whatever the seed: each of their "
                 "combinations runs once, with seed %llu\n",
                 static_cast<unsigned long long>(o.plan.seeds.At(0)));
  }
  // The sweep's result is the exit status of the program.
  return Sweep(o, planRuns, all);
}
