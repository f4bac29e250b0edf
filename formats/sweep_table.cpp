/*
 * Converts a sweep's rows between Row and CSV text, and reads or builds whole tables. ReadTable
 * checks the header, turns it into a map of columns and passes each line to ParseRow, which checks
 * the fields against one another and works the rates out again from the counts. FormatRow takes
 * its rates from the same MeasuresOf, so a change there affects both what is written and what is
 * accepted on reading.
 */
#include "formats/sweep_table.h"

#include <QDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "formats/line_reader.h"
#include "formats/numbers.h"
#include "veltrane/number_text.h"

namespace veltrane::sweep {

using formats::ParseWhole;

namespace {

// out may have been changed even when this returns false, so callers must go by the result.
bool FiniteAtLeastZero(const std::string& text, double& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out) && out >= 0;
}

}  // namespace

// The run's number is left out, so equal settings match whatever their place in a plan. The texts
// are joined as they stand: a step of "0.5" and one of "0.50" count as different.
std::string Identity(const PlannedRun& r) {
  return r.free + ',' + r.flux + ',' + r.diameter + ',' + r.step + ',' + r.total + ',' + std::to_string(r.distribution) +
         ',' + std::to_string(r.seed) + ',' + std::to_string(r.cycles) + ",warmup " + std::to_string(r.warmup);
}

std::string ParameterText(const PlannedRun& j, std::string_view name) {
  if (name == "free") return j.free;
  if (name == "flux") return j.flux;
  if (name == "diameter") return j.diameter;
  if (name == "step") return j.step;
  if (name == "total") return j.total;
  if (name == "distribution") return std::to_string(j.distribution);
  if (name == "seed") return std::to_string(j.seed);
  if (name == "cycles") return std::to_string(j.cycles);
  // Whatever name is not matched above gives the warm-up.
  return std::to_string(j.warmup);
}

Measures MeasuresOf(const Row& row) {
  // Measures already held by the row take precedence; otherwise they are derived from its counts.
  // A flux text that is not a plain whole number leaves flux at 0.
  if (row.measured) return *row.measured;
  int32_t flux = 0;
  ParseWhole(row.job.flux, flux);
  return veltrane::MeasuresOf(row.job.cycles, row.job.warmup, row.collisionsAfterWarmup, row.collisions, flux);
}

namespace {

std::string Optional(const std::optional<double>& v) { return v ? formats::ShortestNumber(*v) : std::string(); }

}  // namespace

std::string FormatRow(const Row& row) {
  const Measures m = MeasuresOf(row);
  const PlannedRun& j = row.job;
  std::string line = std::to_string(j.run) + ',' + j.free + ',' + j.flux + ',' + j.diameter + ',' + j.step + ',' +
                     j.total + ',' + std::to_string(j.distribution) + ',' + std::to_string(j.seed) + ',' +
                     std::to_string(j.cycles) + ',' + std::to_string(row.collisions) + ',' + Optional(m.strikesPer1000Cycles) +
                     ',' + formats::ShortestNumber(row.seconds) + ',' + std::to_string(j.warmup) + ',' +
                     std::to_string(m.measuredCycles) + ',' + std::to_string(m.measuredStrikes) + ',' +
                     Optional(m.strikesPerFluxPerCycle);
  // Both branches must add the same number of fields. Settled has three states: true, false, and
  // empty when it is not known.
  if (const std::optional<Drift>& d = row.drift) {
    line += ',' + std::to_string(d->blockCycles) + ',' + Optional(d->per1000Se) + ',' + Optional(d->perFluxSe) + ',' +
            Optional(d->slope) + ',' + Optional(d->slopeLow) + ',' + Optional(d->slopeHigh) + ',' +
            Optional(d->firstHalf) + ',' + Optional(d->secondHalf) + ',' + Optional(d->change) + ',' +
            formats::ShortestNumber(d->tolerance) + ',' + (d->settled ? (*d->settled ? "true" : "false") : "");
  } else {
    // Each comma opens one empty field, so the row is still kCount fields long.
    line += std::string(column::kCount - column::kCountBefore, ',');  // a row of an older table, merged: unknown
  }
  return line + '\n';
}

TableColumns::TableColumns(std::size_t count) : fields_(count) {
  // The first count columns sit at their own index, and -1 marks a column the table lacks. A count
  // of 0 therefore starts a map with nothing found, which FromHeader fills by name.
  for (std::size_t c = 0; c < column::kCount; ++c) at_[c] = c < count ? static_cast<int>(c) : -1;
}

std::optional<TableColumns> TableColumns::FromHeader(const std::string& header, std::string* why, bool byValue) {
  // The two headers this program writes fix the positions at once, and their rows are then read
  // strictly. Any other header is searched by name, so columns may be reordered or mixed with
  // foreign ones, and its rows are read by value.
  if (!byValue && header == kHeader) return TableColumns(column::kCount);
  if (!byValue && header == kHeaderBefore) return TableColumns(column::kCountBefore);
  const std::vector<std::string> names = formats::Split(header, ',');
  TableColumns t(0);
  t.fields_ = names.size();
  t.byValue_ = true;
  for (std::size_t c = 0; c < column::kCount; ++c) {
    const auto found = std::find(names.begin(), names.end(), kColumns[c]);
    if (found != names.end()) t.at_[c] = static_cast<int>(found - names.begin());
    // Only the columns of the older header are required; the drift columns may be missing.
    if (found == names.end() && c < column::kCountBefore) {
      if (why) *why = std::string("it has no column \"") + kColumns[c] + "\"";
      return std::nullopt;
    }
  }
  return t;
}

