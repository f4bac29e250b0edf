// Tables read back as other programs write them: a line split as RFC 4180 says, and this program's own
// sweep, blocks and series tables after pandas, R, a spreadsheet or a hand with a quoted comma wrote
// them back, read as the rows this program wrote (their rates recomputed from their counts, and checked
// against them to the digits shown), with what is wrong named by its column and line.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/blocks_table.h"
#include "formats/csv.h"
#include "formats/line_reader.h"
#include "formats/numbers.h"
#include "formats/series.h"
#include "formats/sweep_table.h"

namespace veltrane {
namespace {

using formats::CsvFields;

TEST(Csv, SplitsALineAsRfc4180Says) {
  const struct {
    std::string line;
    std::vector<std::string> fields;
    const char* error;  // part of the refusal; nullptr when the line reads
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}, nullptr},
      {"", {""}, nullptr},
      {"a,,", {"a", "", ""}, nullptr},
      {R"("a,b",c)", {"a,b", "c"}, nullptr},
      {R"("say ""hi""",x)", {"say \"hi\"", "x"}, nullptr},
      {R"("",x,"")", {"", "x", ""}, nullptr},
      {R"("run","free")", {"run", "free"}, nullptr},
      {R"("a "",", b)", {"a \",", " b"}, nullptr},
      {R"("a ""," b")", {}, "field 1 has text after its closing quote"},
      {" a , b ", {" a ", " b "}, nullptr},  // blanks belong to their field
      {R"(a"b,c)", {}, "field 1 holds a quote but is not quoted"},
      {R"("a"b,c)", {}, "field 1 has text after its closing quote"},
      {R"(x,"open)", {}, "field 2 opens a quote that its line does not close"},
      {R"(x,"a""")", {"x", "a\""}, nullptr},
      {R"(x,"a"")", {}, "field 2 opens a quote that its line does not close"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> fields{"left over"};
    std::string why;
    const bool read = CsvFields(c.line, fields, &why);
    if (c.error) {
      EXPECT_FALSE(read) << c.line;
      EXPECT_NE(why.find(c.error), std::string::npos) << c.line << ": " << why;
    } else {
      EXPECT_TRUE(read) << c.line << ": " << why;
      EXPECT_EQ(fields, c.fields) << c.line;
    }
  }
}

// A value written back by another program stands for the counts' value when it agrees to the digits it
// shows (cut or rounded there) or within a few units in the last place; a value of other counts does not.
TEST(Csv, ARateWrittenBackAgreesWithItsCountsToTheDigitsShown) {
  const double rate = 64.0 * 1000.0 / 300.0, perFlux = 64.0 / (500.0 * 300.0);  // 213.33333333333334, 4.2666…e-4
  const struct {
    const char* text;
    double exact;
    bool agrees;
  } cases[] = {
      {"213.33333333333334", rate, true},        // this program's own
      {"213.33333333333331", rate, true},        // one unit in the last place off (pandas' default reader)
      {"213.333333333333", rate, true},          // 15 significant digits (R, Excel)
      {"2.13333333333333e2", rate, true},
      {"0.0004266666666666", perFlux, true},     // cut after 16 decimals (pandas' default reader)
      {"0.000426666666666667", perFlux, true},   // 15 significant digits
      {"213.3333333333", rate, true},            // fewer digits, still the same number to them
      {"213.3333333", rate, true},
      {"213.3", rate, true},                     // as a spreadsheet shows it, to one decimal
      {"213.3334", rate, false},                 // a digit shown that is not the counts'
      {"0", perFlux, false},                     // no digit of it at all
      {"0e5", rate, false},
      {"0", 0.0, true},
      {"213.33333333333", rate + 1e-9, false},   // the rate of other counts
      {"216.66666666666666", rate, false},       // the next row's rate
      {"0.000426666666666", perFlux * 1.001, false},
      {"", rate, false},
      {"NA", rate, false},
      {"213.3x", rate, false},
      {"inf", rate, false},
  };
  for (const auto& c : cases) EXPECT_EQ(formats::AgreesWith(c.text, c.exact), c.agrees) << c.text;
  EXPECT_EQ(formats::UnitsApart(1.0, std::nextafter(1.0, 2.0)), 1u);
  EXPECT_EQ(formats::UnitsApart(-0.0, 0.0), 0u);
  EXPECT_EQ(formats::UnitsApart(std::nextafter(0.0, -1.0), std::nextafter(0.0, 1.0)), 2u);
}

// ---- A sweep table, as this program writes it and as others write it back ----

