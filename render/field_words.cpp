/*
 * Turns numbers read from a run into the sentences said beside the field. Each number is first
 * written as text, then Filled sets it into a template of FieldWordsTexts, so a translation may
 * put the places in another order. GranuleLines reads the particle columns and the Trail, while
 * StrikeStoppedText and Caption work from the values handed in. No state is kept between calls.
 */
#include "render/field_words.h"

#include <cmath>
#include <cstdio>

namespace veltrane {
namespace {

std::string Plural(int64_t n, const std::string& one, const std::string& many) { return Filled(n == 1 ? one : many, {GroupedCount(n)}); }

std::string Fixed3(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

}  // namespace

// One pass over the template, so a %1 inside an argument is not filled in turn. A place has one
// digit: "%12" is the first argument followed by a 2.
std::string Filled(const std::string& text, std::initializer_list<std::string> args) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    // args.size() stands for "no place here". After a percent sign, '0' gives -1, a huge size_t,
    // so it fails the test below too and the sign is copied as it stands.
    const std::size_t n = k + 1 < text.size() && text[k] == '%' ? static_cast<std::size_t>(text[k + 1] - '1') : args.size();
    if (n < args.size()) {
      out += args.begin()[n];
      ++k;
    } else {
      out += text[k];
    }
  }
  return out;
}

std::string GroupedCount(int64_t n) {
  // Negated as unsigned, so that even the lowest int64_t has its digits.
  const std::string digits = std::to_string(n < 0 ? -static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
  std::string out = n < 0 ? "-" : "";
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A comma goes where a multiple of three digits is left: in "10250" at k = 2, giving "10,250".
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

std::vector<std::string> GranuleLines(const FieldState& sim, const Trail& trail, int32_t inspected, const FieldWordsTexts& t) {
  std::vector<std::string> lines;
  const ParticleColumns& p = sim.Particles();
  if (trail.Following() && trail.Slot() <= sim.TotalCount) {
    const auto i = static_cast<std::size_t>(trail.Slot());
    lines.push_back(Filled(p.IsFlux[i] != 0 ? t.followedFlux : t.followedFree, {GroupedCount(trail.Slot())}));
    // HeadingDegrees stays below 360, but rounding may reach it: 359.6 becomes 360, and the
    // remainder makes it 0.
    lines.push_back(Filled(t.heading, {std::to_string(std::lround(HeadingDegrees(p.Angle[i])) % 360),
                                       Plural(trail.Strikes(), t.strikeOne, t.strikeMany),
                                       Plural(trail.CyclesFollowed(), t.cycleOne, t.cycleMany)}));
  }
  if (inspected > 0 && inspected <= sim.TotalCount) {
    const auto i = static_cast<std::size_t>(inspected);
    lines.push_back(Filled(t.inspected, {GroupedCount(inspected)}));
    lines.push_back(Filled(p.Hit[i] != 0 ? t.atStruck : t.atNotStruck, {Fixed3(p.X[i]), Fixed3(p.Y[i])}));
  }
  return lines;
}

std::string StrikeStoppedText(int32_t cycles, std::span<const Strike> strikes, const FieldWordsTexts& t) {
  if (strikes.empty()) return {};
  std::string text = Filled(t.strikeAt, {GroupedCount(cycles), GroupedCount(strikes.front().free), GroupedCount(strikes.front().flux)});
  if (strikes.size() > 1) text += Filled(t.andMore, {GroupedCount(static_cast<int64_t>(strikes.size()) - 1)});
  return text;
}

CaptionWords Caption(int32_t cycles, int64_t collisions, int64_t recentCycles, int64_t recentStrikes, const std::string& paceText,
                     GroupedText grouped, const FieldWordsTexts& t) {
  CaptionWords w;
  w.cycles = Filled(t.cycles, {grouped(cycles)});
  w.collisions = Filled(t.collisions, {grouped(collisions)});
  // Without a cycle there is nothing to divide by; `recent` and `over` stay empty.
  if (recentCycles <= 0) {
    w.rate = w.rateLast = t.noRate;
  } else {
    const double perThousand = 1000.0 * static_cast<double>(recentStrikes) / static_cast<double>(recentCycles);
    w.rate = Filled(t.rate, {grouped(std::llround(perThousand))});
    w.recent = grouped(recentCycles);
    w.rateLast = Filled(t.rateLast, {w.rate, w.recent});
    w.over = recentCycles == 1 ? t.overOne : Filled(t.overMany, {w.recent});
  }
  w.pace = Filled(t.pace, {paceText});
  return w;
}

}  // namespace veltrane
