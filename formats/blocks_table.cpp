/*
 * Writes one run-and-block pair as a CSV line and reads such lines back, refusing a line whose
 * fields contradict each other. A reader first turns the header into a Columns, which settles
 * where each field stands and whether values are held to their exact text or only to their value;
 * every ParseLine call then looks its fields up through it. Writer and reader format rates with
 * the same helper, which is what lets a line in this program's own layout be compared as text.
 */
#include "formats/blocks_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "formats/csv.h"
#include "formats/numbers.h"

namespace veltrane::blocks_table {

using formats::ShortestNumber;

namespace {

// The columns, in the order of the header: the run's, as the sweep table names them, then the block's.
enum : std::size_t { kRun, kFree, kFlux, kDiameter, kStep, kTotal, kDistribution, kSeed, kCycles, kWarmup,
                     kBlock, kFirst, kLast, kStrikes, kPer1000, kPerFlux, kHeading, kRepeats };
// Ties the enum to the header's layout at both ends of the block's fields: kFirst is 11, after the
// eleven run names, and kRepeats is 17 of 18 columns. The order in between is not checked here and
// must be kept by hand.
static_assert(kRepeats + 1 == kColumnCount && kFirst == kRunColumnNames.size() + block_field::kFirstCycle &&
              kRepeats == kRunColumnNames.size() + block_field::kRepeatStrikes);
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    formats::CsvFields(kHeader, out);
    return out;
  }();
  return names;
}
// The sweep table's column of each of the run's columns here.
constexpr std::size_t kRunColumns[] = {sweep::column::kRun,  sweep::column::kFree,         sweep::column::kFlux,
                                       sweep::column::kDiameter, sweep::column::kStep, sweep::column::kTotal,
                                       sweep::column::kDistribution, sweep::column::kSeed, sweep::column::kCycles,
                                       sweep::column::kWarmup};

std::string Optional(const std::optional<double>& v) { return v ? ShortestNumber(*v) : std::string(); }

}  // namespace

bool IsHeader(const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), Names()[kBlock]) != names.end() &&
         std::find(names.begin(), names.end(), Names()[kFirst]) != names.end() &&
         std::find(names.begin(), names.end(), Names()[kLast]) != names.end();
}

// Without the repeat strikes, 17 fields are expected and the last column's place is -1. HasRepeats
// tests for that, and At must not be used for such a column, as -1 would become a huge index.
Columns::Columns(bool withRepeats) : fields_(withRepeats ? kColumnCount : kColumnCount - 1) {
  for (std::size_t c = 0; c < kColumnCount; ++c) at_[c] = c < fields_ ? static_cast<int>(c) : -1;
}

std::optional<Columns> Columns::FromHeader(const std::string& header, std::string* why, bool byValue) {
  Columns t;
  // Only an exact match with one of the two known headers keeps the comparison by text; the same
  // names quoted or reordered go on to the search by name and are read by value.
  if (!byValue && header == kHeader) return t;
  if (!byValue && header == kHeaderBeforeRepeats) return Columns(false);
  std::vector<std::string> names;
  if (std::string bad; !formats::CsvFields(header, names, &bad)) {
    if (why) *why = "its header does not read: " + bad;
    return std::nullopt;
  }
  const std::vector<int> at = formats::ColumnsByName(names, {Names().begin(), Names().end()});
  for (std::size_t c = 0; c < kColumnCount; ++c) {
    if (at[c] < 0 && c != kRepeats) {  // a table before the repeat strikes has none
      if (why) *why = "it has no column \"" + Names()[c] + "\"";
      return std::nullopt;
    }
    t.at_[c] = at[c];
  }
  // Counts the header's own names, unknown ones included, so that lines with an extra index column
  // still have the expected number of fields.
  t.fields_ = names.size();
  t.byValue_ = true;
  return t;
}

std::string FormatLine(const sweep::PlannedRun& r, int64_t block, const Block& b) {
  std::string line = std::to_string(r.run) + ',' + r.free + ',' + r.flux + ',' + r.diameter + ',' + r.step + ',' +
                     r.total + ',' + std::to_string(NumberOf(r.distribution)) + ',' + std::to_string(r.seed) + ',' +
                     std::to_string(r.cycles) + ',' + std::to_string(r.warmup) + ',' + std::to_string(block);
  // The block's fields from their table, counts whole.
  for (const BlockField& f : kBlockFields) {
    const std::optional<double> v = f.value(b);
    line += ',';
    // An absent value leaves just its comma, so the later fields keep their places.
    if (v) line += f.whole ? std::to_string(static_cast<int64_t>(*v)) : Optional(v);
  }
  return line + '\n';
}

