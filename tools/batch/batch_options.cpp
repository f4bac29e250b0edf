#include "batch_options.h"

#include <charconv>
#include <string_view>

#include "run_output.h"

namespace veltrane::batch {
namespace {

using tools::ParseWhole;

}  // namespace

std::string UsageText() {
  return R"(Usage: veltrane-batch [options]

Lays out the granules, runs the simulation for a number of cycles without a window and prints a summary.

Parameters (texts as typed into the window's boxes, corrected the same way):
  --free TEXT           free granules (default 10000): a whole number, at least 1000 (less gives 1000),
                        at most 50000 with the flux granules (more gives 50000 - flux); a text that is
                        not a whole number gives 10000; digits may be grouped ("49,500")
  --flux TEXT           flux granules (default 500): 0 to 500 in hundreds; negative gives 0, others are
                        cut down to hundreds (250 gives 200), more than 500 gives 500, no number 500
  --diameter TEXT       granule diameter in world units (default 0.01): 0.005 to 0.05; anything else
                        gives 0.01
  --step TEXT           distance a granule moves per cycle in world units (default 0.005): diameter/20
                        to diameter/2; anything else gives diameter/10
  --locale NAME         read and write decimal numbers in this locale, e.g. de_DE (default: C, ".";
                        with --settings, the user's locale, as the window reads the file)
  --settings            start from the texts and the distribution saved in the user's settings file
                        (Documents/Oxvelda/Veltrane/veltrane2.txt); options given beside it win

Run:
  --distribution N      initial layout: 1 uniform space, 2 vertical gradient - random,
                        3 vertical gradient - linear, 4 vertical gradient - random2 (default 1)
  --seed N              seed of the random layout (default: taken from the clock and reported)
  --cycles N            cycles to run (default 1000)
  --count-from N        start the cycle count at N instead of 0 (it goes on from 2147483647 to 0)
  --skip N              pass over N outputs of the generator after seeding it, as earlier layouts in
                        the same window did (the window's "Copy as command line" gives it)
  --threads N           threads that share each cycle (default: one per processor); every number gives
                        the same results, bit for bit
  --draw-after N        with --shot: also draw the field after the cycle that brings the count to N,
                        as the window does after "One cycle"

Output:
  --json                print one JSON object instead of the readable summary: the texts as the boxes
                        show them, "values" with the numbers in use, the seed (a string from 2^53 on),
                        cycles, collisions, seconds, cycles_per_second and the count after the run
  --dump FILE           write the particle table after the run as CSV: index, X and Y (world units),
                        Angle (radians), Hit (0, or -1 once struck), IsFlux (0 or 1), DrawnX and DrawnY
                        (the pixel where the field last drew the granule: 0 unless --shot draws it)
  --shot FILE           save the field as the window would show it after the run, as a BMP picture
  --series FILE         write the strikes over the run as CSV, a row as it comes (a long run can be
                        watched): cycle (the count after the cycle), collisions (so far), strikes (since
                        the row before), seconds (since the run began); one row every K cycles and one
                        after the last
  --every K             cycles between two rows of --series (default 100)
  --help                show this text
  --version             show the program's version

Exit status: 0 done, 1 a file could not be written, 2 a bad command line.
)";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string flag = args[k];
    std::optional<std::string> inlineValue;
    if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = flag.substr(eq + 1);
      flag.resize(eq);
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (k + 1 < args.size()) return args[++k];
      r.error = flag + " needs a value";
      return std::nullopt;
    };
    auto noValue = [&]() {
      if (inlineValue) r.error = flag + " takes no value";
      return !inlineValue;
    };

    if (flag == "--help" || flag == "-h") {
      if (noValue()) o.help = true;
    } else if (flag == "--version") {
      if (noValue()) o.version = true;
    } else if (flag == "--json") {
      if (noValue()) o.json = true;
    } else if (flag == "--settings") {
      if (noValue()) o.settings = true;
    } else if (flag == "--free" || flag == "--flux" || flag == "--diameter" || flag == "--step") {
      const auto v = value();
      if (!v) return r;
      (flag == "--free" ? o.free : flag == "--flux" ? o.flux : flag == "--diameter" ? o.diameter : o.step) = *v;
    } else if (flag == "--locale") {
      const auto v = value();
      if (!v) return r;
      o.locale = *v;
    } else if (flag == "--dump" || flag == "--shot" || flag == "--series") {
      const auto v = value();
      if (!v) return r;
      if (v->empty()) r.error = flag + " needs a file name";
      (flag == "--dump" ? o.dumpFile : flag == "--shot" ? o.shotFile : o.seriesFile) = *v;
    } else if (flag == "--every") {
      const auto v = value();
      if (!v) return r;
      if (!ParseWhole(*v, o.every) || o.every < 1) r.error = "--every takes a whole number of cycles from 1, not \"" + *v + "\"";
    } else if (flag == "--distribution") {
      const auto v = value();
      if (!v) return r;
      int32_t d = 0;
      if (!ParseWhole(*v, d) || d < 1 || d > 4) {
        r.error = "--distribution takes 1, 2, 3 or 4, not \"" + *v + "\"";
      } else {
        o.distribution = d;
      }
    } else if (flag == "--seed") {
      const auto v = value();
      if (!v) return r;
      uint64_t seed = 0;
      if (!ParseWhole(*v, seed)) {
        r.error = "--seed takes a whole number from 0 to 18446744073709551615, not \"" + *v + "\"";
      } else {
        o.seed = seed;
      }
    } else if (flag == "--threads") {
      const auto v = value();
      if (!v) return r;
      if (!ParseWhole(*v, o.threads) || o.threads < 1 || o.threads > 256) {
        r.error = "--threads takes a whole number from 1 to 256, not \"" + *v + "\"";
      }
    } else if (flag == "--skip") {
      const auto v = value();
      if (!v) return r;
      if (!ParseWhole(*v, o.skip)) r.error = "--skip takes a whole number of draws, not \"" + *v + "\"";
    } else if (flag == "--draw-after") {
      const auto v = value();
      if (!v) return r;
      int32_t count = 0;
      if (!ParseWhole(*v, count)) {
        r.error = "--draw-after takes a cycle count, not \"" + *v + "\"";
      } else {
        o.drawAfter = count;
      }
    } else if (flag == "--count-from") {
      const auto v = value();
      if (!v) return r;
      if (!ParseWhole(*v, o.countFrom)) r.error = "--count-from takes a whole number up to 2147483647, not \"" + *v + "\"";
    } else if (flag == "--cycles") {
      const auto v = value();
      if (!v) return r;
      if (!ParseWhole(*v, o.cycles)) r.error = "--cycles takes a whole number of cycles, not \"" + *v + "\"";
    } else {
      r.error = "unknown option \"" + args[k] + "\" (see --help)";
    }
    if (!r.error.empty()) return r;
  }
  return r;
}

}  // namespace veltrane::batch
