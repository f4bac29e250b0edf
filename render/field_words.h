#pragma once
// The words said beside the field, the same in the window and in the page for browsers (no Qt): what a
// followed granule and a granule asked about are, the strike a run stopped at, and the presentation's
// counts. Whole numbers grouped in thousands with commas ("10,250"), as the window's English texts are.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "field_state.h"
#include "follow.h"
#include "veltrane/simulation.h"

namespace veltrane {

std::string GroupedCount(int64_t n);  // "-1,234,567"

// A followed granule: "Flux granule 10,250, followed", "heading 93°, 2 strikes in 1,500 cycles"; a free
// granule asked about (`inspected`, 0: none): "Free granule 5,678", "at x 1.234, y 5.678, struck since it
// last wrapped". Nothing for neither.
std::vector<std::string> GranuleLines(const FieldState& sim, const Trail& trail, int32_t inspected);

// After a run stopped at a strike: "Strike at cycle 1,234: free granule 5,678 struck by flux granule
// 10,321", with " (and 2 more in that cycle)" where the cycle struck more than once. Empty for none.
std::string StrikeStoppedText(int32_t cycles, std::span<const Strike> strikes);

// The presentation's counts: "Cycles 1,234" and "Collisions 5,678" (numbers as `grouped` writes them:
// the window's locale, the page's English), "Rate 12 per 1,000 cycles" over "the last 1,000 cycles"
// (`recentCycles` of them, holding `recentStrikes`), or "Rate: none yet" before a cycle; "Pace: " and
// the pace in words.
struct CaptionWords {
  std::string cycles, collisions;
  std::string rate;      // "Rate 12 per 1,000 cycles", or "Rate: none yet"
  std::string over;      // "over the last 1,000 cycles", "over the last cycle", or empty
  std::string recent;    // the cycles the rate is taken over ("1,000"), or empty
  std::string pace;      // "Pace: Full speed"
};
using GroupedText = std::string (*)(int64_t);
CaptionWords Caption(int32_t cycles, int64_t collisions, int64_t recentCycles, int64_t recentStrikes, const std::string& paceText,
                     GroupedText grouped = GroupedCount);

}  // namespace veltrane
