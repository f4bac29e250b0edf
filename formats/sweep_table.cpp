/*
 * Turns the rows of a sweep's table into lines of text and back. ReadTable takes a file line by
 * line: TableColumns::FromHeader finds where the columns stand, then ParseRow reads the lines
 * below, leaving the run's own columns to ParsePlannedRun. A row read back carries counts only, so
 * MeasuresOf works its rates out afresh and ParseRow refuses a line whose rates disagree.
 * ReadTable also puts the rows it read through FormatRow again, to learn whether the file is
 * written exactly as this program would write it. TableText goes the other way, from rows in
 * memory to a whole table.
 */
#include "formats/sweep_table.h"

#include <QDir>

#include <functional>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "formats/blocks_table.h"
#include "formats/csv.h"
#include "formats/line_reader.h"
#include "formats/numbers.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"

namespace veltrane::sweep {

using formats::ParseWhole;

namespace {

// from_chars stops at the first character it can't use, so the end is compared too: "1.5s" is
// refused. It does accept "inf" and "nan", which is why isfinite is asked as well.
bool FiniteAtLeastZero(const std::string& text, double& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out) && out >= 0;
}

}  // namespace

// The run's number and its blocks' length are left out, so the same run under another number in a
// plan has the same identity. The texts are compared as texts, not as numbers, which is why
// ParsePlannedRun rewrites the counts it reads by value.
std::string Identity(const PlannedRun& r) {
  return r.free + ',' + r.flux + ',' + r.diameter + ',' + r.step + ',' + r.total + ',' + std::to_string(NumberOf(r.distribution)) +
         ',' + std::to_string(r.seed) + ',' + std::to_string(r.cycles) + ",warmup " + std::to_string(r.warmup);
}

std::string ParameterText(const PlannedRun& j, std::string_view name) {
  if (name == "free") return j.free;
  if (name == "flux") return j.flux;
  if (name == "diameter") return j.diameter;
  if (name == "step") return j.step;
  if (name == "total") return j.total;
  if (name == "distribution") return std::to_string(NumberOf(j.distribution));
  if (name == "seed") return std::to_string(j.seed);
  if (name == "cycles") return std::to_string(j.cycles);
  return std::to_string(j.warmup);
}

// collisionsAfterWarmup holds the strikes counted up to the end of the warm-up, not those after
// it: ParseRow sets it to collisions less measured strikes, so 500 in all with 420 measured gives
// 80. The flux comes from the row's text, which ParsePlannedRun has checked in a row read back.
Measures MeasuresOf(const Row& row) {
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
  // The order here must stay that of the column enum up to kPerFluxPerCycle, since the header is
  // built from that enum and nothing ties the two together at compile time.
  std::string line = std::to_string(j.run) + ',' + j.free + ',' + j.flux + ',' + j.diameter + ',' + j.step + ',' +
                     j.total + ',' + std::to_string(NumberOf(j.distribution)) + ',' + std::to_string(j.seed) + ',' +
                     std::to_string(j.cycles) + ',' + std::to_string(row.collisions) + ',' + Optional(m.strikesPer1000Cycles) +
                     ',' + formats::ShortestNumber(row.seconds) + ',' + std::to_string(j.warmup) + ',' +
                     std::to_string(m.measuredCycles) + ',' + std::to_string(m.measuredStrikes) + ',' +
                     Optional(m.strikesPerFluxPerCycle);
  // The drift's columns from its table of fields; a row of an older table, merged, leaves the fields
  // it did not have empty.
  const Drift none;
  const Drift& d = row.drift ? *row.drift : none;
  for (const DriftField& field : kDriftFields) {
    line += ',';
    // Without this a row with no drift would show a block_cycles of 0, because blockCycles is a
    // plain number and not an optional. The comma is already added, so the line keeps its number
    // of fields.
    if (!row.drift) continue;
    if (const std::optional<double> v = field.value(d)) line += DriftText(field, *v);
  }
  return line + '\n';
}

