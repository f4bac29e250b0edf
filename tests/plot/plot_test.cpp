// veltrane-plot from outside: the pictures decoded (size, the lines drawn inside the plot area in the
// series' colours, titles in the SVG), and the refusals.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <vector>
#include <set>
#include <tuple>
#include <string>

#include "charts/chart_style.h"
#include "charts/figure.h"
#include "charts/series_figure.h"
#include "file_bytes.h"

namespace veltrane {
namespace {

using testing::ReadAll;

// The command's exit status (through a shell), and what it wrote to stderr when asked for.
int Status(const std::string& command, std::string* err = nullptr) {
  const QString errFile = QDir::temp().filePath(QStringLiteral("plot-err-%1").arg(::getpid()));
  const int raw = std::system(("(" + command + ") >/dev/null 2>" + errFile.toStdString()).c_str());
  if (err) *err = testing::ReadAll(errFile).toStdString();
  QFile::remove(errFile);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Plot(const std::string& args) { return std::string(VELTRANE_PLOT_PATH) + " " + args; }

// Pixels of about this colour (antialiased lines keep their middle), and how many of them lie inside
// the box (left, top, right, bottom as fractions of the picture).
struct Count {
  int all = 0, inside = 0;
};
Count PixelsOf(const QImage& image, QColor colour, double left, double top, double right, double bottom) {
  Count c;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) + std::abs(p.blue() - colour.blue()) > 30) continue;
      ++c.all;
      if (x > left * image.width() && x < right * image.width() && y > top * image.height() && y < bottom * image.height()) ++c.inside;
    }
  }
  return c;
}

class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    series_ = dir_.filePath("series.csv").toStdString();
    sweep_ = dir_.filePath("sweep.csv").toStdString();
    ASSERT_EQ(Status(std::string(VELTRANE_BATCH_PATH) + " --free 5000 --cycles 3000 --every 100 --series " + series_), 0);
    ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 1000,3000 --flux 100,500 --distribution 2 --seeds 1..3 "
                  "--cycles 300 --out " + sweep_), 0);
  }
  QString Out(const char* name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
  std::string series_, sweep_;
};

TEST_F(PlotTest, ASeriesIsDrawnWithBothLinesInThePlotArea) {
  ASSERT_EQ(Status(Plot(series_ + " -o " + Out("s.png").toStdString())), 0);
  const QImage image(Out("s.png"));
  ASSERT_EQ(image.size(), QSize(1200, 800));
  for (const QColor colour : {kPalette[0], kPalette[1]}) {
    const Count c = PixelsOf(image, colour, 0.05, 0.05, 0.95, 0.92);
    EXPECT_GT(c.all, 300) << colour.name().toStdString();
    EXPECT_GT(c.inside, c.all * 9 / 10) << "beside the legend's marker, the line lies inside the plot area";
  }
  ASSERT_EQ(Status(Plot(series_ + " --size 640x480 -o " + Out("small.png").toStdString())), 0);
  EXPECT_EQ(QImage(Out("small.png")).size(), QSize(640, 480));
}

// The texts of an SVG picture, one for each piece of text drawn (a wrapped text gives one a line): the
// words each text's outlines keep as the title of their group.
QStringList SvgTexts(const QByteArray& svg) {
  QStringList texts;
  static const QRegularExpression text(QStringLiteral("<g><title>([^<]*)</title>"));
  for (auto m = text.globalMatch(QString::fromUtf8(svg)); m.hasNext();) {
    texts << m.next().captured(1).replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                 .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  }
  return texts;
}

TEST_F(PlotTest, ASweepIsDrawnWithTitlesAxesAndALineForEachCombination) {
  ASSERT_EQ(Status(Plot(sweep_ + " --x free -o " + Out("w.svg").toStdString())), 0);
  const QStringList texts = SvgTexts(ReadAll(Out("w.svg")));
  for (const char* text : {"Strikes per 1,000 cycles against free granules", "free granules", "strikes per 1,000 cycles",
                           "flux 100", "flux 500"}) {
    EXPECT_TRUE(texts.contains(text)) << text << " in " << texts.join(" | ").toStdString();
  }
  ASSERT_EQ(Status(Plot(sweep_ + " --x flux -o " + Out("w.png").toStdString())), 0);
  const QImage image(Out("w.png"));
  EXPECT_GT(PixelsOf(image, kPalette[0], 0.05, 0.05, 0.95, 0.92).inside, 100);
  EXPECT_GT(PixelsOf(image, kPalette[1], 0.05, 0.05, 0.95, 0.92).inside, 100);
}

// The legend names only what tells the lines apart, each entry whole; what all lines share stands in the
// subtitle; no text anywhere is cut short, however long.
TEST_F(PlotTest, TheLegendNamesWhatDiffersTheSubtitleWhatIsSharedAndNoTextIsCut) {
  const std::string table = dir_.filePath("two.csv").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 1000,3000 --flux 100,500 --diameter 0.01,0.02 --step 0.0025 "
                   "--distribution 4 --seeds 1..2 --cycles 200 --warmup 50 --out " + table), 0);
  const std::string title = "How often flux granules strike free granules in a random vertical gradient, for two "
                            "diameters and two numbers of flux granules, as the field grows denser";
  for (const char* size : {"1200x800", "640x480"}) {
    const QString out = Out((std::string("legend-") + size + ".svg").c_str());
    ASSERT_EQ(Status(Plot(table + " --size " + size + " --title '" + title + "' -o " + out.toStdString())), 0);
    const QStringList texts = SvgTexts(ReadAll(out));
    for (const char* entry : {"flux 100, diameter 0.01", "flux 100, diameter 0.02", "flux 500, diameter 0.01",
                              "flux 500, diameter 0.02"}) {
      EXPECT_TRUE(texts.contains(entry)) << size << ": the entry \"" << entry << "\" whole in " << texts.join(" | ").toStdString();
    }
    const QString all = texts.join(' ');
    for (const char* shared : {"step 0.0025", "distribution 4 (vertical gradient, random2)",
                               "measured over cycles 51\u2013200 of each run", "95 % confidence interval"}) {
      EXPECT_TRUE(all.contains(shared)) << size << ": the subtitle holds " << shared;
    }
    for (const QString& t : texts) {
      EXPECT_FALSE(t.contains(QChar(0x2026)) || t.endsWith(QStringLiteral("..."))) << size << ": cut: " << t.toStdString();
      EXPECT_FALSE(t.startsWith(QStringLiteral("flux")) && t.contains(QStringLiteral("step"))) << "a legend entry names only what differs";
    }
    EXPECT_TRUE(all.simplified().contains(QString::fromStdString(title))) << size << ": the whole title, wrapped";
  }
}

