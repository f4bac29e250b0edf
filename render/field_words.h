#pragma once
// The words said beside the field, the same in the window and in the page for browsers (no Qt): what a
// followed granule and a granule asked about are, the strike a run stopped at, and the presentation's
// counts. Whole numbers grouped in thousands with commas ("10,250"), as the window's English texts are.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "render/field_state.h"
#include "render/follow.h"
#include "veltrane/simulation.h"

namespace veltrane {

std::string GroupedCount(int64_t n);  // "-1,234,567"

// The texts the words are made of, each with %1, %2, ... where its numbers go: English as given here
// (the page's); the window gives its own, as tr() has them.
struct FieldWordsTexts {
  std::string followedFlux = "Flux granule %1, followed", followedFree = "Free granule %1, followed";
  std::string heading = "heading %1\u00b0, %2 in %3";
  std::string strikeOne = "%1 strike", strikeMany = "%1 strikes", cycleOne = "%1 cycle", cycleMany = "%1 cycles";
  std::string inspected = "Free granule %1";
  std::string atStruck = "at x %1, y %2, struck since it last wrapped";
  std::string atNotStruck = "at x %1, y %2, not struck since it last wrapped";
  std::string strikeAt = "Strike at cycle %1: free granule %2 struck by flux granule %3";
  std::string andMore = " (and %1 more in that cycle)";
  std::string cycles = "Cycles %1", collisions = "Collisions %1";
  std::string noRate = "Rate: none yet", rate = "Rate %1 per 1,000 cycles", rateLast = "%1 (the last %2)";
  std::string overOne = "over the last cycle", overMany = "over the last %1 cycles";
  std::string pace = "Pace: %1";
};
// `text` with %1, %2, ... replaced by args[0], args[1], ... (at most nine).
std::string Filled(const std::string& text, std::initializer_list<std::string> args);

// A followed granule: "Flux granule 10,250, followed", "heading 93°, 2 strikes in 1,500 cycles"; a free
// granule asked about (`inspected`, 0: none): "Free granule 5,678", "at x 1.234, y 5.678, struck since it
// last wrapped". Nothing for neither.
std::vector<std::string> GranuleLines(const FieldState& sim, const Trail& trail, int32_t inspected,
                                      const FieldWordsTexts& texts = {});

// After a run stopped at a strike: "Strike at cycle 1,234: free granule 5,678 struck by flux granule
// 10,321", with " (and 2 more in that cycle)" where the cycle struck more than once. Empty for none.
std::string StrikeStoppedText(int32_t cycles, std::span<const Strike> strikes, const FieldWordsTexts& texts = {});

// The presentation's counts: "Cycles 1,234" and "Collisions 5,678" (numbers as `grouped` writes them:
// the window's locale, the page's English), "Rate 12 per 1,000 cycles" over "the last 1,000 cycles"
// (`recentCycles` of them, holding `recentStrikes`), or "Rate: none yet" before a cycle; "Pace: " and
// the pace in words.
struct CaptionWords {
  std::string cycles, collisions;
  std::string rate;      // "Rate 12 per 1,000 cycles", or "Rate: none yet"
  std::string rateLast;  // "Rate 12 per 1,000 cycles (the last 1,000)", or "Rate: none yet"
  std::string over;      // "over the last 1,000 cycles", "over the last cycle", or empty
  std::string recent;    // the cycles the rate is taken over ("1,000"), or empty
  std::string pace;      // "Pace: Full speed"
};
using GroupedText = std::string (*)(int64_t);
CaptionWords Caption(int32_t cycles, int64_t collisions, int64_t recentCycles, int64_t recentStrikes, const std::string& paceText,
                     GroupedText grouped = GroupedCount, const FieldWordsTexts& texts = {});

}  // namespace veltrane