sweep::Row MakeRow(int64_t run, std::string free, std::string flux, std::string diameter, std::string step, Distribution distribution,
                   int64_t cycles, int64_t warmup, int64_t collisions, int64_t afterWarmup, std::optional<Verdict> verdict) {
  sweep::Row row;
  row.job = {run, free, flux, diameter, step, std::to_string(std::stoi(free) + std::stoi(flux)), distribution, 7, cycles, warmup};
  row.collisions = collisions;
  row.collisionsAfterWarmup = afterWarmup;
  row.seconds = 0.0039896317 * static_cast<double>(run);
  Drift d;
  d.blockCycles = 100;
  d.per1000Se = 48.41946348777984 / static_cast<double>(run);
  d.perFluxSe = 9.683892697555966e-05;
  d.trend = -0.4018354971125826 / static_cast<double>(run * 3);
  d.trendLow = -0.5518354971125826;
  d.trendHigh = 0.75;
  d.pValue = 0.0123456789012345 * static_cast<double>(run);
  d.autocorrelationTime = 1.7320508075688772;
  d.batchCycles = 1996;
  d.batches = run * 10;
  d.repeatStrikes = run;
  d.firstHalf = 133.33333333333334;
  d.secondHalf = 293.3333333333333;
  d.change = verdict ? std::optional<double>(1.1999999999999995 - static_cast<double>(run)) : std::nullopt;
  d.verdict = verdict;
  row.drift = d;
  return row;
}

std::vector<sweep::Row> Rows() {
  return {MakeRow(1, "1000", "500", "0.01", "0.005", Distribution::GradientRandom, 300, 0, 64, 0, Verdict::NoDrift),
          MakeRow(2, "2000", "100", "0.01", "0.005", Distribution::GradientRandom, 300, 100, 73, 20, std::nullopt),
          MakeRow(3, "3000", "300", "0.02", "0.002", Distribution::GradientRandom2, 301, 50, 141, 17, Verdict::Drift)};
}

// A writer of fields: the text another program gives for a field of the table, by its column's name.
using FieldWriter = std::function<std::string(const std::string& column, const std::string& text)>;

// What a reader that keeps 16 decimals of a long number and is a unit off in the last place of others
// gives back, as pandas' default reader does; whole counts through a column of floats ("64.0").
std::string Pandas(const std::string& column, const std::string& text) {
  if (text == "true" || text == "false") return text == "true" ? "True" : "False";
  if (column == "collisions") return text + ".0";
  const std::size_t point = text.find('.');
  if (point == std::string::npos || text.find('e') != std::string::npos) return text;
  if (text.size() - point - 1 > 16) return text.substr(0, point + 17);
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return text.size() >= 18 ? formats::ShortestNumber(std::nextafter(v, 0.0)) : text;
}
// 15 significant digits (R's write.csv, a spreadsheet), booleans in capitals; R writes NA for nothing.
std::string Fifteen(const std::string& text) {
  if (text == "true" || text == "false") return text == "true" ? "TRUE" : "FALSE";
  if (text.find('.') == std::string::npos && text.find('e') == std::string::npos) return text;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return text;  // a word (the verdict)
  char out[40];
  std::snprintf(out, sizeof out, "%.15g", v);
  return out;
}
std::string R(const std::string&, const std::string& text) { return text.empty() ? "NA" : Fifteen(text); }
std::string Spreadsheet(const std::string&, const std::string& text) { return Fifteen(text); }

// The table's text written back: a column before the others (an index, a note), each field through
// `write`, each name quoted or not, each line ended as given, a byte order mark before all.
struct Rewrite {
  const char* name;
  std::string before;  // the first column's name, and its value in each row ("%d": the row, from 0)
  std::string beforeValue;
  FieldWriter write;
  bool quoteNames;
  std::string lineEnd;
  bool byteOrderMark;
};
std::string Rewritten(const std::string& own, const Rewrite& r) {
  std::string out = r.byteOrderMark ? "\xEF\xBB\xBF" : "";
  std::vector<std::string> names;
  std::size_t k = 0;
  for (const std::string& line : formats::Split(own, '\n')) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    EXPECT_TRUE(CsvFields(line, fields));
    std::string written;
    if (names.empty()) {
      names = fields;
      if (!r.before.empty() || !r.beforeValue.empty()) written = r.before + ",";
      for (std::size_t c = 0; c < fields.size(); ++c) {
        written += (c ? "," : "") + (r.quoteNames ? "\"" + fields[c] + "\"" : fields[c]);
      }
    } else {
      if (!r.beforeValue.empty()) {
        std::string value = r.beforeValue;
        if (const std::size_t at = value.find("%d"); at != std::string::npos) value.replace(at, 2, std::to_string(k));
        written = value + ",";
      }
      for (std::size_t c = 0; c < fields.size(); ++c) written += (c ? "," : "") + r.write(names[c], fields[c]);
      ++k;
    }
    out += written + r.lineEnd;
  }
  return out;
}