// Past the palette's seven colours they repeat, and the dash and the marker tell the lines apart: no two of the
// first 40 lines look alike.
TEST(PlotStyles, NoTwoOfTheFirstFortyLinesLookAlike) {
  std::set<std::tuple<QRgb, int, int>> looks;
  for (int k = 0; k < kMostLines; ++k) {
    const LineStyle s = StyleOf(k);
    looks.insert({s.colour.rgb(), static_cast<int>(s.dash), static_cast<int>(s.marker)});
    if (k < static_cast<int>(kPalette.size())) {
      EXPECT_EQ(s.dash, Qt::SolidLine) << "the first seven lines differ in colour alone";
    }
  }
  EXPECT_EQ(looks.size(), static_cast<std::size_t>(kMostLines));
}

TEST_F(PlotTest, PastSevenLinesTheLinesAreDashedToo) {
  const std::string table = dir_.filePath("many.csv").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 1000,2000 --flux 100,200,300,400,500 --diameter 0.01,0.02,0.03 "
                   "--step 0.0025 --distribution 2 --seeds 1 --cycles 50 --out " + table), 0);
  ASSERT_EQ(Status(Plot(table + " -o " + Out("many.svg").toStdString())), 0);
  const QByteArray svg = ReadAll(Out("many.svg"));
  EXPECT_TRUE(svg.contains("stroke-dasharray")) << "15 lines: the eighth on are dashed";
  ASSERT_EQ(Status(Plot(table + " --where flux=100,200 -o " + Out("six.svg").toStdString())), 0);
  EXPECT_FALSE(ReadAll(Out("six.svg")).contains("stroke-dasharray")) << "6 lines: colours are enough";
}

// Against the distribution: points with error bars at the four names, the names whole.
TEST_F(PlotTest, TheDistributionIsAnAxisOfItsFourNames) {
  const std::string table = dir_.filePath("dist.csv").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 2000 --flux 100,500 --distribution 1,2,3,4 --seeds 1..3 "
                   "--cycles 200 --out " + table), 0);
  for (const char* size : {"1200x800", "600x400"}) {
    const QString out = Out((std::string("dist-") + size + ".svg").c_str());
    ASSERT_EQ(Status(Plot(table + " --x distribution --size " + size + " -o " + out.toStdString())), 0);
    const QString all = SvgTexts(ReadAll(out)).join(' ');
    for (const char* name : {"1 (uniform space)", "2 (vertical gradient, random)", "3 (vertical gradient, linear)",
                             "4 (vertical gradient, random2)"}) {
      EXPECT_TRUE(all.simplified().contains(name)) << size << ": " << name << " in " << all.toStdString();
    }
    EXPECT_FALSE(all.contains(QChar(0x2026))) << size;
    EXPECT_TRUE(all.contains("bars: 95 % confidence interval")) << size;
  }
}

// More lines than a reader can tell apart are refused with a way out; the way out works.
TEST_F(PlotTest, MoreLinesThanAReaderCanTellApartAreRefused) {
  const std::string table = dir_.filePath("l45.csv").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 1000 --flux 100,200,300,400,500 --diameter "
                   "0.01,0.015,0.02,0.025,0.03,0.035,0.04,0.045,0.05 --step 0.0025 --distribution 2 --seeds 1 "
                   "--cycles 5 --out " + table), 0);
  std::string err;
  EXPECT_EQ(Status(Plot(table + " --x flux -o " + Out("x.png").toStdString()), &err), 0) << "9 lines: " << err;
  EXPECT_EQ(Status(Plot(table + " --x free -o " + Out("x.png").toStdString()), &err), 2);
  EXPECT_NE(err.find("45 lines are more than anyone can tell apart in one plot (at most 40)"), std::string::npos) << err;
  EXPECT_NE(err.find("--where"), std::string::npos) << err;
  EXPECT_NE(err.find("--facet"), std::string::npos) << err;
  for (const char* size : {"1200x800", "640x480"}) {
    const QString out = Out((std::string("facets-") + size + ".svg").c_str());
    EXPECT_EQ(Status(Plot(table + " --x free --facet flux --size " + size + " -o " + out.toStdString()), &err), 0) << err;
    for (const QString& t : SvgTexts(ReadAll(out))) {
      EXPECT_FALSE(t.contains(QChar(0x2026)) || t.endsWith(QStringLiteral("..."))) << size << ": cut: " << t.toStdString();
    }
  }
}

// Text grows with the picture, or takes the size given.
TEST_F(PlotTest, TextFollowsThePictureSize) {
  // The height of the title's glyphs, from the highest to the lowest, which grows with the font's size.
  auto titleHeight = [&](const std::string& options) {
    const QString out = Out("t.svg");
    EXPECT_EQ(Status(Plot(sweep_ + " " + options + " -o " + out.toStdString())), 0);
    const QSvgRenderer svg(ReadAll(out));
    QStringList ids;
    static const QRegularExpression glyph(QStringLiteral("<use xlink:href=\"#([^\"]+)\""));
    const QString text = QString::fromUtf8(ReadAll(out));
    const qsizetype at = text.indexOf(QLatin1String("<g><title>Strikes per 1,000"));
    for (auto m = glyph.globalMatch(text.mid(at, text.indexOf(QLatin1String("</g>"), at) - at)); m.hasNext();) ids << m.next().captured(1);
    double top = 1e9, bottom = -1e9;
    for (const QString& id : ids) {
      top = std::min(top, svg.boundsOnElement(id).top());
      bottom = std::max(bottom, svg.boundsOnElement(id).bottom());
    }
    EXPECT_GT(ids.size(), 20) << "the title's glyphs";
    return bottom - top;
  };
  const double small = titleHeight("--size 1200x800"), large = titleHeight("--size 2400x1600");
  EXPECT_GT(small, 15) << "the title at 23 pixels: ascenders to descenders";
  EXPECT_NEAR(large / small, 2, 0.05) << "twice the size, twice the text";
  // A base of 30 pixels makes the title 44 (30 x 1.45), against 23 at 1200 x 800 (16 x 1.45).
  EXPECT_NEAR(titleHeight("--size 1200x800 --font-size 30") / small, 44.0 / 23.0, 0.05);
}

