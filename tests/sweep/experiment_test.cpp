// The measures, the statistics over seeds, the corrections said aloud and how every file was made: what
// makes a sweep's answer one to show a class.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "run_tool.h"

namespace veltrane {
namespace {

using testing::ReadAll;
using testing::RunCommand;
using testing::ToolRun;

// The arguments are appended as they stand. Nothing here quotes them, so a path with a space in it
// would not arrive as one argument.
ToolRun Sweep(const std::string& args) { return RunCommand(std::string(VELTRANE_SWEEP_PATH) + " " + args); }
ToolRun Batch(const std::string& args) { return RunCommand(std::string(VELTRANE_BATCH_PATH) + " " + args); }

// Text that does not parse gives an empty object, so a broken record fails at the comparisons of
// its values and does not stop the test here.
QJsonObject Json(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

// The rows of a CSV file by column name.
struct Table {
  QList<QByteArray> columns;
  QList<QList<QByteArray>> rows;
  // An unknown column has index -1, for which value() returns an empty cell; converted to a
  // number, that is 0. The row is not checked in this way, so tests assert the number of rows
  // before they index where it could differ.
  QByteArray At(int row, const char* column) const { return rows[row].value(columns.indexOf(column)); }
};
Table ReadTable(const QString& path) {
  Table t;
  // Trimming takes off the final line end, which would otherwise give an empty last row. Empty
  // cells at the end of a row survive because commas are not trimmed. Cells are cut at every
  // comma, so quoted cells that contain one are not supported.
  QList<QByteArray> lines = ReadAll(path).trimmed().split('\n');
  t.columns = lines.takeFirst().split(',');
  for (const QByteArray& line : lines) t.rows.push_back(line.split(','));
  return t;
}

// Gives the shortest text that reads back as the same double, whatever the locale, such as "0.5".
// No double needs more than 24 characters in this form, so the buffer suffices. The tests compare
// CSV cells with it as text, which makes the comparison exact.
std::string Shortest(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The measures equal what the series rows give: the strikes after the warm-up's row up to the last
// row, over the cycles between them; in the batch tool's JSON and in the sweep's row alike.
TEST(Measures, AreThoseOfTheSeriesRows) {
  QTemporaryDir dir;
  // The rows cover a run without warm-up, two with one, a warm-up as long as the run, which leaves
  // a window of 0, and a run without flux granules. Each warm-up is a multiple of the 100 given to
  // --every, so that the series has a row at that cycle to count from.
  const struct {
    int warmup, cycles;
    const char* flux;
  } cases[] = {{0, 1000, "500"}, {500, 2000, "500"}, {300, 1000, "100"}, {1000, 1000, "500"}, {200, 1000, "0"}};
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.warmup) + "-" + std::to_string(c.cycles) + "-" + c.flux;
    const std::string common = std::string(" --free 10000 --flux ") + c.flux + " --distribution 2 --cycles " +
                               std::to_string(c.cycles) + " --warmup " + std::to_string(c.warmup);
    const QString series = dir.filePath(QString::fromStdString(name + ".series.csv"));
    const ToolRun batch = Batch("--json --seed 3 --every 100 --series " + series.toStdString() + common);
    ASSERT_EQ(batch.status, 0) << batch.err;
    const Table rows = ReadTable(series);
    int64_t atWarmup = 0, atEnd = 0;
    // The collisions column counts up from the start of the run, so the strikes in the window are
    // a difference of two rows. atEnd is overwritten at each row and ends with the last one.
    for (int k = 0; k < rows.rows.size(); ++k) {
      if (rows.At(k, "cycle").toLongLong() == c.warmup) atWarmup = rows.At(k, "collisions").toLongLong();
      atEnd = rows.At(k, "collisions").toLongLong();
    }
    const int64_t strikes = atEnd - atWarmup, window = c.cycles - c.warmup;
    const int flux = std::atoi(c.flux);
    const QJsonObject json = Json(QByteArray::fromStdString(batch.out));
    EXPECT_EQ(json.value("measured_cycles").toInteger(), window) << name;
    EXPECT_EQ(json.value("measured_strikes").toInteger(), strikes) << name;
    const QJsonValue per1000 = json.value("strikes_per_1000_cycles"), perFlux = json.value("strikes_per_flux_per_cycle");
    if (window > 0) {
      // The doubles are compared exactly, so the order of the operations matters: multiplying by
      // 1000 first and dividing last. Another order could differ in the last bit.
      EXPECT_EQ(per1000.toDouble(), static_cast<double>(strikes) * 1000.0 / static_cast<double>(window)) << name;
    } else {
      // A missing key would be undefined, which isNull() does not accept, so the key has to be in
      // the JSON with an explicit null.
      EXPECT_TRUE(per1000.isNull()) << name << ": no measured cycle, no rate";
    }
    if (window > 0 && flux > 0) {
      // The window is made a double before it is multiplied, so the division is not cut to an
      // integer. For the third case the divisor is 100 * 700 = 70,000.
      EXPECT_EQ(perFlux.toDouble(), static_cast<double>(strikes) / (flux * static_cast<double>(window))) << name;
    } else {
      EXPECT_TRUE(perFlux.isNull()) << name << ": no flux granules or no measured cycle, no rate";
    }

    const QString table = dir.filePath(QString::fromStdString(name + ".csv"));
    // The same settings and the same seed go through the other tool, so its single row has to
    // agree with the series written by the first one.
    ASSERT_EQ(Sweep("--seeds 3 --out " + table.toStdString() + common).status, 0);
    const Table sweep = ReadTable(table);
    EXPECT_EQ(sweep.At(0, "warmup").toLongLong(), c.warmup) << name;
    EXPECT_EQ(sweep.At(0, "measured_cycles").toLongLong(), window) << name;
    EXPECT_EQ(sweep.At(0, "measured_strikes").toLongLong(), strikes) << name;
    EXPECT_EQ(sweep.At(0, "collisions").toLongLong(), atEnd) << name << ": the whole run's collisions";
    // Where the JSON has null the CSV has an empty cell, never a 0 that could be taken for a
    // measured rate.
    EXPECT_EQ(sweep.At(0, "strikes_per_1000_cycles").toStdString(),
              window > 0 ? Shortest(static_cast<double>(strikes) * 1000.0 / static_cast<double>(window)) : "")
        << name;
    EXPECT_EQ(sweep.At(0, "strikes_per_flux_per_cycle").toStdString(),
              window > 0 && flux > 0 ? Shortest(static_cast<double>(strikes) / (flux * static_cast<double>(window))) : "")
        << name;
  }
}

// A table whose rows are known (written by hand: the sweep finds every run done and only summarizes):
// n, mean, sd, se and the Student-t interval of each measure, and the paired test of the halves over
// the seeds (values from SciPy's ttest_rel and t.interval).
TEST(Summary, GivesTheStatisticsOfAKnownTable) {
  QTemporaryDir dir;
  const QString table = dir.filePath("t.csv"), summary = dir.filePath("s.csv");
  // The header names 31 columns, and each row built below fills them in this order. A column added
  // here needs a cell at the same place there.
  QByteArray text = "run,free,flux,diameter,step,total,distribution,seed,cycles,collisions,strikes_per_1000_cycles,seconds,"
                    "warmup,measured_cycles,measured_strikes,strikes_per_flux_per_cycle,block_cycles,"
                    "strikes_per_1000_cycles_se,strikes_per_flux_per_cycle_se,first_half_rate,second_half_rate,"
                    "relative_change,batch_cycles,batches,autocorrelation_time,trend_change,trend_change_ci95_low,"
                    "trend_change_ci95_high,drift_p_value,repeat_strikes,verdict\n";
  // The mean is 56 / 4 = 14. The deviations are -4, -2, 0 and 6, whose squares add up to 56, so
  // the variance over n - 1 is 56 / 3.
  const int strikes[] = {10, 12, 14, 20};
  // The halves: every seed fell, by 2, 1, 4 and 5 strikes per 1,000 cycles.
  const char* halves[] = {"10,8", "12,11", "14,10", "20,15"};
  for (int k = 0; k < 4; ++k) {
    // 1,000 cycles after a warm-up of 1,000 that counted 5 collisions.
    const double per1000 = strikes[k] * 1000.0 / 1000.0, perFlux = strikes[k] / (500.0 * 1000.0);
    text += QByteArray::fromStdString(std::to_string(k + 1) + ",1000,500,0.01,0.005,1500,2," + std::to_string(k + 1) +
                                      ",2000," + std::to_string(strikes[k] + 5) + "," + Shortest(per1000) + ",0.5,1000,1000," +
                                      std::to_string(strikes[k]) + "," + Shortest(perFlux) + ",100,,," + halves[k] +
                                      ",,1996,0,,,,,,0,too short to tell\n");
  }
  testing::Write(table, text);
  // The options have to describe exactly the runs written by hand: the same free granules,
  // distribution, seeds, cycles and warm-up. A run that the table did not cover would be carried
  // out and change the table.
  const ToolRun r = Sweep("--free 1000 --distribution 2 --seeds 1..4 --cycles 2000 --warmup 1000 --out " +
                          table.toStdString() + " --summary " + summary.toStdString());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(table), text) << "nothing was run again";
  const Table s = ReadTable(summary);
  // The four runs differ only in their seed, so they fall into one combination and one row of the
  // summary.
  ASSERT_EQ(s.rows.size(), 1);
  // The standard error is sd / sqrt(4). The factor is the two-sided 95% point of Student's t with
  // 3 degrees of freedom; it makes the half width about 6.87 and the interval about 7.13 to 20.87.
  const double sd = std::sqrt(56.0 / 3), se = sd / 2, half = 3.182446305284263 * se;
  const struct {
    const char* measure;
    double scale;  // of the measured strikes
  } measures[] = {{"measured_strikes", 1}, {"strikes_per_1000_cycles", 1}, {"strikes_per_flux_per_cycle", 1 / 500000.0}};
  // Each measure is the strikes times a constant, so one set of expected values serves all three.
  // The tolerances are scaled along, as a fixed one would be too loose for rates of about 0.00003.
  for (const auto& m : measures) {
    const std::string p = m.measure;
    EXPECT_EQ(s.At(0, (p + "_n").c_str()), "4") << p;
    EXPECT_NEAR(s.At(0, (p + "_mean").c_str()).toDouble(), 14 * m.scale, 1e-12 * m.scale) << p;
    EXPECT_NEAR(s.At(0, (p + "_sd").c_str()).toDouble(), sd * m.scale, 1e-9 * m.scale) << p;
    EXPECT_NEAR(s.At(0, (p + "_se").c_str()).toDouble(), se * m.scale, 1e-9 * m.scale) << p;
    EXPECT_NEAR(s.At(0, (p + "_ci95_low").c_str()).toDouble(), (14 - half) * m.scale, 1e-9 * m.scale) << p;
    EXPECT_NEAR(s.At(0, (p + "_ci95_high").c_str()).toDouble(), (14 + half) * m.scale, 1e-9 * m.scale) << p;
  }
  EXPECT_EQ(s.At(0, "free"), "1000");
  EXPECT_EQ(s.At(0, "warmup"), "1000");
  // The changes are -2, -1, -4 and -5, with a mean of -3. Divided by the mean first half of 14
  // that is -0.214, and the relative limits are the absolute ones divided by 14 as well. The sign
  // test sees four falls out of four: 2 * (1/2)^4 = 0.125.
  const struct {
    const char* column;
    double value;
  } drift[] = {{"rate_change", -3.0},
               {"rate_change_ci95_low", -5.905162715755273},
               {"rate_change_ci95_high", -0.09483728424472782},
               {"relative_rate_change", -0.21428571428571427},
               {"relative_rate_change_ci95_low", -0.4217973368396623},
               {"relative_rate_change_ci95_high", -0.006774091731766273},
               {"drift_p_value", 0.04620509135336324},
               {"sign_p_value", 0.125}};
  for (const auto& d : drift) EXPECT_NEAR(s.At(0, d.column).toDouble(), d.value, 1e-9) << d.column;
  // The verdict follows the paired test over the seeds, whose p-value is below 0.05 and whose
  // interval leaves out 0. The runs' own verdicts are only counted: all four say that they are too
  // short, and still the row says drift.
  EXPECT_EQ(s.At(0, "verdict"), "drift");
  EXPECT_EQ(s.At(0, "runs_fell"), "4");
  EXPECT_EQ(s.At(0, "runs_rose"), "0");
  EXPECT_EQ(s.At(0, "runs_too_short"), "4");
  EXPECT_EQ(s.At(0, "runs_drift"), "0");
  EXPECT_EQ(s.At(0, "runs_unjudged"), "0");
}

// Distributions 1 and 3 draw nothing: each of their combinations runs once, with the first seed, says
// so, and its summary claims no spread; distribution 2 runs once per seed.
TEST(Summary, LayoutsThatDrawNothingRunOnceAndClaimNoSpread) {
  QTemporaryDir dir;
  const QString table = dir.filePath("t.csv"), summary = dir.filePath("s.csv");
  const ToolRun r = Sweep("--free 2000 --distribution 1,2,3 --seeds 7..9 --cycles 300 --out " + table.toStdString() +
                          " --summary " + summary.toStdString());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("distributions 1 and 3 lay out the same whatever the seed: each of their combinations runs "
                       "once, with seed 7"),
            std::string::npos)
      << r.err;
  const Table t = ReadTable(table);
  // One run for distribution 1, three for distribution 2 and one for distribution 3. The assertion
  // also guards the loop below, which indexes five rows.
  ASSERT_EQ(t.rows.size(), 5);
  const char* expected[][2] = {{"1", "7"}, {"2", "7"}, {"2", "8"}, {"2", "9"}, {"3", "7"}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(t.At(k, "distribution"), expected[k][0]) << k;
    EXPECT_EQ(t.At(k, "seed"), expected[k][1]) << k;
  }
  const Table s = ReadTable(summary);
  ASSERT_EQ(s.rows.size(), 3);
  // The summary keeps the order of the distributions, so rows 0 and 2 are the two that draw
  // nothing and row 1 is the one with three seeds.
  for (int k : {0, 2}) {
    EXPECT_EQ(s.At(k, "strikes_per_1000_cycles_n"), "1");
    EXPECT_FALSE(s.At(k, "strikes_per_1000_cycles_mean").isEmpty());
    // A sample deviation divides by n - 1, which is 0 for one run. The cells stay empty, because a
    // 0 would claim that the runs agree perfectly.
    for (const char* empty : {"strikes_per_1000_cycles_sd", "strikes_per_1000_cycles_se", "strikes_per_1000_cycles_ci95_low",
                              "strikes_per_1000_cycles_ci95_high"}) {
      EXPECT_EQ(s.At(k, empty), "") << empty << ": one run claims no spread";
    }
  }
  EXPECT_EQ(s.At(1, "strikes_per_1000_cycles_n"), "3");
  EXPECT_FALSE(s.At(1, "strikes_per_1000_cycles_ci95_low").isEmpty());
}