namespace {

// A whole number as this program writes it; read by value, also as another program writes a whole
// number that passed through a floating-point column ("345.0", "3.45e2").
template <class T>
bool Whole(const std::string& text, T& out, bool byValue) {
  if (ParseWhole(text, out)) return true;
  // The minus sign is refused on the text because "-0" would pass the tests below: as a double it
  // is not less than 0.
  if (!byValue || text.empty() || text.front() == '-') return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Whole, not below 0, and within T and the doubles' whole numbers (2^53), before it is converted.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v != std::floor(v) || v < 0 ||
      v >= 9007199254740992.0 || v > static_cast<double>(std::numeric_limits<T>::max())) {
    return false;
  }
  // The bounds above make this conversion exact. For a 64-bit T the limit of 2^53 is the one that
  // counts, as the maximum of T is itself rounded when made a double.
  out = static_cast<T>(v);
  return true;
}

// atLeastZero is for rates and errors; slopes and changes may be negative. An empty text leaves
// out as the caller set it.
bool Number(const std::string& text, std::optional<double>& out, bool atLeastZero) {
  if (text.empty()) return true;  // undefined: nothing
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || (atLeastZero && v < 0)) return false;
  out = v;
  return true;
}

}  // namespace

std::optional<Row> ParseRow(const std::string& line, const TableColumns& columns, std::string* why) {
  const std::vector<std::string> f = formats::Split(line, ',');
  auto fail = [why](std::string text) -> std::optional<Row> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  // The count comes first because field() below indexes f by the header's positions without a
  // bounds check.
  if (f.size() != columns.Fields()) {
    return fail(std::to_string(f.size()) + " fields where the header has " + std::to_string(columns.Fields()));
  }
  const bool byValue = columns.ByValue();
  auto field = [&](std::size_t c) -> const std::string& { return f[columns.At(c)]; };
  auto bad = [&](std::size_t c) { return fail(std::string("column \"") + kColumns[c] + "\" holds \"" + field(c) + "\""); };
  Row row;
  PlannedRun& s = row.job;
  s.free = field(column::kFree);
  s.flux = field(column::kFlux);
  s.diameter = field(column::kDiameter);
  s.step = field(column::kStep);
  s.total = field(column::kTotal);
  int32_t free = 0, flux = 0, total = 0;
  int64_t measuredCycles = 0, measuredStrikes = 0;
  if (!Whole(field(column::kRun), s.run, byValue) || s.run < 1) return bad(column::kRun);
  if (!Whole(s.free, free, byValue)) return bad(column::kFree);
  if (!Whole(s.flux, flux, byValue)) return bad(column::kFlux);
  // The sum is taken in 64 bits: 2,000,000,000 free and as many flux granules would overflow 32.
  if (!Whole(s.total, total, byValue) || total != int64_t{free} + flux) return bad(column::kTotal);
  // This has to come before MeasuresOf, which reads the flux text strictly: "345.0" would leave
  // its flux at 0, while "345" is read.
  if (byValue) {  // the texts as this program writes them, so that runs compare
    s.free = std::to_string(free);
    s.flux = std::to_string(flux);
    s.total = std::to_string(total);
  }
  // Parsed only to check them; the row keeps the texts as read. Written as !(x > 0), the tests
  // would refuse a NaN too.
  const std::optional<double> diameter = ParseDecimal(s.diameter, "."), step = ParseDecimal(s.step, ".");
  if (!diameter || !(*diameter > 0)) return bad(column::kDiameter);
  if (!step || !(*step > 0)) return bad(column::kStep);
  if (!Whole(field(column::kDistribution), s.distribution, byValue) || s.distribution < 1 || s.distribution > 4) {
    return bad(column::kDistribution);
  }
  if (!Whole(field(column::kSeed), s.seed, byValue)) return bad(column::kSeed);
  if (!Whole(field(column::kCycles), s.cycles, byValue)) return bad(column::kCycles);
  if (!Whole(field(column::kCollisions), row.collisions, byValue)) return bad(column::kCollisions);
  if (!FiniteAtLeastZero(field(column::kSeconds), row.seconds)) return bad(column::kSeconds);
  if (!Whole(field(column::kWarmup), s.warmup, byValue) || s.warmup > s.cycles) return bad(column::kWarmup);
  // Redundant columns must agree: 1000 cycles with a warm-up of 100 must say 900 measured.
  if (!Whole(field(column::kMeasuredCycles), measuredCycles, byValue) || measuredCycles != s.cycles - s.warmup) {
    return bad(column::kMeasuredCycles);
  }
  if (!Whole(field(column::kMeasuredStrikes), measuredStrikes, byValue) || measuredStrikes > row.collisions) {
    return bad(column::kMeasuredStrikes);
  }
  // The count at the point where measuring starts: 50 collisions of which 40 were measured give
  // 10. MeasuresOf works from this, so it is set first.
  row.collisionsAfterWarmup = row.collisions - measuredStrikes;
  // The rates are those of the counts: written as they are written, or of the same value.
  const Measures m = MeasuresOf(row);
  // Strict reading compares the text itself. By value, the numbers are compared, so "0.50" matches
  // 0.5, and an empty field matches only an undefined rate.
  auto same = [&](std::size_t c, const std::optional<double>& v) {
    if (!byValue) return field(c) == Optional(v);
    std::optional<double> read;
    return Number(field(c), read, true) && read == v;
  };
  if (!same(column::kPer1000Cycles, m.strikesPer1000Cycles)) return bad(column::kPer1000Cycles);
  if (!same(column::kPerFluxPerCycle, m.strikesPerFluxPerCycle)) return bad(column::kPerFluxPerCycle);
  // Without this column the row is complete and has no drift, even if other drift columns are
  // there.
  if (!columns.Has(column::kSettled)) return row;
  Drift d;
  const std::pair<std::size_t, std::optional<double>*> numbers[] = {
      {column::kPer1000Se, &d.per1000Se}, {column::kPerFluxSe, &d.perFluxSe}, {column::kSlope, &d.slope},
      {column::kSlopeLow, &d.slopeLow},   {column::kSlopeHigh, &d.slopeHigh}, {column::kFirstHalf, &d.firstHalf},
      {column::kSecondHalf, &d.secondHalf}, {column::kChange, &d.change}};
  // A column the table lacks is skipped and its value stays undefined.
  for (const auto& [c, out] : numbers) {
    if (!columns.Has(c)) continue;
    const bool signedValue = c == column::kSlope || c == column::kSlopeLow || c == column::kSlopeHigh || c == column::kChange;
    if (!Number(field(c), *out, !signedValue)) return bad(c);
  }
  const std::string& settled = field(column::kSettled);
  // The capitalised forms are taken only by value; an empty field leaves settled undefined.
  if (settled == "true" || (byValue && settled == "True")) {
    d.settled = true;
  } else if (settled == "false" || (byValue && settled == "False")) {
    d.settled = false;
  } else if (!settled.empty()) {
    return bad(column::kSettled);
  }
  if (columns.Has(column::kBlockCycles) && !field(column::kBlockCycles).empty() &&
      !Whole(field(column::kBlockCycles), d.blockCycles, byValue)) {
    return bad(column::kBlockCycles);
  }
  std::optional<double> tolerance;
  if (columns.Has(column::kTolerance) && !Number(field(column::kTolerance), tolerance, true)) return bad(column::kTolerance);
  d.tolerance = tolerance.value_or(0);
  // A row merged from a table before the drift has every drift column empty: no drift.
  if (d.blockCycles > 0 || d.settled || d.slope || d.firstHalf) row.drift = d;
  return row;
}