// Every picture holds how it was made, and how its input was made.
TEST_F(PlotTest, EveryPictureSaysHowItWasMadeAndFromWhat) {
  auto check = [&](const QByteArray& json, const char* what) {
    const QJsonObject p = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(p.value("program").toString(), "veltrane-plot") << what;
    EXPECT_TRUE(p.value("command").toString().contains("sweep.csv")) << what;
    EXPECT_FALSE(p.value("date").toString().isEmpty()) << what;
    EXPECT_EQ(p.value("source").toObject().value("provenance").toObject().value("program").toString(), "veltrane-sweep") << what;
  };
  ASSERT_EQ(Status(Plot(sweep_ + " -o " + Out("p.png").toStdString())), 0);
  check(QImage(Out("p.png")).text("provenance").toUtf8(), "PNG");
  ASSERT_EQ(Status(Plot(sweep_ + " -o " + Out("p.svg").toStdString())), 0);
  static const QRegularExpression desc(QStringLiteral("<desc>([^<]*)</desc>"));
  QString svgDesc = desc.match(QString::fromUtf8(ReadAll(Out("p.svg")))).captured(1);
  svgDesc.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  check(svgDesc.toUtf8(), "SVG");
  ASSERT_EQ(Status(Plot(sweep_ + " -o " + Out("p.pdf").toStdString())), 0);
  const QByteArray pdf = ReadAll(Out("p.pdf"));
  EXPECT_TRUE(pdf.startsWith("%PDF"));
  static const QRegularExpression xmp(QStringLiteral("<dc:description><rdf:Alt><rdf:li[^>]*>([^<]*)</rdf:li>"));
  QString pdfDesc = xmp.match(QString::fromUtf8(pdf)).captured(1);
  pdfDesc.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  check(pdfDesc.toUtf8(), "PDF");
}

// The subtitle says how many runs stand behind the points as they are: distributions 1 and 3 run once
// whatever the seeds, so a figure of them beside distribution 2 has points of 1 and of 3 runs.
TEST_F(PlotTest, TheSubtitleCountsTheRunsBehindThePointsAsTheyAre) {
  const struct {
    const char* distributions;
    const char* runs;
  } cases[] = {{"2", "each point the mean of 3 runs"}, {"1,2", "each point the mean of 1\u20133 runs"}};
  for (const auto& c : cases) {
    const std::string table = dir_.filePath(QString("n%1.csv").arg(c.distributions).replace(',', '-')).toStdString();
    ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 1000,2000 --distribution " + c.distributions +
                     " --seeds 1..3 --cycles 20 --out " + table), 0);
    const QString out = Out("n.svg");
    ASSERT_EQ(Status(Plot(table + " --x free -o " + out.toStdString())), 0);
    const QString all = SvgTexts(ReadAll(out)).join(' ').simplified();
    EXPECT_TRUE(all.contains(QString::fromUtf8(c.runs))) << c.distributions << ": " << all.toStdString();
  }
}

// Time first: a blocks table is drawn against the cycle, a line for each combination with its band over
// the seeds, the window and the blocks named; a figure against a parameter names its window and says
// when its runs' rate did not settle in it, with the change.
TEST_F(PlotTest, FiguresNameTheirWindowAndWhetherTheRateDrifted) {
  const std::string table = dir_.filePath("fall.csv").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 5000,20000 --step 0.0025 --distribution 2 --seeds 1..3 "
                   "--cycles 40000 --warmup 6000 --blocks 3400 --out " + table), 0);
  const std::string blocks = dir_.filePath("fall.blocks.csv").toStdString();
  ASSERT_EQ(Status(Plot(blocks + " -o " + Out("t.svg").toStdString())), 0);
  QString all = SvgTexts(ReadAll(Out("t.svg"))).join(' ').simplified();
  for (const char* text : {"Strikes per 1,000 cycles over the run", "free 5000", "free 20000",
                           "measured over cycles 6,001–40,000 of each run, in blocks of 3,400 cycles",
                           "each point a block's mean over 3 runs (its seeds); band: 95 % confidence interval"}) {
    EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text << " in " << all.toStdString();
  }
  ASSERT_EQ(Status(Plot(blocks + " --y flux_heading -o " + Out("h.svg").toStdString())), 0);
  EXPECT_TRUE(SvgTexts(ReadAll(Out("h.svg"))).join(' ').contains("mean |heading|"));
  // The rate falls by a quarter to a half over this window: over their three seeds both combinations
  // drift, and the figure says so with the change and its interval.
  ASSERT_EQ(Status(Plot(table + " --x free -o " + Out("f.svg").toStdString())), 0);
  all = SvgTexts(ReadAll(Out("f.svg"))).join(' ').simplified();
  EXPECT_TRUE(all.contains(QString::fromUtf8("measured over cycles 6,001–40,000 of each run"))) << all.toStdString();
  static const QRegularExpression drift(QStringLiteral(
      "drift in 2 of 2 combinations, the rate \u2212(\\d+) % on average from the first half to the second \\(95 % interval "
      "\u2212\\d+ % to \u2212\\d+ %\\)"));
  const QRegularExpressionMatch fell = drift.match(all);
  ASSERT_TRUE(fell.hasMatch()) << all.toStdString();
  EXPECT_GE(fell.captured(1).toInt(), 25);
  EXPECT_FALSE(all.contains(QStringLiteral("SETTLED"), Qt::CaseInsensitive)) << all.toStdString();
  // One run per combination, each too short to tell on its own: said so.
  const std::string lone = dir_.filePath("lone.csv").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 1000,3000 --distribution 1 --cycles 300 --out " + lone), 0);
  ASSERT_EQ(Status(Plot(lone + " --x free -o " + Out("l.svg").toStdString())), 0);
  all = SvgTexts(ReadAll(Out("l.svg"))).join(' ').simplified();
  EXPECT_TRUE(all.contains(QStringLiteral("drift in 0 of 2 combinations (2 too short to tell)"))) << all.toStdString();
  // A table without halves cannot tell.
  ASSERT_EQ(Status(Plot(sweep_ + " --x free -o " + Out("s.svg").toStdString())), 0);
  all = SvgTexts(ReadAll(Out("s.svg"))).join(' ').simplified();
  EXPECT_TRUE(all.contains(QString::fromUtf8("measured over cycles 1–300 of each run"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("combinations"))) << all.toStdString();
  // The blocks on log axes, and their repeat strikes.
  ASSERT_EQ(Status(Plot(blocks + " --log-x --log-y -o " + Out("ll.svg").toStdString())), 0);
  ASSERT_EQ(Status(Plot(blocks + " --log-x --y repeat_strikes -o " + Out("r.svg").toStdString())), 0);
  EXPECT_TRUE(SvgTexts(ReadAll(Out("r.svg"))).join(' ').contains("Repeat strikes in the block over the run"));
  // Against the cycle only a blocks table; a blocks table only against the cycle.
  std::string err;
  EXPECT_EQ(Status(Plot(sweep_ + " --x cycle -o " + Out("x.png").toStdString()), &err), 2);
  EXPECT_NE(err.find("--x cycle draws a blocks table"), std::string::npos) << err;
  EXPECT_EQ(Status(Plot(blocks + " --x free -o " + Out("x.png").toStdString()), &err), 2);
  EXPECT_EQ(Status(Plot(blocks + " --y collisions -o " + Out("x.png").toStdString()), &err), 2);
  EXPECT_NE(err.find("--y takes strikes, strikes_per_1000_cycles"), std::string::npos) << err;
  EXPECT_NE(err.find("repeat_strikes for a blocks table"), std::string::npos) << err;
}