// Every correction of a typed text is said once, in the window's words; --strict refuses them and runs
// nothing; the JSON keeps the typed texts beside those in use.
TEST(Corrections, AreSaidOnceAndStrictRefusesThem) {
  QTemporaryDir dir;
  const std::string out = dir.filePath("t.csv").toStdString();
  // A command and all that it must say on its error output, line by line and in order. In the
  // third case the step of 0.005 is above 0.005 / 2 = 0.0025 for the first diameter and becomes
  // 0.0005; for the diameters corrected to 0.01 it is just at the limit and stays. The last case
  // needs no correction and must stay silent.
  const struct {
    std::string command;
    std::vector<const char*> lines;
  } cases[] = {
      {std::string(VELTRANE_BATCH_PATH) + " --cycles 1 --diameter 0.5",
       {"veltrane-batch: diameter: 0.005 to 0.05 world units; anything else gives 0.01: 0.5 \u2192 0.01"}},
      {std::string(VELTRANE_BATCH_PATH) + " --cycles 1 --flux 250 --free 999",
       {"veltrane-batch: free granules: at least 1000: 999 \u2192 1000", "veltrane-batch: flux granules come in hundreds: 250 \u2192 200"}},
      {std::string(VELTRANE_SWEEP_PATH) + " --cycles 1 --diameter 0.005,0.5,0.7,0.01 --out " + out,
       {"veltrane-sweep: step: diameter/20 to diameter/2 (0.00025 to 0.0025); anything else gives diameter/10: 0.005 \u2192 0.0005",
        "veltrane-sweep: diameter: 0.005 to 0.05 world units; anything else gives 0.01: 0.5 \u2192 0.01",
        "veltrane-sweep: diameter: 0.005 to 0.05 world units; anything else gives 0.01: 0.7 \u2192 0.01",
        // 0.5, 0.7 and 0.01 are one diameter once corrected: its runs run once.
        "veltrane-sweep: --diameter 0.7 --step 0.005 gives the runs of --diameter 0.5 --step 0.005 once corrected "
        "(diameter 0.01, step 0.005): they run once",
        "veltrane-sweep: --diameter 0.01 --step 0.005 gives the runs of --diameter 0.5 --step 0.005 once corrected "
        "(diameter 0.01, step 0.005): they run once"}},
      {std::string(VELTRANE_SWEEP_PATH) + " --cycles 1 --free 500,999,1000 --distribution 2 --seeds 1..3 --out " + out,
       {"veltrane-sweep: free granules: at least 1000: 500 \u2192 1000", "veltrane-sweep: free granules: at least 1000: 999 \u2192 1000",
        "veltrane-sweep: --free 999 --flux 500 gives the runs of --free 500 --flux 500 once corrected (free 1000, flux 500): they run once",
        "veltrane-sweep: --free 1000 --flux 500 gives the runs of --free 500 --flux 500 once corrected (free 1000, flux 500): they run once"}},
      {std::string(VELTRANE_SWEEP_PATH) + " --cycles 1 --out " + out, {}},
  };
  for (const auto& c : cases) {
    // The sweep commands share one output path. A table left by an earlier case could hold runs
    // already done, so each command starts without one.
    QFile::remove(QString::fromStdString(out));
    const ToolRun run = RunCommand(c.command);
    ASSERT_EQ(run.status, 0) << c.command << ": " << run.err;
    QStringList said = QString::fromStdString(run.err).split('\n', Qt::SkipEmptyParts);
    std::vector<std::string> got;
    for (const QString& line : said) got.push_back(line.toStdString());
    // The expected lines are copied into strings so that the vectors compare by content; vectors
    // of char pointers would compare addresses.
    std::vector<std::string> want(c.lines.begin(), c.lines.end());
    EXPECT_EQ(got, want) << c.command;

    // The run just made has written the table. It has to go first, or the check that --strict ran
    // nothing would find the old file.
    QFile::remove(QString::fromStdString(out));
    const ToolRun strict = RunCommand(c.command + " --strict");
    // Status 2 is expected only where something would be corrected. The command without
    // corrections has to run normally under --strict.
    EXPECT_EQ(strict.status, c.lines.empty() ? 0 : 2) << c.command << ": " << strict.err;
    if (!c.lines.empty()) {
      EXPECT_NE(strict.err.find("--strict"), std::string::npos) << strict.err;
      EXPECT_FALSE(QFile::exists(QString::fromStdString(out))) << "nothing is run";
      EXPECT_EQ(strict.out, "") << "no summary: nothing was run";
    }
  }
  // The record keeps both sides: "250" as typed and "200" in use. Two corrections are listed, for
  // flux and diameter; the default step suits the corrected diameter and adds none.
  const QJsonObject json = Json(QByteArray::fromStdString(Batch("--json --cycles 1 --flux 250 --diameter 0.5").out));
  EXPECT_EQ(json.value("typed").toObject().value("flux").toString(), "250");
  EXPECT_EQ(json.value("flux").toString(), "200");
  EXPECT_EQ(json.value("typed").toObject().value("diameter").toString(), "0.5");
  EXPECT_EQ(json.value("corrections").toArray().size(), 2);
}