const Rewrite kRewrites[] = {
    {"pandas with its index", "", "%d", Pandas, false, "\n", false},
    {"R's write.csv", "\"\"", "\"%d\"", R, true, "\n", false},
    {"a spreadsheet (UTF-8 with a byte order mark, CRLF)", "", "", Spreadsheet, false, "\r\n", true},
    {"a note with a comma and quotes", "note", "\"run %d, \"\"as run\"\"\"",
     [](const std::string&, const std::string& text) { return text; }, false, "\n", false},
};

class TablesTest : public ::testing::Test {
 protected:
  QString Write(const char* name, const std::string& text) {
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path;
  }
  QTemporaryDir dir_;
};

void ExpectNear(const std::optional<double>& got, const std::optional<double>& want, const std::string& what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) {
    EXPECT_NEAR(*got, *want, std::fabs(*want) * 1e-14) << what;
  }
}

TEST_F(TablesTest, ASweepTableWrittenBackReadsAsTheRowsThisProgramWrote) {
  const std::vector<sweep::Row> rows = Rows();
  const QByteArray own = sweep::TableText(rows);
  {
    sweep::TableContents table;
    QString error;
    ASSERT_TRUE(sweep::ReadTable(Write("own.csv", own.toStdString()), table, &error)) << error.toStdString();
    EXPECT_TRUE(table.ownFormat) << "this program's own table can be added to";
    EXPECT_EQ(sweep::TableText(table.rows), own);
  }
  for (const Rewrite& r : kRewrites) {
    const std::string text = Rewritten(own.toStdString(), r);
    sweep::TableContents table;
    QString error;
    ASSERT_TRUE(sweep::ReadTable(Write("back.csv", text), table, &error)) << r.name << ": " << error.toStdString() << "\n" << text;
    EXPECT_FALSE(table.ownFormat) << r.name << ": another program's table is not added to";
    ASSERT_EQ(table.rows.size(), rows.size()) << r.name;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const sweep::Row& got = table.rows[k];
      const sweep::Row& want = rows[k];
      const std::string what = std::string(r.name) + ", run " + std::to_string(want.job.run);
      EXPECT_EQ(sweep::Identity(got.job), sweep::Identity(want.job)) << what;
      EXPECT_EQ(got.collisions, want.collisions) << what;
      EXPECT_EQ(got.collisionsAfterWarmup, want.collisionsAfterWarmup) << what;
      const Measures m = sweep::MeasuresOf(got), wanted = sweep::MeasuresOf(want);
      EXPECT_EQ(m.strikesPer1000Cycles, wanted.strikesPer1000Cycles) << what << ": the rates are the counts' own";
      EXPECT_EQ(m.strikesPerFluxPerCycle, wanted.strikesPerFluxPerCycle) << what;
      EXPECT_NEAR(got.seconds, want.seconds, want.seconds * 1e-14) << what;
      ASSERT_TRUE(got.drift) << what;
      EXPECT_EQ(got.drift->verdict, want.drift->verdict) << what;
      EXPECT_EQ(got.drift->batches, want.drift->batches) << what;
      EXPECT_EQ(got.drift->repeatStrikes, want.drift->repeatStrikes) << what;
      EXPECT_EQ(got.drift->blockCycles, want.drift->blockCycles) << what;
      ExpectNear(got.drift->trend, want.drift->trend, what + " trend");
      ExpectNear(got.drift->pValue, want.drift->pValue, what + " p-value");
      ExpectNear(got.drift->change, want.drift->change, what + " change");
      ExpectNear(got.drift->per1000Se, want.drift->per1000Se, what + " se");
    }
  }
}

