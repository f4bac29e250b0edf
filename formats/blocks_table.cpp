/*
 * Turns one row of a blocks table into text and back. FormatLine joins the run's columns with the
 * block's counts and optional rates; ParseLine splits at the commas and gives a Line only when
 * every check passes. Both rely on the same order of seventeen fields, that of kHeader, so a
 * change to one needs the same change in the other.
 */
#include "formats/blocks_table.h"

#include <charconv>
#include <cmath>

#include "formats/numbers.h"

namespace veltrane::blocks_table {

using formats::ParseWhole;
using formats::ShortestNumber;

namespace {

std::string Optional(const std::optional<double>& v) { return v ? ShortestNumber(*v) : std::string(); }

// Empty: nothing; otherwise a finite number >= 0, the whole text.
bool ParseOptional(const std::string& text, std::optional<double>& out) {
  if (text.empty()) return true;
  double v = 0;
  // from_chars stops at the first character it cannot use and still reports success, so end must
  // reach the end of the text: "1.5x" is refused. It also accepts "inf" and "nan", hence the
  // isfinite test.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0) return false;
  out = v;
  return true;
}

}  // namespace

std::string FormatLine(const sweep::PlannedRun& r, int64_t block, const Block& b) {
  return std::to_string(r.run) + ',' + r.free + ',' + r.flux + ',' + r.diameter + ',' + r.step + ',' + r.total + ',' +
         std::to_string(r.distribution) + ',' + std::to_string(r.seed) + ',' + std::to_string(r.cycles) + ',' +
         std::to_string(r.warmup) + ',' + std::to_string(block) + ',' + std::to_string(b.firstCycle) + ',' +
         std::to_string(b.lastCycle) + ',' + std::to_string(b.strikes) + ',' + Optional(b.per1000) + ',' +
         Optional(b.perFlux) + ',' + Optional(b.fluxHeading) + '\n';
}

std::optional<Line> ParseLine(const std::string& text) {
  const std::vector<std::string> f = formats::Split(text, ',');
  if (f.size() != 17) return std::nullopt;
  Line line;
  sweep::PlannedRun& r = line.run;
  // These five stay text, so FormatLine gives back the same characters.
  r.free = f[1];
  r.flux = f[2];
  r.diameter = f[3];
  r.step = f[4];
  r.total = f[5];
  Block& b = line.values;
  // The cycles must nest: warmup < firstCycle <= lastCycle <= cycles. With a warm-up of 100 in
  // 1000 cycles, a block from 101 to 200 passes and one that starts at 100 does not. The last test
  // makes per1000 required, while the other two rates may be empty.
  if (!ParseWhole(f[0], r.run) || r.run < 1 || !ParseWhole(f[6], r.distribution) || r.distribution < 1 ||
      r.distribution > 4 || !ParseWhole(f[7], r.seed) || !ParseWhole(f[8], r.cycles) || !ParseWhole(f[9], r.warmup) ||
      r.warmup > r.cycles || !ParseWhole(f[10], line.block) || line.block < 1 || !ParseWhole(f[11], b.firstCycle) ||
      !ParseWhole(f[12], b.lastCycle) || b.firstCycle <= r.warmup || b.lastCycle < b.firstCycle ||
      b.lastCycle > r.cycles || !ParseWhole(f[13], b.strikes) || !ParseOptional(f[14], b.per1000) ||
      !ParseOptional(f[15], b.perFlux) || !ParseOptional(f[16], b.fluxHeading) || !b.per1000) {
    return std::nullopt;
  }
  return line;
}

}  // namespace veltrane::blocks_table