// How it was made: the program, its version, the command line as given, the date (UTC) and what the
// tool adds, in every file: beside each CSV and BMP, inside each PNG and the JSON.
TEST(Provenance, EveryFileSaysHowItWasMade) {
  QTemporaryDir dir;
  // Both ends are anchored, so the date has whole seconds and a literal Z, with no fraction and no
  // offset.
  const QRegularExpression isoUtc("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$");
  // The checks common to both tools. They look for "--warmup 100" in the recorded command line, so
  // each command in this test has to be given that option.
  auto check = [&](const QJsonObject& p, const char* program, const std::string& what) {
    EXPECT_EQ(p.value("program").toString(), program) << what;
    EXPECT_EQ(p.value("version").toString(), VELTRANE_VERSION_TEXT) << what;
    EXPECT_TRUE(isoUtc.match(p.value("date").toString()).hasMatch()) << what << ": " << p.value("date").toString().toStdString();
    EXPECT_TRUE(p.value("command").toString().contains("--warmup 100")) << what;
    // One schema, with its version; the warm-up in one place in every record: at its top.
    EXPECT_EQ(p.value("schema").toInt(), 2) << what;
    // A missing key, or one that is no number, reads as -1 and so can be told from a recorded
    // warm-up of 0.
    EXPECT_EQ(p.value("warmup").toInt(-1), 100) << what;
  };
  // A CSV or BMP has its record in a second file, named by adding .json to the full name, as in
  // t.csv.json. If the record is missing the result is an empty object, which fails the checks.
  auto beside = [&](const QString& file) { return Json(ReadAll(file + ".json")).value("provenance").toObject(); };

  const QString table = dir.filePath("t.csv"), summary = dir.filePath("s.csv"), series = dir.filePath("series");
  const ToolRun sweep = Sweep("--free 1000,2000 --distribution 2 --seeds 1..2 --cycles 300 --warmup 100 --out " +
                              table.toStdString() + " --summary " + summary.toStdString() + " --series-dir " +
                              series.toStdString());
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  // Two values for the free granules times two seeds give the four runs that the plan must state.
  // The third run's series stands for the others.
  for (const QString& f : {table, summary, series + "/run-3.csv"}) {
    const QJsonObject p = beside(f);
    check(p, "veltrane-sweep", f.toStdString());
    EXPECT_FALSE(p.value("plan").toObject().contains("warmup")) << f.toStdString() << ": the warm-up stands at the top";
    EXPECT_EQ(p.value("plan").toObject().value("seeds").toString(), "1..2") << f.toStdString();
    EXPECT_EQ(p.value("plan").toObject().value("runs").toInt(), 4) << f.toStdString();
  }

  const QString dump = dir.filePath("d.csv"), bmp = dir.filePath("f.bmp"), png = dir.filePath("f.png"),
                runSeries = dir.filePath("s1.csv");
  const ToolRun batch = Batch("--json --cycles 300 --warmup 100 --seed 5 --dump " + dump.toStdString() + " --series " +
                              runSeries.toStdString() + " --shot " + bmp.toStdString());
  ASSERT_EQ(batch.status, 0) << batch.err;
  check(Json(QByteArray::fromStdString(batch.out)).value("provenance").toObject(), "veltrane-batch", "--json");
  for (const QString& f : {dump, runSeries, bmp}) {
    check(beside(f), "veltrane-batch", f.toStdString());
    // The seed is recorded as text: toString() on a JSON number would give an empty string and
    // fail here.
    EXPECT_EQ(beside(f).value("seed").toString(), "5");
  }
  // The image format follows from the file's ending, so the PNG takes a run of its own. Its record
  // is read back from the image's text entries and must have the same form as the ones kept beside
  // files.
  ASSERT_EQ(Batch("--cycles 300 --warmup 100 --shot " + png.toStdString()).status, 0);
  check(Json(QImage(png).text("provenance").toUtf8()), "veltrane-batch", "the PNG's text chunk");
  EXPECT_FALSE(QFile::exists(png + ".json")) << "a PNG holds it inside";
}

}  // namespace
}  // namespace veltrane