bool ReadTable(const QString& path, TableContents& table, QString* error) {
  const QString shown = "\"" + QDir::toNativeSeparators(path) + "\"";
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  formats::LineReader reader;
  if (!reader.Open(path, error)) return false;
  QByteArray line;
  // A file that holds some bytes but no newline passes both tests with line still empty, and the
  // header comparison below then refuses it.
  if (!reader.Next(line)) {
    if (!reader.error().isEmpty()) return fail(reader.error());
    if (!reader.CutShort()) return fail(shown + " is empty: not a sweep table");  // nothing at all
  }
  if (line != kHeader && line != kHeaderBefore) return fail(shown + " is not a sweep table (its header differs)");
  table.beforeDrift = line == kHeaderBefore;
  // The header has just been matched with one of the two known ones, so there is a map to
  // dereference.
  const TableColumns columns = *TableColumns::FromHeader(line.toStdString(), nullptr);
  table.wholeBytes = reader.WholeBytes();
  while (reader.Next(line)) {
    if (line.isEmpty()) continue;
    std::string why;
    std::optional<Row> row = ParseRow(line.toStdString(), columns, &why);
    if (!row) {
      return fail(shown + QStringLiteral(" line %1 is not a row of a sweep table: %2")
                              .arg(reader.LineNumber())
                              .arg(QString::fromStdString(why)));
    }
    table.rows.push_back(std::move(*row));
    // Moved on only once a row is accepted, so it ends at the last good row; blank lines after
    // that and a row cut short are not counted.
    table.wholeBytes = reader.WholeBytes();
  }
  // A last row cut short is no error: Next returns false with an empty message, and the rows
  // before it stand.
  return reader.error().isEmpty() || fail(reader.error());
}

QByteArray TableText(std::vector<Row> rows) {
  // The sort is not stable, so rows that share a run number may come out in either order.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.job.run < b.job.run; });
  QByteArray text = QByteArray(kHeader) + '\n';
  for (const Row& row : rows) text += QByteArray::fromStdString(FormatRow(row));
  return text;
}


}  // namespace veltrane::sweep