// The picture's record names the table it was drawn from by its SHA-256, and the build that drew it.
TEST_F(PlotTest, ThePicturesRecordHoldsTheTablesHashAndTheBuild) {
  ASSERT_EQ(Status(Plot(sweep_ + " -o " + Out("p.png").toStdString())), 0);
  const QJsonObject p = QJsonDocument::fromJson(QImage(Out("p.png")).text("provenance").toUtf8()).object();
  const QString hash = QCryptographicHash::hash(ReadAll(QString::fromStdString(sweep_)), QCryptographicHash::Sha256).toHex();
  EXPECT_EQ(p.value("source").toObject().value("sha256").toString(), hash);
  static const QRegularExpression build(QStringLiteral("^(git [0-9a-f]{40}(\\+changes)?|source sha256:[0-9a-f]{64})$"));
  EXPECT_TRUE(build.match(p.value("build").toString()).hasMatch()) << p.value("build").toString().toStdString();
}

// A table that another program wrote back (pandas: columns in another order, an index column, counts
// as 345.0, True/False) is read by value; a count that is not whole is named with its column and line.
TEST_F(PlotTest, ATableWrittenBackByAnotherProgramIsReadByValue) {
  const QList<QByteArray> lines = ReadAll(QString::fromStdString(sweep_)).trimmed().split('\n');
  const QList<QByteArray> header = lines.front().split(',');
  QByteArray reordered = "," + QList<QByteArray>(header.rbegin(), header.rend()).join(',') + '\n';
  for (qsizetype k = 1; k < lines.size(); ++k) {
    QList<QByteArray> f = lines[k].split(',');
    f[14] += ".0";  // measured_strikes, as a float column writes it
    f[0] += ".0";   // run
    f.back() = f.back() == "true" ? "True" : f.back() == "false" ? "False" : f.back();
    reordered += QByteArray::number(k - 1) + "," + QList<QByteArray>(f.rbegin(), f.rend()).join(',') + '\n';
  }
  const QString pandas = dir_.filePath("pandas.csv");
  testing::Write(pandas, reordered);
  ASSERT_EQ(Status(Plot(pandas.toStdString() + " --x free -o " + Out("a.svg").toStdString())), 0);
  ASSERT_EQ(Status(Plot(sweep_ + " --x free -o " + Out("b.svg").toStdString())), 0);
  static const QRegularExpression text(QStringLiteral("<text[^>]*>[^<]*</text>|<path[^>]*d=\"[^\"]*\""));
  QStringList a, b;
  for (auto m = text.globalMatch(QString::fromUtf8(ReadAll(Out("a.svg")))); m.hasNext();) a << m.next().captured(0);
  for (auto m = text.globalMatch(QString::fromUtf8(ReadAll(Out("b.svg")))); m.hasNext();) b << m.next().captured(0);
  EXPECT_EQ(a, b) << "the same figure from the same values";
  QByteArray broken = reordered;
  broken.replace(broken.indexOf(".0,"), 3, ".5,");  // the first count made 345.5
  testing::Write(pandas, broken);
  std::string err;
  EXPECT_EQ(Status(Plot(pandas.toStdString() + " --x free -o " + Out("c.svg").toStdString()), &err), 2);
  EXPECT_NE(err.find("line 2 is not a row of a sweep table: column \"measured_strikes\" holds"), std::string::npos) << err;
  // A whole number past what its column holds, written as a float: refused, never wrapped.
  QList<QByteArray> huge = lines[1].split(',');
  huge[1] = "3000000000.0";  // free
  testing::Write(pandas, "," + lines.front() + "\n0," + huge.join(',') + "\n");
  EXPECT_EQ(Status(Plot(pandas.toStdString() + " -o " + Out("e.svg").toStdString()), &err), 2);
  EXPECT_NE(err.find("column \"free\" holds \"3000000000.0\""), std::string::npos) << err;
  // A table without one of the columns a row needs is named for it.
  testing::Write(pandas, "run,free\n1,1000\n");
  EXPECT_EQ(Status(Plot(pandas.toStdString() + " -o " + Out("d.svg").toStdString()), &err), 2);
  EXPECT_NE(err.find("it has no column \"flux\""), std::string::npos) << err;
}

// The sweep table with a column's values replaced, row by row (cycling through the values given).
QByteArray WithColumn(const QByteArray& table, const QByteArray& column, const std::vector<QByteArray>& values) {
  const QList<QByteArray> lines = table.trimmed().split('\n');
  const qsizetype at = lines.front().split(',').indexOf(column);
  QByteArray out = lines.front() + '\n';
  for (qsizetype k = 1; k < lines.size(); ++k) {
    QList<QByteArray> f = lines[k].split(',');
    f[at] = values[static_cast<std::size_t>(k - 1) % values.size()];
    out += f.join(',') + '\n';
  }
  return out;
}