std::optional<Line> ParseLine(const std::string& text, const Columns& columns, std::string* why) {
  auto fail = [why](std::string what) -> std::optional<Line> {
    if (why) *why = std::move(what);
    return std::nullopt;
  };
  std::vector<std::string> f;
  if (std::string bad; !formats::CsvRow(text, columns.Fields(), f, &bad)) return fail(bad);
  const bool byValue = columns.ByValue();
  auto field = [&](std::size_t c) -> const std::string& { return f[columns.At(c)]; };
  auto bad = [&](std::size_t c) { return fail("column \"" + Names()[c] + "\" holds \"" + field(c) + "\""); };
  Line line;
  sweep::PlannedRun& r = line.run;
  // The run's columns, by the sweep table's numbers.
  const auto runField = [&](std::size_t sweepColumn) -> const std::string& {
    // The position in kRunColumns doubles as the column number here, because that array and the
    // enum list the run's ten columns in the same order.
    const std::size_t here = static_cast<std::size_t>(
        std::find(std::begin(kRunColumns), std::end(kRunColumns), sweepColumn) - std::begin(kRunColumns));
    return field(here);
  };
  std::string rule;
  if (const std::optional<std::size_t> wrong = sweep::ParsePlannedRun(runField, byValue, r, &rule)) {
    const auto c = static_cast<std::size_t>(std::find(std::begin(kRunColumns), std::end(kRunColumns), *wrong) -
                                            std::begin(kRunColumns));
    return fail("column \"" + Names()[c] + "\" holds \"" + field(c) + "\"" +
                (rule.empty() ? std::string() : " (no run shows it: " + rule + ")"));
  }
  Block& b = line.values;
  using formats::ParseCount;
  if (!ParseCount(field(kBlock), line.block, byValue) || line.block < 1) return bad(kBlock);
  // Needs r filled in above: with a warmup of 200 and 1000 cycles, a block may start at 201 to
  // 1000.
  if (!ParseCount(field(kFirst), b.firstCycle, byValue) || b.firstCycle <= r.warmup || b.firstCycle > r.cycles) return bad(kFirst);
  if (!ParseCount(field(kLast), b.lastCycle, byValue) || b.lastCycle < b.firstCycle || b.lastCycle > r.cycles) return bad(kLast);
  if (!ParseCount(field(kStrikes), b.strikes, byValue)) return bad(kStrikes);
  // The rates are those of the strikes, which the line keeps: written as this program writes them,
  // or (read by value) agreeing with them to the digits another program wrote.
  int32_t flux = 0;
  formats::ParseWhole(r.flux, flux);
  b.SetRates(flux);
  // By value, for a rate of 0.00193, "0.0019" passes as cut or rounded, while "0.0021" is more
  // than half a last digit too high and fails.
  auto same = [&](std::size_t c, const std::optional<double>& v) {
    if (!byValue) return field(c) == Optional(v);
    return v ? formats::AgreesWith(field(c), *v) : formats::IsEmptyValue(field(c), true);
  };
  if (!same(kPer1000, b.per1000)) return bad(kPer1000);
  if (!same(kPerFlux, b.perFlux)) return bad(kPerFlux);
  const std::string& heading = field(kHeading);
  if (!formats::IsEmptyValue(heading, byValue)) {
    double v = 0;
    const auto [end, ec] = std::from_chars(heading.data(), heading.data() + heading.size(), v);
    // No flux granule, no heading.
    if (flux == 0 || ec != std::errc() || end != heading.data() + heading.size() || !(v >= 0 && v <= kMostFluxHeading)) {
      return bad(kHeading);
    }
    b.fluxHeading = v;
  }
  if (columns.HasRepeats() && !formats::IsEmptyValue(field(kRepeats), byValue)) {
    int64_t repeats = 0;
    if (!ParseCount(field(kRepeats), repeats, byValue) || repeats > b.strikes) return bad(kRepeats);
    b.repeatStrikes = repeats;
  }
  return line;
}

}  // namespace veltrane::blocks_table