// What is not a row, in a table another program wrote back: named by its line and its column.
TEST_F(TablesTest, WhatDoesNotReadIsNamedByItsLineAndColumn) {
  const std::string own = sweep::TableText(Rows()).toStdString();
  const std::string pandas = Rewritten(own, kRewrites[0]);
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"the rate of another row", replaced(pandas, "213.3333333333333", "243.3333333333333"),
       "line 2 is not a row of a sweep table: column \"strikes_per_1000_cycles\" holds \"243.3333333333333"},
      {"a diameter no run has", replaced(pandas, ",0.02,", ",0.2,"),
       "line 4 is not a row of a sweep table: column \"diameter\" holds \"0.2\" (no run shows it: diameter: 0.005 to 0.05"},
      {"a verdict that is none", replaced(pandas, ",drift\n", ",drifts\n"), "line 4 is not a row of a sweep table: column \"verdict\" holds \"drifts\""},
      {"a quoted line break", replaced(own, ",2,7,300,", ",\"2\n\",7,300,"),
       "line 2 is not a row of a sweep table: field 7 opens a quote that its line does not close (a line break inside"},
      {"a field without its quote closed", replaced(own, "\n2,2000,", "\n\"2,2000,"), "line 3 is not a row of a sweep table: field 1 opens a quote"},
      {"a blocks table", std::string(blocks_table::kHeader) + "\n", "is a blocks table (veltrane-sweep --blocks), not a sweep table"},
      {"a header that does not read", "run,\"free\"x\n", "is not a sweep table: its header does not read: field 2 has text after its closing quote"},
      {"a byte order mark inside", replaced(own, "\n2,", "\n\xEF\xBB\xBF" "2,"), "line 3 is not a row of a sweep table: column \"run\""},
  };
  for (const auto& c : cases) {
    sweep::TableContents table;
    QString error;
    EXPECT_FALSE(sweep::ReadTable(Write("bad.csv", c.text), table, &error)) << c.what;
    EXPECT_NE(error.toStdString().find(c.error), std::string::npos) << c.what << ": " << error.toStdString();
  }
}

// Bounded reading: what is not a table is refused after a little of it, never read whole.
TEST(LineReader, RefusesWhatNeverEndsALineAfterReadingALittle) {
  sweep::TableContents table;
  QString error;
  EXPECT_FALSE(sweep::ReadTable(QStringLiteral("/dev/zero"), table, &error));
  EXPECT_NE(error.toStdString().find("is longer than 65536 bytes: not a table"), std::string::npos) << error.toStdString();
}

// The byte order mark is taken off the first line only; a CR ends a line only before its LF.
TEST_F(TablesTest, TheLineReaderTakesOffWhatOtherProgramsEndLinesWith) {
  const QString path = Write("lines.csv", "\xEF\xBB\xBFone\r\ntwo\n\xEF\xBB\xBFthree\r\nfour\r\r\nfive");
  formats::LineReader reader;
  ASSERT_TRUE(reader.Open(path, nullptr));
  std::vector<std::string> lines;
  for (QByteArray line; reader.Next(line);) lines.push_back(line.toStdString());
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "\xEF\xBB\xBFthree", "four\r"}));
  EXPECT_TRUE(reader.CutShort()) << "the last line, without its newline, was cut short";
  EXPECT_FALSE(reader.Plain());
  const QString plain = Write("plain.csv", "one\ntwo\n");
  formats::LineReader again;
  ASSERT_TRUE(again.Open(plain, nullptr));
  for (QByteArray line; again.Next(line);) {
  }
  EXPECT_TRUE(again.Plain());
}

// ---- A blocks table and a series, written back ----