// Values as large as a double holds, or as small: the statistics over them never overflow, a value no
// figure can draw is refused with exit 2 naming its column and line, and nothing crashes, with a log
// axis or without.
TEST_F(PlotTest, ValuesAFigureCannotDrawAreRefusedByTheirColumnAndLine) {
  const QByteArray sweep = ReadAll(QString::fromStdString(sweep_));
  const QString table = dir_.filePath("values.csv");
  const struct {
    const char* what;
    std::vector<QByteArray> seconds;
    const char* options;
    int status;
    const char* message;  // part of stderr, or of the figure's texts when drawn
  } cases[] = {
      {"up to 1e300, linear", {"1e300", "5e299", "1e299"}, "", 0, "1E+300"},
      {"up to 1e300, log", {"1e300", "5e299", "1e299"}, "--log-y", 0, "1E+301"},
      // A log axis labels its lowest decade with the decimals it needs, and no more (1, not 1.0).
      {"decades from 1, log", {"2", "2", "2", "200", "200", "200"}, "--log-y", 0, "1"},
      {"decades from 0.1, log", {"0.2", "0.2", "0.2", "20", "20", "20"}, "--log-y", 0, "0.1"},
      {"past 1e300, linear", {"1e300", "2e300", "3e300"}, "", 2, "line 3: column \"seconds\" holds 2e+300, which a figure cannot draw"},
      {"past 1e300, log", {"1e300", "1.7e308", "3e300"}, "--log-y", 2, "line 3: column \"seconds\" holds 1.7e+308"},
      {"below a normal double, log", {"1e-310", "1", "2"}, "--log-y", 2, "line 2: column \"seconds\" holds 1e-310"},
      {"below a normal double, linear", {"1e-310", "1", "2"}, "", 0, "seconds a run took (depends on the machine)"},
      {"300 decades on a log axis", {"1e-300", "1e-300", "1e-300", "2", "3", "4"}, "--log-y", 2,
       "--log-y: the means of seconds span 301 powers of ten"},
      {"too small for an axis", {"1e-13", "2e-13", "3e-13"}, "", 2, "too close to 0 for a chart's axis"},
      {"too small for a log axis", {"1e-13", "2e-13", "3e-13"}, "--log-y", 2, "too small for a chart's axis"},
  };
  for (const auto& c : cases) {
    testing::Write(table, WithColumn(sweep, "seconds", c.seconds));
    std::string err;
    const int status = Status(Plot(table.toStdString() + " --y seconds " + c.options + " -o " + Out("v.svg").toStdString()), &err);
    EXPECT_EQ(status, c.status) << c.what << ": " << err;
    if (c.status != 0) {
      EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    } else {
      EXPECT_TRUE(SvgTexts(ReadAll(Out("v.svg"))).contains(QString::fromLatin1(c.message))) << c.what << ": the axis is labelled: " << SvgTexts(ReadAll(Out("v.svg"))).join("|").toStdString();
    }
    QFile::remove(Out("v.svg"));
  }
}

// A run given twice (the table joined with itself, as pandas' concat would) is one run: each point is the
// mean of the runs there are, and it is said once on stderr; the same run with other counts is refused.
TEST_F(PlotTest, ARunGivenTwiceIsCountedOnceAndSaidOnce) {
  const QList<QByteArray> lines = ReadAll(QString::fromStdString(sweep_)).trimmed().split('\n');
  const QString twice = dir_.filePath("twice.csv");
  testing::Write(twice, lines.join('\n') + '\n' + lines.mid(1).join('\n') + '\n');
  std::string err;
  ASSERT_EQ(Status(Plot(twice.toStdString() + " -o " + Out("t.svg").toStdString()), &err), 0) << err;
  const std::string said = "12 rows repeat runs given before them (the same parameters, seed, cycles and warm-up; the "
                           "first: line 14, as line 2): each run is counted once";
  EXPECT_NE(err.find(said), std::string::npos) << err;
  EXPECT_EQ(err.find(said), err.rfind(said)) << "said once";
  const QString all = SvgTexts(ReadAll(Out("t.svg"))).join(' ').simplified();
  EXPECT_TRUE(all.contains("each point the mean of 3 runs (its seeds)")) << all.toStdString();
  // The run of line 2 again, with one more collision: not the same run's counts.
  QList<QByteArray> other = lines[1].split(',');
  other[9] = QByteArray::number(other[9].toLongLong() + 1);
  testing::Write(twice, lines.join('\n') + '\n' + other.join(',') + '\n');
  EXPECT_EQ(Status(Plot(twice.toStdString() + " -o " + Out("c.svg").toStdString()), &err), 2);
  EXPECT_NE(err.find("line 14 is the run of line 2 (the same parameters, seed, cycles and warm-up) with other counts"),
            std::string::npos)
      << err;
  // The same of a blocks table joined with itself: each block once.
  const std::string table = dir_.filePath("b.csv").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 1000,3000 --distribution 2 --seeds 1..3 --cycles 300 "
                   "--blocks 100 --out " + table), 0);
  const QList<QByteArray> blocks = ReadAll(dir_.filePath("b.blocks.csv")).trimmed().split('\n');
  ASSERT_EQ(blocks.size(), 1 + 6 * 3);
  testing::Write(twice, blocks.join('\n') + '\n' + blocks.mid(1).join('\n') + '\n');
  ASSERT_EQ(Status(Plot(twice.toStdString() + " -o " + Out("b.svg").toStdString()), &err), 0) << err;
  EXPECT_NE(err.find("18 rows repeat blocks given before them"), std::string::npos) << err;
  EXPECT_TRUE(SvgTexts(ReadAll(Out("b.svg"))).join(' ').simplified().contains("each point a block's mean over 3 runs"));
}

// A headless tool says nothing it was not asked for, also where the session has no runtime folder
// (cron, Slurm, ssh without a login).
TEST_F(PlotTest, SaysNothingItWasNotAskedFor) {
  for (const std::string& input : {sweep_, series_}) {
    std::string err;
    ASSERT_EQ(Status("env -u XDG_RUNTIME_DIR " + Plot(input + " -o " + Out("q.png").toStdString()), &err), 0) << err;
    EXPECT_EQ(err, "") << input;
  }
}