// The first `count` columns stand in the enum's own order and the others are marked absent with
// -1. A count of 0 marks them all absent, for FromHeader to fill in by name.
TableColumns::TableColumns(std::size_t count) : fields_(count) {
  for (std::size_t c = 0; c < column::kKnown; ++c) at_[c] = c < count ? static_cast<int>(c) : -1;
}

std::optional<TableColumns> TableColumns::FromHeader(const std::string& header, std::string* why, bool byValue) {
  // An exact match of the whole header needs no search by name, and its rows are then held to the
  // exact texts. The header of the rule before the verdict has no such shortcut: it goes by name
  // and is read by value.
  if (!byValue && header == kHeader) return TableColumns(column::kCount);
  if (!byValue && header == kHeaderBefore) return TableColumns(column::kCountBefore);
  std::vector<std::string> names;
  if (std::string bad; !formats::CsvFields(header, names, &bad)) {
    if (why) *why = "its header does not read: " + bad;
    return std::nullopt;
  }
  const std::vector<int> at = formats::ColumnsByName(names, {kColumns.begin(), kColumns.end()});
  TableColumns t(0);
  t.fields_ = names.size();
  t.byValue_ = true;
  for (std::size_t c = 0; c < column::kKnown; ++c) {
    t.at_[c] = at[c];
    // Columns past the first sixteen may be missing; their place stays negative and Has answers
    // false for them.
    if (at[c] < 0 && c < column::kCountBefore) {
      if (why) *why = std::string("it has no column \"") + kColumns[c] + "\"";
      return std::nullopt;
    }
  }
  return t;
}

// The checks run in a fixed order and stop at the first that fails, so the column returned is the
// first at fault in that order. By then the run may be partly filled in, so use it only when
// nothing is returned.
std::optional<std::size_t> ParsePlannedRun(const std::function<const std::string&(std::size_t column)>& field, bool byValue,
                                           PlannedRun& s, std::string* rule) {
  using formats::ParseCount;
  s.free = field(column::kFree);
  s.flux = field(column::kFlux);
  s.diameter = field(column::kDiameter);
  s.step = field(column::kStep);
  s.total = field(column::kTotal);
  int32_t free = 0, flux = 0, total = 0;
  if (!ParseCount(field(column::kRun), s.run, byValue) || s.run < 1) return column::kRun;
  if (!ParseCount(s.free, free, byValue)) return column::kFree;
  if (!ParseCount(s.flux, flux, byValue)) return column::kFlux;
  // The sum is taken in 64 bits: 2,000,000,000 free and as many flux make 4,000,000,000, which
  // would overflow 32 bits.
  if (!ParseCount(s.total, total, byValue) || total != int64_t{free} + flux) return column::kTotal;
  // A count another program wrote as "345.0" becomes "345" here. The diameter and step keep their
  // texts.
  if (byValue) {  // the texts as this program writes them, so that runs compare
    s.free = std::to_string(free);
    s.flux = std::to_string(flux);
    s.total = std::to_string(total);
  }
  const std::optional<double> diameter = ParseDecimal(s.diameter, "."), step = ParseDecimal(s.step, ".");
  // Written as a negation so that a value that is not a number would be refused too.
  if (!diameter || !(*diameter > 0)) return column::kDiameter;
  if (!step || !(*step > 0)) return column::kStep;
  // Texts a run shows: those its boxes would not correct.
  const ParameterTexts shown{s.free, s.flux, s.diameter, s.step, ""};
  // Validation gets a copy to work on, because the texts as read are needed afterwards to compare
  // with the parameters used.
  ParameterTexts corrected = shown;
  const Parameters used = ValidateParameterTexts(corrected, ".");
  const std::vector<Correction> corrections = DescribeCorrections(shown, used, ".");
  if (!corrections.empty()) {
    if (rule) *rule = corrections.front().rule;
    // Indexed by the correction's box, so the order here must follow the numbering of the boxes.
    constexpr std::size_t kOfBox[] = {column::kFree, column::kFlux, column::kDiameter, column::kStep};
    return kOfBox[static_cast<std::size_t>(corrections.front().box)];
  }
  int64_t distribution = 0;
  if (!ParseCount(field(column::kDistribution), distribution, byValue)) return column::kDistribution;
  const std::optional<Distribution> d = DistributionNumbered(distribution);
  if (!d) return column::kDistribution;
  s.distribution = *d;
  if (!ParseCount(field(column::kSeed), s.seed, byValue)) return column::kSeed;
  if (!ParseCount(field(column::kCycles), s.cycles, byValue)) return column::kCycles;
  // A warm-up equal to the cycles passes; it leaves a measured window of 0 cycles.
  if (!ParseCount(field(column::kWarmup), s.warmup, byValue) || s.warmup > s.cycles) return column::kWarmup;
  return std::nullopt;
}

