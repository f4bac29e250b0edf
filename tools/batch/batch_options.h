#pragma once
// Command line of veltrane-batch.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltrane/distribution.h"

namespace veltrane::batch {

struct Options {
  // Parameter texts exactly as typed into the boxes; validated like the window validates them.
  std::optional<std::string> free, flux, diameter, step;
  std::optional<Distribution> distribution;  // none: 1, or the settings file's with --settings
  std::optional<uint64_t> seed;  // none: drawn from the clock and reported
  uint64_t skip = 0;             // generator outputs to pass over after seeding (earlier layouts' draws)
  std::optional<int32_t> drawAfter;  // also draw the field after the cycle that brings the count here
  int64_t cycles = 1000;
  int64_t warmup = 0;  // cycles before the measured window
  int64_t blocks = 0;  // the measured window's blocks, in cycles; 0: ten blocks (shown, not the verdict's)
  std::vector<std::string> notes;  // said on stderr before the run (an option no longer used)
  bool strict = false;  // a corrected text is an error
  int32_t countFrom = 0;  // the cycle count before the run (the layout sets 0)
  std::string stateIn;   // a state file to continue instead of a layout
  std::string stateOut;  // the state after the run, written here
  std::vector<std::string> layoutOptions;  // the options given that say how to lay out (none with stateIn)
  int32_t threads = 0;    // threads a cycle uses; 0: auto (as many of the processors given as pay)
  std::string locale;  // empty: the C locale's "."
  bool json = false;
  std::string dumpFile;
  std::string shotFile;
  std::string seriesFile;
  std::string movieFile;
  std::optional<double> fps;  // frames a second of the movie; none: 30
  bool lossless = false;      // the movie in FFV1
  bool strikesView = false;   // shots and movies in the teaching view (render/teaching_view.h)
  bool largeMarks = false;    // the teaching view's marks large
  std::optional<int32_t> follow;  // a granule's trail on shots and movies (render/follow.h)
  bool caption = false;       // shots and movies with a caption of the count and the parameters
  int64_t every = 100;  // cycles between two rows of the series and two frames of the movie
  bool settings = false;  // take the parameter texts and the distribution from the user's settings file
  bool help = false;
  bool version = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is usable
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace veltrane::batch