// Tables that other programs wrote back: R's write.csv (a quoted header, row names, NA, TRUE and
// FALSE, 15 digits), a spreadsheet's UTF-8 with its byte order mark and CRLF, and a blocks table with
// pandas' index column and its cut decimals: each draws the figure of the table it came from.
TEST_F(PlotTest, TablesOtherProgramsWroteBackDrawAsTheirOwn) {
  // Blocks of 300 cycles: rates per flux granule with more than 16 decimals, which pandas' reader cuts.
  const std::string fall = dir_.filePath("b.csv").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 1000,3000 --distribution 2 --seeds 1..3 --cycles 900 "
                   "--blocks 300 --out " + fall), 0);
  auto fifteen = [](const QByteArray& field) {
    bool number = false;
    const double v = field.toDouble(&number);
    if (!number || !field.contains('.')) return field;
    return QByteArray::number(v, 'g', 15);
  };
  auto rewrite = [&](const QString& from, const QString& to, bool r) {
    const QList<QByteArray> lines = ReadAll(from).trimmed().split('\n');
    QByteArray out = r ? "" : "\xEF\xBB\xBF";
    for (qsizetype k = 0; k < lines.size(); ++k) {
      QList<QByteArray> f = lines[k].split(',');
      for (QByteArray& field : f) {
        if (k == 0 && r) field = '"' + field + '"';
        if (k == 0) continue;
        field = field == "true" ? "TRUE" : field == "false" ? "FALSE" : fifteen(field);
        if (field.isEmpty() && r) field = "NA";
      }
      out += (r ? (k == 0 ? QByteArray("\"\",") : "\"" + QByteArray::number(k) + "\",") : QByteArray()) + f.join(',') +
             (r ? "\n" : "\r\n");
    }
    testing::Write(to, out);
  };
  static const QRegularExpression drawn(QStringLiteral("<text[^>]*>[^<]*</text>|<path[^>]*d=\"[^\"]*\""));
  auto figure = [&](const QString& svg) {
    QStringList parts;
    for (auto m = drawn.globalMatch(QString::fromUtf8(ReadAll(svg))); m.hasNext();) parts << m.next().captured(0);
    return parts;
  };
  const QString table = QString::fromStdString(fall), blocks = dir_.filePath("b.blocks.csv");
  ASSERT_EQ(Status(Plot(fall + " -o " + Out("own.svg").toStdString())), 0);
  ASSERT_EQ(Status(Plot(blocks.toStdString() + " -o " + Out("ownb.svg").toStdString())), 0);
  for (const bool r : {true, false}) {
    const QString back = dir_.filePath(r ? "r.csv" : "excel.csv");
    rewrite(table, back, r);
    std::string err;
    ASSERT_EQ(Status(Plot(back.toStdString() + " -o " + Out("back.svg").toStdString()), &err), 0) << (r ? "R: " : "Excel: ") << err;
    EXPECT_EQ(figure(Out("back.svg")), figure(Out("own.svg"))) << (r ? "R" : "Excel");
  }
  // pandas' to_csv with its index column, after its reader cut the long decimals to 16 places.
  const QList<QByteArray> lines = ReadAll(blocks).trimmed().split('\n');
  QByteArray pandas = "," + lines.front() + '\n';
  int cut = 0;
  for (qsizetype k = 1; k < lines.size(); ++k) {
    QList<QByteArray> f = lines[k].split(',');
    for (QByteArray& field : f) {
      const qsizetype point = field.indexOf('.');
      if (point >= 0 && !field.contains('e') && field.size() - point - 1 > 16) {
        field.truncate(point + 17);
        ++cut;
      }
    }
    pandas += QByteArray::number(k - 1) + ',' + f.join(',') + '\n';
  }
  ASSERT_GT(cut, 0) << "some decimals are cut, as pandas' reader cuts them";
  const QString back = dir_.filePath("pandas.blocks.csv");
  testing::Write(back, pandas);
  std::string err;
  ASSERT_EQ(Status(Plot(back.toStdString() + " -o " + Out("backb.svg").toStdString()), &err), 0) << err;
  EXPECT_EQ(figure(Out("backb.svg")), figure(Out("ownb.svg")));
}

// Titles and records reach the picture's metadata as text, never as markup: every SVG is well-formed
// XML (xmllint reads it) with no element of the title's, and a PDF's XMP packet begins with the byte
// order mark and holds no control character.
TEST_F(PlotTest, TextsInThePicturesMetadataAreEscaped) {
  if (Status("command -v xmllint") != 0) GTEST_SKIP() << "xmllint is not installed (libxml2-utils; scripts/deps.sh installs it)";
  const std::string named = dir_.filePath("R&D.csv").toStdString();
  ASSERT_TRUE(QFile::copy(QString::fromStdString(series_), QString::fromStdString(named)));
  const std::string titles[] = {"</metadata><script>alert(1)</script>", "a <1000 & b", "tab\there", "bell\x07"};
  for (const std::string& title : titles) {
    for (const std::string& input : {series_, named}) {
      const QString svg = Out("t.svg");
      const std::string quoted = "'" + QString::fromStdString(input).replace("'", "'\\''").toStdString() + "'";
      ASSERT_EQ(Status(Plot(quoted + " --title \"$(printf '" + title + "')\" -o " + svg.toStdString())), 0) << title;
      std::string err;
      EXPECT_EQ(Status("xmllint --noout " + svg.toStdString(), &err), 0) << title << " " << input << ": " << err;
      EXPECT_FALSE(ReadAll(svg).contains("<script")) << title;
    }
  }
  const QString pdf = Out("t.pdf");
  ASSERT_EQ(Status(Plot(series_ + " --title \"$(printf 'bell\\007 and <b>')\" -o " + pdf.toStdString())), 0);
  const QByteArray bytes = ReadAll(pdf);
  const qsizetype begin = bytes.indexOf("<?xpacket begin=");
  ASSERT_GE(begin, 0) << "the PDF holds an XMP packet";
  EXPECT_EQ(bytes.mid(begin, 21), QByteArray("<?xpacket begin=\"\xEF\xBB\xBF\""));
  const QByteArray packet = bytes.mid(begin, bytes.indexOf("<?xpacket end", begin) - begin);
  for (const char c : packet) {
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t')
        << "a control character in the XMP packet: " << static_cast<int>(c);
  }
  // The control character shows as the replacement character, as on the picture.
  EXPECT_TRUE(packet.contains("bell\xEF\xBF\xBD and &lt;b&gt;")) << packet.toStdString();
}