namespace {

using formats::ParseCount;

// An empty text is nothing (also NA, read by value); otherwise a finite number, the whole text.
bool Number(const std::string& text, std::optional<double>& out, bool atLeastZero, bool byValue) {
  // True here means that the text is acceptable, not that a number was found: `out` is left as it
  // came.
  if (formats::IsEmptyValue(text, byValue)) return true;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || (atLeastZero && v < 0)) return false;
  out = v;
  return true;
}

}  // namespace

// Columns that can be worked out from others are checked against them and not simply believed: the
// measured cycles, and both rates. The columns of the first sixteen are read without asking Has,
// as FromHeader has made sure of them; the later ones need Has first.
std::optional<Row> ParseRow(const std::string& line, const TableColumns& columns, std::string* why) {
  auto fail = [why](std::string text) -> std::optional<Row> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  std::vector<std::string> f;
  if (std::string bad; !formats::CsvRow(line, columns.Fields(), f, &bad)) return fail(bad);
  const bool byValue = columns.ByValue();
  // At turns an absent column's -1 into a huge index, so a column that may be missing must be
  // tested with Has before it is asked for here.
  auto field = [&](std::size_t c) -> const std::string& { return f[columns.At(c)]; };
  auto bad = [&](std::size_t c) { return fail(std::string("column \"") + kColumns[c] + "\" holds \"" + field(c) + "\""); };
  Row row;
  PlannedRun& s = row.job;
  std::string rule;
  if (const std::optional<std::size_t> wrong = ParsePlannedRun(field, byValue, s, &rule)) {
    return fail(std::string("column \"") + kColumns[*wrong] + "\" holds \"" + field(*wrong) + "\"" +
                (rule.empty() ? std::string() : " (no run shows it: " + rule + ")"));
  }
  int64_t measuredCycles = 0, measuredStrikes = 0;
  if (!ParseCount(field(column::kCollisions), row.collisions, byValue)) return bad(column::kCollisions);
  if (!FiniteAtLeastZero(field(column::kSeconds), row.seconds)) return bad(column::kSeconds);
  // With 1,000 cycles and a warm-up of 200 this column must hold 800.
  if (!ParseCount(field(column::kMeasuredCycles), measuredCycles, byValue) || measuredCycles != s.cycles - s.warmup) {
    return bad(column::kMeasuredCycles);
  }
  // The bound keeps the subtraction below from going under 0.
  if (!ParseCount(field(column::kMeasuredStrikes), measuredStrikes, byValue) || measuredStrikes > row.collisions) {
    return bad(column::kMeasuredStrikes);
  }
  row.collisionsAfterWarmup = row.collisions - measuredStrikes;
  // The rates are those of the counts, which the row keeps: written as this program writes them, or
  // (read by value) agreeing with them to the digits another program wrote.
  const Measures m = MeasuresOf(row);
  // A rate that is undefined for these counts must have an empty field, and a defined one must not
  // be empty.
  auto same = [&](std::size_t c, const std::optional<double>& v) {
    if (!byValue) return field(c) == Optional(v);
    return v ? formats::AgreesWith(field(c), *v) : formats::IsEmptyValue(field(c), true);
  };
  if (!same(column::kPer1000Cycles, m.strikesPer1000Cycles)) return bad(column::kPer1000Cycles);
  if (!same(column::kPerFluxPerCycle, m.strikesPerFluxPerCycle)) return bad(column::kPerFluxPerCycle);
  Drift d;
  bool any = false;
  // The rule before the verdict kept batch-means errors of its blocks, which are not the verdict's:
  // those are left out.
  const bool beforeVerdict = columns.Has(column::kSettled) && !columns.Has(column::Drift(drift_field::kVerdict));
  for (std::size_t k = 0; k < drift_field::kCount; ++k) {
    const std::size_t c = column::Drift(k);
    // Has stands first because field must not be called for an absent column. An empty field is
    // skipped before `any` is set, so it does not count as drift.
    if (!columns.Has(c) || formats::IsEmptyValue(field(c), byValue)) continue;
    if (beforeVerdict && (k == drift_field::kPer1000Se || k == drift_field::kPerFluxSe)) continue;
    const std::string& text = field(c);
    std::optional<double> number;
    int64_t whole = 0;
    // This switch reads the text by its kind into `whole` or `number`; the one after it stores the
    // result in the field's own member. A new drift field needs a case there, or its value is read
    // and dropped.
    switch (kDriftFields[k].kind) {
      case DriftField::Kind::Whole:
        if (!ParseCount(text, whole, byValue)) return bad(c);
        break;
      case DriftField::Kind::Number: {
        // These are changes, which may fall below 0: a rate going from 10 to 7 is a relative
        // change of -0.3. Other numbers here, such as rates and errors, are refused when negative.
        const bool signedValue = k == drift_field::kChange || k == drift_field::kTrend || k == drift_field::kTrendLow ||
                                 k == drift_field::kTrendHigh;
        if (!Number(text, number, !signedValue, byValue)) return bad(c);
        break;
      }
      case DriftField::Kind::Verdict:
        if (const std::optional<Verdict> v = VerdictNamed(text)) {
          // Stored at once, since neither `number` nor `whole` can carry it; the switch below
          // passes over it by its default.
          d.verdict = v;
        } else {
          return bad(c);
        }
        break;
    }
    any = true;
    switch (k) {
      case drift_field::kBlockCycles: d.blockCycles = whole; break;
      case drift_field::kPer1000Se: d.per1000Se = number; break;
      case drift_field::kPerFluxSe: d.perFluxSe = number; break;
      case drift_field::kFirstHalf: d.firstHalf = number; break;
      case drift_field::kSecondHalf: d.secondHalf = number; break;
      case drift_field::kChange: d.change = number; break;
      case drift_field::kBatchCycles: d.batchCycles = whole; break;
      case drift_field::kBatches: d.batches = whole; break;
      case drift_field::kAutocorrelationTime: d.autocorrelationTime = number; break;
      case drift_field::kTrend: d.trend = number; break;
      case drift_field::kTrendLow: d.trendLow = number; break;
      case drift_field::kTrendHigh: d.trendHigh = number; break;
      case drift_field::kPValue:
        if (number && *number > 1) return bad(c);
        d.pValue = number;
        break;
      case drift_field::kRepeatStrikes:
        // Repeat strikes are a part of the window's strikes and can't outnumber them.
        if (whole > measuredStrikes) return bad(c);
        d.repeatStrikes = whole;
        break;
      default: break;
    }
  }
  if (columns.Has(column::kSettled)) {
    const std::string& settled = field(column::kSettled);
    // ParseTruth gives nothing for an empty field as well as for an unreadable one, so the next
    // line tells the two apart.
    d.settled = formats::ParseTruth(settled, byValue);
    if (!d.settled && !formats::IsEmptyValue(settled, byValue)) return bad(column::kSettled);
    any = any || d.settled.has_value();
  }
  // The old rule's slope and tolerance are read as numbers, and then left: the verdict replaced them.
  for (const std::size_t c : {column::kSlope, column::kSlopeLow, column::kSlopeHigh, column::kTolerance}) {
    std::optional<double> ignored;
    if (columns.Has(c) && !Number(field(c), ignored, c == column::kTolerance, byValue)) return bad(c);
  }
  // A row merged from a table before the drift has every drift column empty: no drift.
  if (any) row.drift = d;
  return row;
}