TEST(Blocks, ATableWrittenBackReadsAsTheLinesThisProgramWrote) {
  const sweep::PlannedRun run{4, "20000", "500", "0.01", "0.0025", "20500", Distribution::GradientRandom, 3, 80000, 0};
  std::vector<Block> blocks;
  for (int64_t k = 0; k < 3; ++k) {
    Block b;
    b.firstCycle = k * 4000 + 1;
    b.lastCycle = (k + 1) * 4000;
    b.strikes = 807 - 301 * k;
    b.SetRates(500);
    b.fluxHeading = 0.3352657436 / static_cast<double>(k + 1);
    blocks.push_back(b);
  }
  std::string own = std::string(blocks_table::kHeader) + "\n";
  for (std::size_t k = 0; k < blocks.size(); ++k) own += blocks_table::FormatLine(run, static_cast<int64_t>(k) + 1, blocks[k]);
  for (const Rewrite& r : kRewrites) {
    const std::vector<std::string> lines = formats::Split(Rewritten(own, r), '\n');
    auto strip = [&](std::string line) {  // what the line reader takes off
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    };
    std::string why;
    const std::optional<blocks_table::Columns> columns = blocks_table::Columns::FromHeader(strip(lines.front()), &why, true);
    ASSERT_TRUE(columns) << r.name << ": " << why;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      const std::optional<blocks_table::Line> line = blocks_table::ParseLine(strip(lines[k + 1]), *columns, &why);
      ASSERT_TRUE(line) << r.name << ": " << why;
      EXPECT_EQ(blocks_table::FormatLine(line->run, line->block, line->values).substr(0, 60),
                blocks_table::FormatLine(run, static_cast<int64_t>(k) + 1, blocks[k]).substr(0, 60))
          << r.name;
      EXPECT_EQ(line->values.per1000, blocks[k].per1000) << r.name << ": the rates are the strikes' own";
      EXPECT_EQ(line->values.perFlux, blocks[k].perFlux) << r.name;
      ExpectNear(line->values.fluxHeading, blocks[k].fluxHeading, r.name);
    }
  }
  // What no block of a run has: named by its column.
  const std::string line = blocks_table::FormatLine(run, 1, blocks[0]);
  const struct {
    std::string from, to;
    const char* column;
  } wrong[] = {{",201.75,", ",201.76,", "strikes_per_1000_cycles"},
               {",0.0004035,", ",0.0004036,", "strikes_per_flux_per_cycle"},
               {",0.3352657436,", ",3.5,", "flux_heading"},
               {",4000,807,", ",80001,807,", "last_cycle"},
               {"4,20000,500,0.01,0.0025,20500,", "4,20000,700,0.01,0.0025,20700,", "flux"}};
  for (const auto& w : wrong) {
    std::string text = line.substr(0, line.size() - 1) + "\n";
    const std::size_t at = text.find(w.from);
    ASSERT_NE(at, std::string::npos) << w.from << " in " << text;
    text.replace(at, w.from.size(), w.to);
    text.pop_back();
    std::string why;
    EXPECT_FALSE(blocks_table::ParseLine(text, blocks_table::Columns(), &why)) << text;
    EXPECT_NE(why.find(std::string("column \"") + w.column + "\""), std::string::npos) << text << ": " << why;
  }
}

TEST(Series, ASeriesWrittenBackReadsAsTheRowsThisProgramWrote) {
  const struct {
    const char* header;
    const char* line;
    std::optional<SeriesRow> row;
  } cases[] = {
      {kSeriesHeader, "100,5,5,0.25,1.5,2", SeriesRow{100, 5, 5, 0.25, 1.5, 2}},
      {kSeriesHeaderBeforeRepeats, "100,5,5,0.25,1.5", SeriesRow{100, 5, 5, 0.25, 1.5}},
      {kSeriesHeaderBefore, "100,5,5,0.25", SeriesRow{100, 5, 5, 0.25, std::nullopt}},
      {"\"cycle\",\"collisions\",\"strikes\",\"seconds\",\"flux_heading\"", "100,5,5,0.25,NA", SeriesRow{100, 5, 5, 0.25, std::nullopt}},
      {",cycle,collisions,strikes,seconds,flux_heading", "0,100.0,5.0,5.0,0.25,1.5", SeriesRow{100, 5, 5, 0.25, 1.5}},
      {"seconds,cycle,strikes,collisions", "0.25,100,5,5", SeriesRow{100, 5, 5, 0.25, std::nullopt}},
      {kSeriesHeader, "100,5,5,0.25,4,", std::nullopt},       // a heading past pi
      {kSeriesHeader, "100,5,5,-0.25,1,", std::nullopt},
      {kSeriesHeader, "100,5,5,0.25,1,6", std::nullopt},      // more repeat strikes than strikes
      {kSeriesHeader, "100,5,5,0.25,1.5,2,9", std::nullopt},  // a field more than the header
  };
  for (const auto& c : cases) {
    std::string why;
    const std::optional<SeriesColumns> columns = SeriesColumns::FromHeader(c.header, &why);
    ASSERT_TRUE(columns) << c.header << ": " << why;
    const std::optional<SeriesRow> row = ParseSeriesRow(c.line, *columns, &why);
    ASSERT_EQ(row.has_value(), c.row.has_value()) << c.header << " / " << c.line << ": " << why;
    if (!row) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(FormatSeriesRow(*row), FormatSeriesRow(*c.row)) << c.line;
  }
  std::string why;
  EXPECT_FALSE(SeriesColumns::FromHeader("cycle,collisions,strikes", &why));
  EXPECT_EQ(why, "it has no column \"seconds\"");
}

}  // namespace
}  // namespace veltrane