// Choices that cannot give a readable figure are refused, saying why.
TEST_F(PlotTest, ChoicesThatCannotBeDrawnAreRefused) {
  const std::string table = dir_.filePath("fd.csv").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 1000,2000 --flux 0,100 --diameter 0.01,0.02 --distribution 2 "
                   "--seeds 1..2 --cycles 3 --out " + table), 0);
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"--x seed", "--x takes free, flux"},
      {"--y speed", "--y takes strikes_per_1000_cycles"},
      {"--group-by flux", "diameter varies too: choose one with --where diameter=V, show it with --facet diameter"},
      {"--where flux=700", "--where flux=700: no row has it (the table has 0 or 100)"},
      {"--where color=red", "--where takes P=V with P one of"},
      {"--where flux", "--where takes P=V[,V]"},
      {"--y measured_strikes --log-y", "--log-y: some means of measured_strikes are 0 or less"},
      {"--band wide", "--band takes ci, sd, minmax or none"},
      {"--x free --facet free", "--facet names what --x shows already"},
      {"--x distribution --log-x", "--log-x: distribution is not an amount"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(Status(Plot(table + " " + c.args + " -o " + Out("x.png").toStdString()), &err), 2) << c.args;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
  }
  EXPECT_FALSE(QFile::exists(Out("x.png")));
}

// A series can add the rate over a moving window, and marks where the warm-up ends.
TEST_F(PlotTest, ASeriesShowsAMovingRateAndTheWarmup) {
  const std::string series = dir_.filePath("warm.csv").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_BATCH_PATH) + " --free 5000 --cycles 3000 --warmup 1000 --every 100 --series " + series), 0);
  ASSERT_EQ(Status(Plot(series + " --window 500 -o " + Out("m.svg").toStdString())), 0);
  const QString all = SvgTexts(ReadAll(Out("m.svg"))).join(' ');
  EXPECT_TRUE(all.contains("strikes per 1,000 cycles over the last 500 cycles")) << all.toStdString();
  EXPECT_TRUE(all.contains("the warm-up ends (cycle 1000)")) << all.toStdString();
  EXPECT_TRUE(all.contains("free 5000")) << "the subtitle says what the run was: " << all.toStdString();
  std::string err;
  EXPECT_EQ(Status(Plot(series + " --window 50 -o " + Out("x.png").toStdString()), &err), 2);
  EXPECT_NE(err.find("--window 50 is shorter than the rows' spacing (100 cycles)"), std::string::npos) << err;
}

// A sweep's series, as --series-dir writes it with a warm-up, is drawn with the warm-up marked: the
// record beside it says where the warm-up ends.
TEST_F(PlotTest, ASweepsSeriesWithAWarmupMarksIt) {
  const std::string series = dir_.filePath("series").toStdString();
  ASSERT_EQ(Status(std::string(VELTRANE_SWEEP_PATH) + " --free 2000 --distribution 2 --seeds 1 --cycles 600 --warmup 200 "
                   "--out " + dir_.filePath("w.csv").toStdString() + " --series-dir " + series), 0);
  ASSERT_EQ(Status(Plot(series + "/run-1.csv -o " + Out("sw.svg").toStdString())), 0);
  const QString all = SvgTexts(ReadAll(Out("sw.svg"))).join(' ');
  EXPECT_TRUE(all.contains("the warm-up ends (cycle 200)")) << all.toStdString();
}

TEST_F(PlotTest, RefusesWhatItCannotDraw) {
  const std::string other = dir_.filePath("other.csv").toStdString();
  ASSERT_EQ(Status("printf 'a,b\\n1,2\\n' > " + other), 0);
  EXPECT_EQ(Status(Plot(other + " -o " + Out("x.png").toStdString())), 2);
  EXPECT_EQ(Status(Plot(sweep_ + " --x seed -o " + Out("x.png").toStdString())), 2);
  EXPECT_EQ(Status(Plot(series_ + " -o " + Out("x.jpg").toStdString())), 2);
  EXPECT_EQ(Status(Plot(series_)), 2);
  EXPECT_EQ(Status(Plot(series_ + " --size 10x10 -o " + Out("x.png").toStdString())), 2);
  EXPECT_EQ(Status(Plot(series_ + " -o /nonexistent-folder/x.png")), 1);
  EXPECT_FALSE(QFile::exists(Out("x.png")));
}

// What is not data is refused, naming the line: numbers that are not finite or not whole, sizes that
// do not fit, and inputs that are no table at all (read only as far as it takes to see that).
TEST_F(PlotTest, RefusesRowsThatAreNotDataAndFilesThatAreNotTables) {
  const QList<QByteArray> sweepLines = testing::ReadAll(QString::fromStdString(sweep_)).split('\n');
  const QByteArray sweepRow = sweepLines[1];
  auto table = [&](const char* name, const QByteArray& header, const QByteArray& row) {
    const QString path = dir_.filePath(name);
    testing::Write(path, header + '\n' + row + '\n');
    return path.toStdString();
  };
  auto withField = [&](int field, const QByteArray& value) {
    QList<QByteArray> f = sweepRow.split(',');
    f[field] = value;
    return f.join(',');
  };
  const QByteArray seriesHeader = "cycle,collisions,strikes,seconds";
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {table("nan.csv", seriesHeader, "100,nan,5,0.1"), "line 2 is not a row of a series"},
      {table("inf.csv", seriesHeader, "100,5,inf,0.1"), "line 2 is not a row of a series"},
      {table("big.csv", seriesHeader, "1e308,5,5,0.1"), "line 2 is not a row of a series"},
      {table("neg.csv", seriesHeader, "100,5,5,-inf"), "line 2 is not a row of a series"},
      {table("snan.csv", sweepLines[0], withField(10, "nan")), "line 2 is not a row of a sweep table"},
      {table("sbig.csv", sweepLines[0], withField(1, "1e308")), "line 2 is not a row of a sweep table"},
      {table("sinf.csv", sweepLines[0], withField(3, "inf")), "line 2 is not a row of a sweep table"},
      {series_ + " --size 4294967496x300", "--size takes WxH"},
      {series_ + " --size 800x-300", "--size takes WxH"},
      {"/dev/zero", "is longer than 65536 bytes: not a table"},
      {VELTRANE_PLOT_PATH, "is neither a series"},
  };
  for (const auto& c : cases) {
    std::string err;
    const int status = Status("timeout 60 " + Plot(c.args + " -o " + Out("x.png").toStdString()), &err);
    EXPECT_EQ(status, 2) << c.args << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
  }
  EXPECT_FALSE(QFile::exists(Out("x.png")));
}