// Rows are added to those `table` already holds, so hand in a fresh one. One line that does not
// read refuses the whole table, and the rows before it are then still in `table`.
bool ReadTable(const QString& path, TableContents& table, QString* error) {
  const QString shown = "\"" + QDir::toNativeSeparators(path) + "\"";
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  formats::LineReader reader;
  if (!reader.Open(path, error)) return false;
  QByteArray line;
  // No first line can mean three things: a read error, an empty file, or a header without its
  // newline. The last goes on to the header check below.
  if (!reader.Next(line)) {
    if (!reader.error().isEmpty()) return fail(reader.error());
    if (!reader.CutShort()) return fail(shown + " is empty: not a sweep table");  // nothing at all
  }
  // Read by value, whoever wrote it; the table is this program's own where every line is as this
  // program writes it.
  std::string why;
  const std::optional<TableColumns> columns = TableColumns::FromHeader(line.toStdString(), &why, true);
  if (!columns) {
    // The header is split again only to give a better message when the user named the blocks table
    // by mistake.
    std::vector<std::string> names;
    formats::CsvFields(line.toStdString(), names);
    if (blocks_table::IsHeader(names)) {
      return fail(shown + " is a blocks table (veltrane-sweep --blocks), not a sweep table: give the table of runs");
    }
    return fail(shown + " is not a sweep table: " + QString::fromStdString(why));
  }
  const bool verdict = columns->Has(column::Drift(drift_field::kVerdict));
  table.beforeDrift = !columns->Has(column::kSettled) && !verdict;
  table.beforeVerdict = columns->Has(column::kSettled) && !verdict;
  bool own = line == kHeader || line == kHeaderBefore;
  // A row of a table before the drift is written with the drift's columns empty.
  const std::string unwritten = line == kHeaderBefore ? std::string(column::kCount - column::kCountBefore, ',') : "";
  // Set after the header and again after each row accepted, so it marks the end of the last row
  // kept.
  table.wholeBytes = reader.WholeBytes();
  while (reader.Next(line)) {
    if (line.isEmpty()) continue;
    const std::string text = line.toStdString();
    std::optional<Row> row = ParseRow(text, *columns, &why);
    if (!row) {
      return fail(shown + QStringLiteral(" line %1 is not a row of a sweep table: %2")
                              .arg(reader.LineNumber())
                              .arg(QString::fromStdString(why)));
    }
    // Reading by value is lenient, so the exact form is tested by writing the row again: cycles of
    // "345.0" read well but come back as "345", and the table is no longer its own. Once false, it
    // stays false. This must come before the row is moved away.
    own = own && FormatRow(*row) == text + unwritten + '\n';
    table.rows.push_back(std::move(*row));
    table.wholeBytes = reader.WholeBytes();
  }
  table.ownFormat = own && reader.Plain();
  // Next also returns false when reading fails, so the end of the loop alone does not prove that
  // the whole file was read.
  return reader.error().isEmpty() || fail(reader.error());
}

// Takes its own copy of the rows, so sorting leaves the caller's order alone. Rows with the same
// run number may come out in either order.
QByteArray TableText(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.job.run < b.job.run; });
  QByteArray text = QByteArray(kHeader) + '\n';
  for (const Row& row : rows) text += QByteArray::fromStdString(FormatRow(row));
  return text;
}


}  // namespace veltrane::sweep
