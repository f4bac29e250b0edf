/*
 * Turns the words of a command line into an Options value, or into one sentence saying why they
 * are refused, and builds the help text. ParseOptions works in three stages: it registers a
 * handler for each option, lets the parser run them, then checks the options against one another,
 * because a handler cannot know what follows it on the line. A handler writes straight into the
 * result and returns a text, empty when the value is accepted. Options that describe a layout also
 * leave their name in layoutOptions, by which they are refused beside a state to continue. The
 * parameter texts are stored here unvalidated.
 */
#include "batch_options.h"

#include "tools/common/fields_help.h"

#include <QString>

#include <string_view>
#include <utility>

#include "formats/numbers.h"
#include "render/snapshot.h"
#include "runs/measured_window.h"
#include "runs/run_description.h"
#include "tools/common/arguments.h"
#include "tools/common/output_files.h"
#include "veltrane/measures.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"

namespace veltrane::batch {
using formats::ParseWhole;

// The measures after the warm-up, from the engine's table of them: name and formula, one a line.
std::string MeasuresHelp() {
  // The rows come from the table PrintJson also walks, so a measure added there appears in the
  // help and in the JSON without a change here.
  std::string text;
  for (const MeasureInfo& m : kMeasures) {
    // The warm-up has its own row in the table but is an input of the run, not a result, so the
    // help passes over it. The names are compared as text, not as pointers.
    if (std::string(m.name) == kMeasures[measure::kWarmup].name) continue;
    // Pads the name to 28 columns so that the formulas line up: a name of 10 characters gets 18
    // spaces. The subtraction is unsigned, so a name must not be longer than 28 characters; at
    // exactly 28 the formula follows without a gap.
    text += "  " + std::string(m.name) + std::string(28 - std::string(m.name).size(), ' ') + m.formula + "\n";
  }
  return text;
}

// The rules and defaults of the four parameters, the measures and the fields of the drift and the
// blocks are asked for at run time, so those parts follow the code they describe. The rest is
// fixed text and has to be edited by hand when an option changes.
std::string UsageText() {
  // The point is passed here and to RuleText below, so the defaults and the rules show the same
  // decimal separator whatever --locale says.
  const ParameterTexts defaults = DefaultParameterTexts(".");
  // The whole text, pasted pieces included, goes through WithinColumns once at the end. The raw
  // strings are laid out by hand, so their line breaks and leading spaces are part of what is
  // passed to it.
  return tools::WithinColumns(R"(Usage: veltrane-batch [options]

Lays out the granules, runs the simulation for a number of cycles without a window and prints a summary.

Parameters (texts as typed into the window's boxes, corrected the same way):
)" + tools::HelpEntry("--free TEXT", RuleText(ParameterBox::Free, ".") + " (default " + defaults.Free +
                                        "); digits may be grouped (\"49,500\")") +
         tools::HelpEntry("--flux TEXT", RuleText(ParameterBox::Flux, ".") + " (default " + defaults.Flux + ")") +
         tools::HelpEntry("--diameter TEXT", RuleText(ParameterBox::Diameter, ".") + " (default " + defaults.Diameter + ")") +
         tools::HelpEntry("--step TEXT", RuleText(ParameterBox::Step, ".") + " (default " + defaults.Step + ")") +
         R"(  --locale NAME         read and write decimal numbers in this locale, e.g. de_DE (default: C, ".";
                        with --settings, the user's locale, as the window reads the file)
  --settings            start from the texts and the distribution saved in the user's settings file
                        (Documents/Oxvelda/Veltrane/veltrane2.txt); options given beside it win

Run:
  --distribution N      initial layout: 1 uniform space, 2 vertical gradient - random,
                        3 vertical gradient - linear, 4 vertical gradient - random2 (default 1)
  --seed N              seed of the random layout (default: taken from the clock and reported)
  --cycles N            cycles to run (default 1000)
  --warmup K            cycles before the measured window (default 0; at most the cycles): the measures
                        count only the strikes of the cycles after the first K
  --blocks B            cut the measured window into blocks of B cycles (the last may be shorter;
                        default: ten blocks) to show how the rate moved; with --json, "blocks" lists
                        each block's fields (below). The verdict does not depend on them
  --settle-tolerance T  no longer used (read, and said so on stderr): the verdict needs no tolerance
  --strict              refuse any correction of the parameter texts (exit 2, nothing run); without
                        it each correction is said on stderr, in the window's words
  --count-from N        start the cycle count at N instead of 0 (it goes on from 2147483647 to 0)
  --state-in FILE       continue the run saved in FILE (a .veltrane-state file,
                        from --state-out, the window's or the page's Save state
                        or Python's save) instead of laying one out: its
                        parameters, distribution, generator, granules and
                        counts; --cycles more cycles are run, bit for bit as the
                        saved run would have gone on. The layout's options are
                        refused beside it (the four parameters, --distribution,
                        --seed, --skip, --count-from, --settings, --strict)
  --skip N              pass over N outputs of the generator after seeding it, as earlier layouts in
                        the same window did (the window's "Copy as command line" gives it)
  --threads auto|N      threads that share each cycle: auto (the default) takes as many of the
                        processors the system gives the process (its affinity, a CPU quota) as are
                        measured to pay, within 1.2 times one thread's processor time (beside a busy
                        neighbour, one thread can be fastest); N uses N for every cycle with as many
                        parts; every choice gives the same results, bit for bit
  --draw-after N        with --shot or --movie: also draw the field after the cycle that brings the
                        count to N, as the window does after "One cycle" or at a slow pace (a count the
                        run reaches)

Output:
  --json                print one JSON object instead of the readable summary: the texts as the boxes
                        show them, "typed" with the texts as given, "corrections", "values" with the
                        numbers in use, the seed (a string from 2^53 on), cycles, collisions, seconds,
                        cycles_per_second, the count after the run, the measures, "verdict", the
                        rates' batch-means errors (strikes_per_1000_cycles_se and
                        strikes_per_flux_per_cycle_se: null unless no drift was detected), "drift"
                        (its fields below, and "too_short": why it could not tell), "blocks" and
                        "provenance"
  --dump FILE           write the particle table after the run as CSV: index, X and Y (world units),
                        Angle (radians), Hit (0, or -1 once struck), IsFlux (0 or 1), DrawnX and DrawnY
                        (the pixel where the field last drew the granule: 0 unless --shot or --movie
                        draws it)
  --shot FILE           save the field as the window would show it after the run, as a BMP picture
  --series FILE         write the strikes over the run as CSV, a row as it comes (a long run can be
                        watched): cycle (the count after the cycle), collisions (so far), strikes (since
                        the row before), seconds (since the run began), flux_heading (as a block's) and
                        repeat_strikes (since the row before); one row every K cycles and one after the
                        last
  --movie FILE          a movie of the field: FILE.mp4 (H.264), .webm (VP9) or .mkv (H.264), encoded by
                        ffmpeg as the run goes; a frame every K cycles, each the picture --shot would
                        save after that many cycles, the first the layout, one after the last cycle;
                        the file appears under its name only when whole
  --fps F               frames a second when the movie plays (default 30)
  --lossless            the movie in FFV1 (FILE.mkv): every decoded frame equals the --shot picture
                        byte for byte
  --view plain|strikes  the picture of --shot and --movie: plain (the default, the window's own field)
                        or strikes, the teaching view: free granules struck since they last wrapped
                        as vermilion squares, a strike of the last 40 cycles ringed in white that
                        fades, the flux strokes thicker, and a legend at the top left
  --marks normal|large  the size of the teaching view's marks (default normal)
  --follow N            draw granule N's path (its slot in the particle table, 1 to the total; the
                        flux granules come after the free ones) on --shot and --movie: its positions
                        over the last 3,000 cycles up to the drawing shown, as the window draws the
                        trail of a granule followed from the layout
  --caption             a caption along the bottom of --shot and of every --movie frame: the count,
                        the collisions and the run's parameters
  --state-out FILE      save the run's state after the last cycle in FILE
                        (.veltrane-state), to be continued by --state-in, the
                        window, the page or Python; replaced whole, as the other
                        outputs are
  --every K             cycles between two rows of --series and two frames of --movie (default 100)
  --help                show this text
  --version             show the program's version

--dump, --shot, --series and --movie each need a file of their own, and so do their records beside them
(FILE.json); devices and FIFOs may take several.

Measures, over the measured window (the cycles after the warm-up):
)" + MeasuresHelp() + R"(A rate without a denominator is none (null in JSON). Strikes are counted only between granules of the
same grid cell (0.5 x 0.5 world units).

The window's verdict is taken over batches of whole wrap periods, the cycles a free granule takes from
one wrap along x to the next, (10 - 1.5 diameter - step) / step (3,993 at diameter 0.01, step 0.0025):
drift, no drift detected, or too short to tell. Its fields:
)" + tools::DriftFieldsHelp() + R"(On series whose truth is known (README, Experiments) a still rate over 100 wrap periods was called
drift in at most 4.1 % of 1,000 draws, and a fall of 30 % over the window in at least 87.8 %.
The blocks' fields:
)" + tools::BlockFieldsHelp() + R"(
Every file written says how it was made (program, version, command line, date, seed, warm-up): a CSV or
BMP in FILE.json beside it, a PNG in a text chunk.
Exit status: 0 done, 1 a file could not be written (or ffmpeg is missing or failed), 2 a bad command
line; interrupted (Ctrl+C), the movie is abandoned and no file is left under its name.
)", tools::kHelpColumns);
}

// On return either error is empty and the options agree with one another, or error holds the
// reason and the options may be half filled. Help and version come back before the cross-checks,
// so a caller has to look at them before using the other fields.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  // The handlers below keep this reference or pointers into r.options, so r has to outlive the
  // parsing, and the handlers must not be run once this function has returned.
  Options& o = r.options;
  tools::Arguments cli;
  cli.Flag({"--json"}, &o.json);
  cli.Flag({"--settings"}, &o.settings);
  cli.Flag({"--strict"}, &o.strict);
  // Only the sign and the size are checked here. That the warm-up fits in the cycles is left to
  // CheckWindow, since --cycles may stand later on the line.
  cli.Value({"--warmup"}, tools::WholeNumber("--warmup", &o.warmup, 0, INT64_MAX));
  // The smallest length is 1, which keeps 0 free to mean that --blocks was not given and ten
  // blocks are to be used.
  cli.Value({"--blocks"}, tools::WholeNumber("--blocks", &o.blocks, 1, INT64_MAX));
  // The option is still accepted, so old command lines go on working; its handler gets the list of
  // notes and no field for a tolerance.
  cli.Value({"--settle-tolerance"}, tools::RetiredSettleTolerance(&o.notes));
  // The four parameter boxes are treated alike, so one loop registers them. Each keeps its text as
  // typed, even a wrong one, because correcting it is the validation's work and --strict must be
  // able to see the difference.
  for (auto [name, text] : {std::pair{"--free", &o.free}, std::pair{"--flux", &o.flux},
                            std::pair{"--diameter", &o.diameter}, std::pair{"--step", &o.step}}) {
    // The field's pointer and the option's name are copied into the handler: both loop variables
    // are gone by the time the parser calls it. A reference to them would dangle.
    cli.Value({name}, [text = text, name = name, &o](const std::string& v) {
      *text = v;
      // Remembered by name, so that the refusal beside --state-in can say which option is in the
      // way.
      o.layoutOptions.push_back(name);
      return std::string();
    });
  }
  // Stored without a check; an empty name stands for the C locale's point.
  cli.Value({"--locale"}, [&](const std::string& v) {
    o.locale = v;
    return std::string();
  });
  // For the file options an empty string in the field means not given. An empty name is therefore
  // refused instead of being taken for a missing option.
  cli.Value({"--dump"}, tools::NonEmpty("--dump", &o.dumpFile, "a file name"));
  cli.Value({"--shot"}, tools::NonEmpty("--shot", &o.shotFile, "a file name"));
  cli.Value({"--series"}, tools::NonEmpty("--series", &o.seriesFile, "a file name"));
  cli.Value({"--movie"}, tools::NonEmpty("--movie", &o.movieFile, "a file name"));
  // The number is read with a point even when --locale names another separator, so the option
  // reads the same in every locale.
  cli.Value({"--fps"}, [&](const std::string& v) {
    const std::optional<double> fps = ParseDecimal(v, ".");
    // Written as the negation of the accepted range so that a NaN, which fails both comparisons,
    // is refused too. 29.97 and 1000 pass; 0 and 1000.5 do not.
    if (!fps || !(*fps > 0 && *fps <= 1000)) return "--fps takes frames a second, more than 0 and at most 1000, not \"" + v + "\"";
    o.fps = fps;
    return std::string();
  });
  cli.Flag({"--lossless"}, &o.lossless);
  cli.Flag({"--caption"}, &o.caption);
  // The return type is spelled out because one path returns a string and the other empty braces,
  // from which it could not be deduced.
  cli.Value({"--view"}, [&](const std::string& v) -> std::string {
    if (v != "plain" && v != "strikes") return "--view takes plain or strikes, not \"" + v + "\"";
    // An explicit plain leaves the same state as no --view at all, so the later check for a
    // missing picture can refuse only strikes.
    o.strikesView = v == "strikes";
    return {};
  });
  cli.Value({"--marks"}, [&](const std::string& v) -> std::string {
    if (v != "normal" && v != "large") return "--marks takes normal or large, not \"" + v + "\"";
    // As with --view, giving the default is the same as giving nothing: --marks normal is accepted
    // without the teaching view.
    o.largeMarks = v == "large";
    return {};
  });
  cli.Value({"--follow"}, [&](const std::string& v) {
    // Read into a local first, so a refused number leaves follow unset. Only the lower bound can
    // be tested here, since the number of granules depends on parameters not yet validated or on a
    // state not yet read.
    int32_t slot = 0;
    if (!ParseWhole(v, slot) || slot < 1) return "--follow takes a granule's number from 1, not \"" + v + "\"";
    o.follow = slot;
    return std::string();
  });
  cli.Value({"--every"}, [&](const std::string& v) {
    // ParseWhole writes into the field itself, so a 0 may be stored before it is refused. The
    // bound keeps the interval between rows and frames at one cycle or more.
    return ParseWhole(v, o.every) && o.every >= 1 ? std::string()
                                                  : "--every takes a whole number of cycles from 1, not \"" + v + "\"";
  });
  // The run's own options, by the rules the page reads its address with.
  cli.Value({"--distribution"}, [&](const std::string& v) {
    Distribution d = Distribution::Uniform;
    std::string error = runs::ReadDistribution(v, &d);
    // Stays unset unless read well: none differs from an explicit 1, because with --settings the
    // file's distribution is used when none is given.
    if (error.empty()) o.distribution = d;
    o.layoutOptions.push_back("--distribution");
    return error;
  });
  cli.Value({"--seed"}, [&](const std::string& v) {
    // The value goes through a local for the same reason as the distribution: an unset seed means
    // one drawn from the clock, which a plain 0 could not express.
    uint64_t seed = 0;
    std::string error = runs::ReadSeed(v, &seed);
    if (error.empty()) o.seed = seed;
    o.layoutOptions.push_back("--seed");
    return error;
  });
  cli.Value({"--threads"}, [&](const std::string& v) {
    if (v == "auto") {
      // Auto is kept as 0, which cannot collide with a given number because those start at 1.
      o.threads = 0;
      return std::string();
    }
    // The general reader is built and called on the spot, for its range test and its store into
    // threads. Its own message is dropped, as it would not mention that auto is allowed as well.
    return tools::WholeNumber("--threads", &o.threads, 1, 32)(v).empty() ? std::string()
                                                                        : "--threads takes auto or a whole number from 1 to 32, not \"" + v + "\"";
  });
  cli.Value({"--skip"}, [&](const std::string& v) {
    // The name is noted before the value is read. A bad value does no harm to the list, since
    // parsing then ends with an error and the list is not consulted.
    o.layoutOptions.push_back("--skip");
    return runs::ReadSkip(v, &o.skip);
  });
  cli.Value({"--draw-after"}, [&](const std::string& v) {
    int32_t count = 0;
    std::string error = runs::ReadDrawAfter(v, &count);
    // Whether the run reaches this count depends on --cycles and on the starting count, so that is
    // tested after parsing.
    if (error.empty()) o.drawAfter = count;
    return error;
  });
  cli.Value({"--count-from"}, [&](const std::string& v) {
    o.layoutOptions.push_back("--count-from");
    return ParseWhole(v, o.countFrom) ? std::string()
                                      : "--count-from takes a whole number up to 2147483647, not \"" + v + "\"";
  });
  cli.Value({"--cycles"}, [&](const std::string& v) { return runs::ReadCycles(v, &o.cycles); });
  cli.Value({"--state-in"}, tools::NonEmpty("--state-in", &o.stateIn, "a file name"));
  cli.Value({"--state-out"}, tools::NonEmpty("--state-out", &o.stateOut, "a file name"));
  // Everything above only registers; the handlers run here, which is why all of them have to be in
  // place before this call.
  r.error = cli.Parse(args);
  o.help = cli.help;
  o.version = cli.version;
  // Asking for help or the version is answered even when the other options do not fit together:
  // --help --caption is not refused for lacking a picture.
  if (!r.error.empty() || o.help || o.version) return r;
  // These two are plain flags without a handler to note them, so they join the list after the
  // parsing. They therefore stand behind the others: with --strict --seed 5 --state-in F, the
  // refusal names --seed.
  if (o.settings) o.layoutOptions.push_back("--settings");
  if (o.strict) o.layoutOptions.push_back("--strict");

  // Options that would have no effect, or undo each other, are refused rather than ignored.
  const runs::MeasuredWindow window{o.cycles, o.warmup, o.blocks};
  if (!o.stateIn.empty() && !o.layoutOptions.empty()) {
    // This comes first in the chain, and the chain reports one error at a time. The first name in
    // the list is enough to explain the conflict.
    r.error = o.layoutOptions.front() + " lays out a run, and --state-in continues one: the state file holds its "
              "parameters, distribution, generator and count";
  } else if (const std::optional<runs::WindowRefusal> refusal = runs::CheckWindow(window)) {
    // Reached with the final cycles, warm-up and blocks, in whatever order they were typed.
    r.error = tools::WindowRefusalText(*refusal, window, "the run");
  } else if (o.caption && o.shotFile.empty() && o.movieFile.empty()) {
    r.error = "--caption is drawn on --shot or --movie, and there is neither";
  } else if (o.strikesView && o.shotFile.empty() && o.movieFile.empty()) {
    r.error = "--view strikes is the picture of --shot or --movie, and there is neither";
  } else if (o.follow && o.shotFile.empty() && o.movieFile.empty()) {
    r.error = "--follow draws a trail on --shot or --movie, and there is neither";
  } else if (o.largeMarks && !o.strikesView) {
    r.error = "--marks large is the teaching view's (--view strikes), and it is not asked for";
  } else if (o.drawAfter && o.shotFile.empty() && o.movieFile.empty()) {
    r.error = "--draw-after draws the field for --shot or --movie, and there is neither";
  } else if ((o.fps || o.lossless) && o.movieFile.empty()) {
    // One message serves both options. When both are given without a movie, --fps is the one
    // named.
    r.error = std::string(o.fps ? "--fps" : "--lossless") + " is for --movie, and there is no --movie";
  } else if (o.drawAfter && o.stateIn.empty()) {  // from a state, once its count is read
    // Last in the chain because its answer may be empty, meaning the count is reached; an earlier
    // place would then hide the refusals after it. The range starts at countFrom, which is right
    // for a new layout but not for a continued state.
    r.error = runs::DrawAfterRefusal(o.countFrom, o.cycles, *o.drawAfter);
  }
  // Every file the run writes, each output's record beside it included (a PNG shot keeps its record
  // inside): none may land on another's file.
  if (r.error.empty()) {
    // Only files that are written go into the list. The state being read is not among them, so
    // --state-in and --state-out may name the same file as far as this check goes.
    std::vector<tools::Output> outputs;
    // With --dump a.csv both a.csv and its record a.csv.json are claimed, so --series a.csv.json
    // is refused although the two names typed differ.
    tools::AddWithRecord(outputs, "--dump", o.dumpFile);
    tools::AddWithRecord(outputs, "--shot", o.shotFile, !SavesAsPng(QString::fromStdString(o.shotFile)));
    tools::AddWithRecord(outputs, "--series", o.seriesFile);
    tools::AddWithRecord(outputs, "--movie", o.movieFile);
    tools::AddWithRecord(outputs, "--state-out", o.stateOut, false);  // its record is inside
    // Stays empty when the names are distinct, which leaves the result usable.
    r.error = tools::OutputClash(outputs);
  }
  return r;
}

}  // namespace veltrane::batch