// A picture that cannot be drawn (here: no memory for its pixels) is a failure, and the file it would
// have replaced is left as it was.
TEST_F(PlotTest, APictureThatCannotBeDrawnLeavesTheOldFile) {
  if (VELTRANE_SANITIZED) GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
  const QString keep = Out("keep.png");
  testing::Write(keep, "the old picture");
  std::string err;
  // 10000 x 10000 pixels need 400 MB; the program itself runs in far less than the 300 MB it may use.
  const int status = Status("ulimit -v 300000; " + Plot(series_ + " --size 10000x10000 -o " + keep.toStdString()), &err);
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("no memory for a picture of 10000 x 10000 pixels"), std::string::npos) << err;
  EXPECT_EQ(testing::ReadAll(keep), "the old picture");
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// A series of rows `every` cycles apart from `start`, with these strikes between rows; the count goes
// on from 2147483647 to 0 as the run's does.
std::vector<SeriesRow> Rows(int64_t start, int64_t every, const std::vector<int64_t>& strikes, int64_t firstSpan = 0) {
  std::vector<SeriesRow> rows;
  int64_t count = start, collisions = 0;
  for (std::size_t k = 0; k < strikes.size(); ++k) {
    count = (count + (k == 0 && firstSpan > 0 ? firstSpan : every)) % (int64_t{1} << 31);
    collisions += strikes[k];
    rows.push_back({count, collisions, strikes[k], 0.0, std::nullopt});
  }
  return rows;
}

// Each rate is taken over the cycles its row covers: the first row's from where the series began (the
// window's first tick comes after a part of a second, not after a whole spacing), across the count's
// wrap too; the axis runs from the start to the last row.
TEST(SeriesFigure, EachRateIsTakenOverTheCyclesItsRowCovers) {
  const int64_t nearWrap = 2147483000;
  const struct {
    const char* name;
    std::vector<SeriesRow> rows;
    std::optional<int64_t> start;
    std::vector<double> rates;  // strikes per 1,000 cycles, row by row
    double xMin, xMax;
  } cases[] = {
      {"a first tick after 59 cycles", Rows(0, 100, {105, 100, 80}, 59), 0, {105 * 1000.0 / 59, 1000, 800}, 0, 259},
      {"a count that began elsewhere", Rows(500, 100, {30, 40}), 500, {300, 400}, 500, 700},
      {"across the wrap", Rows(nearWrap, 100, {10, 20, 30, 40, 50, 60, 70, 80}), nearWrap,
       {100, 200, 300, 400, 500, 600, 700, 800}, static_cast<double>(nearWrap), static_cast<double>(nearWrap + 800)},
      {"no record, a count that plainly began at 0", Rows(0, 100, {50, 60}), std::nullopt, {500, 600}, 0, 200},
      {"no record, a count that began far off", Rows(nearWrap, 100, {10, 20}), std::nullopt, {200},
       static_cast<double>(nearWrap + 100), static_cast<double>(nearWrap + 200)},
  };
  for (const auto& c : cases) {
    SeriesFigureOptions options;
    options.start = c.start;
    FigureSpec f;
    ASSERT_EQ(SeriesFigure(c.rows, options, f), "") << c.name;
    const PlotLine& rate = f.panels.at(0).lines.at(0);
    ASSERT_EQ(rate.mean.size(), static_cast<qsizetype>(c.rates.size())) << c.name;
    for (qsizetype k = 0; k < rate.mean.size(); ++k) {
      EXPECT_DOUBLE_EQ(rate.mean[k].y(), c.rates[static_cast<std::size_t>(k)]) << c.name << ", point " << k;
      if (k > 0) {
        EXPECT_GT(rate.mean[k].x(), rate.mean[k - 1].x()) << c.name << ": x only grows";
      }
    }
    EXPECT_DOUBLE_EQ(f.x.min, c.xMin) << c.name;
    EXPECT_DOUBLE_EQ(f.x.max, c.xMax) << c.name;
  }
}

// The moving window says the spans it was taken over; one that holds no span is refused, not drawn
// empty with a legend entry.
TEST(SeriesFigure, TheMovingWindowNamesTheCyclesItSpans) {
  const std::vector<SeriesRow> rows = Rows(0, 100, std::vector<int64_t>(10, 5));
  const struct {
    int64_t window;
    const char* entry;  // the legend's words; empty: refused with `error`
    const char* error;
  } cases[] = {
      {200, "strikes per 1,000 cycles over the last 200 cycles", ""},
      {150, "strikes per 1,000 cycles over the last 200 cycles (--window 150, taken between rows)", ""},
      {850, "strikes per 1,000 cycles over the last 900 cycles (--window 850, taken between rows)", ""},
      {5000, "", "--window 5000 is longer than the series (900 cycles between its first and last rows)"},
  };
  for (const auto& c : cases) {
    SeriesFigureOptions options;
    options.start = 0;
    options.window = c.window;
    FigureSpec f;
    const std::string error = SeriesFigure(rows, options, f);
    EXPECT_EQ(error, c.error) << c.window;
    if (*c.entry) {
      EXPECT_TRUE(f.legend.contains(QString::fromUtf8(c.entry))) << c.window << ": " << f.legend.join(" | ").toStdString();
    }
  }
}

// Every axis writes its numbers grouped by thousands, never with an exponent: a series of 3,000 cycles
// has "1,000" on its cycle axis, a sweep's count axis "2,000".
TEST_F(PlotTest, AxisNumbersAreGroupedAndNeverExponents) {
  ASSERT_EQ(Status(Plot(series_ + " -o " + Out("grouped.svg").toStdString())), 0);
  ASSERT_EQ(Status(Plot(sweep_ + " --x free -o " + Out("sweep.svg").toStdString())), 0);
  const struct {
    const char* file;
    const char* tick;
  } cases[] = {{"grouped.svg", "1,000"}, {"sweep.svg", "2,000"}};
  static const QRegularExpression number(QStringLiteral("^-?[0-9][0-9,.]*$")), grouped(QStringLiteral("^-?[0-9]{1,3}(,[0-9]{3})*(\\.[0-9]+)?$"));
  for (const auto& c : cases) {
    const QStringList texts = SvgTexts(ReadAll(Out(c.file)));
    EXPECT_TRUE(texts.contains(c.tick)) << c.file << ": " << texts.join(" | ").toStdString();
    int numbers = 0;
    for (const QString& t : texts) {
      EXPECT_FALSE(t.contains(QStringLiteral("e+"))) << c.file << ": " << t.toStdString();
      if (!number.match(t).hasMatch()) continue;
      ++numbers;
      EXPECT_TRUE(grouped.match(t).hasMatch()) << c.file << ": " << t.toStdString();
    }
    EXPECT_GT(numbers, 6) << c.file;
  }
}

}  // namespace
}  // namespace veltrane
