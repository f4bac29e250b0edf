#include "field_words.h"

#include <cmath>
#include <cstdio>

namespace veltrane {
namespace {

std::string Plural(int64_t n, const char* one, const char* many) { return GroupedCount(n) + ' ' + (n == 1 ? one : many); }

std::string Fixed3(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

}  // namespace

std::string GroupedCount(int64_t n) {
  const std::string digits = std::to_string(n < 0 ? -static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
  std::string out = n < 0 ? "-" : "";
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

std::vector<std::string> GranuleLines(const FieldState& sim, const Trail& trail, int32_t inspected) {
  std::vector<std::string> lines;
  const ParticleColumns& p = sim.Particles();
  if (trail.Following() && trail.Slot() <= sim.TotalCount) {
    const auto i = static_cast<std::size_t>(trail.Slot());
    lines.push_back(std::string(p.IsFlux[i] != 0 ? "Flux" : "Free") + " granule " + GroupedCount(trail.Slot()) + ", followed");
    lines.push_back("heading " + std::to_string(std::lround(HeadingDegrees(p.Angle[i])) % 360) + "\u00b0, " +
                    Plural(trail.Strikes(), "strike", "strikes") + " in " + Plural(trail.CyclesFollowed(), "cycle", "cycles"));
  }
  if (inspected > 0 && inspected <= sim.TotalCount) {
    const auto i = static_cast<std::size_t>(inspected);
    lines.push_back("Free granule " + GroupedCount(inspected));
    lines.push_back("at x " + Fixed3(p.X[i]) + ", y " + Fixed3(p.Y[i]) + ", " +
                    (p.Hit[i] != 0 ? "struck since it last wrapped" : "not struck since it last wrapped"));
  }
  return lines;
}

std::string StrikeStoppedText(int32_t cycles, std::span<const Strike> strikes) {
  if (strikes.empty()) return {};
  std::string text = "Strike at cycle " + GroupedCount(cycles) + ": free granule " + GroupedCount(strikes.front().free) +
                     " struck by flux granule " + GroupedCount(strikes.front().flux);
  if (strikes.size() > 1) text += " (and " + GroupedCount(static_cast<int64_t>(strikes.size()) - 1) + " more in that cycle)";
  return text;
}

CaptionWords Caption(int32_t cycles, int64_t collisions, int64_t recentCycles, int64_t recentStrikes, const std::string& paceText,
                     GroupedText grouped) {
  CaptionWords w;
  w.cycles = "Cycles " + grouped(cycles);
  w.collisions = "Collisions " + grouped(collisions);
  if (recentCycles <= 0) {
    w.rate = "Rate: none yet";
  } else {
    const double perThousand = 1000.0 * static_cast<double>(recentStrikes) / static_cast<double>(recentCycles);
    w.rate = "Rate " + grouped(std::llround(perThousand)) + " per 1,000 cycles";
    w.recent = grouped(recentCycles);
    w.over = recentCycles == 1 ? "over the last cycle" : "over the last " + w.recent + " cycles";
  }
  w.pace = "Pace: " + paceText;
  return w;
}

}  // namespace veltrane
