// veltrane-plot from outside: the pictures decoded (size, the lines drawn inside the plot area in the
// series' colours, titles in the SVG), and the refusals.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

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
  for (const QColor colour : {QColor(31, 119, 180), QColor(214, 39, 40)}) {
    const Count c = PixelsOf(image, colour, 0.05, 0.05, 0.95, 0.92);
    EXPECT_GT(c.all, 300) << colour.name().toStdString();
    EXPECT_GT(c.inside, c.all * 9 / 10) << "beside the legend's marker, the line lies inside the plot area";
  }
  ASSERT_EQ(Status(Plot(series_ + " --size 640x480 -o " + Out("small.png").toStdString())), 0);
  EXPECT_EQ(QImage(Out("small.png")).size(), QSize(640, 480));
}

TEST_F(PlotTest, ASweepIsDrawnWithTitlesAxesAndALineForEachCombination) {
  ASSERT_EQ(Status(Plot(sweep_ + " --x free -o " + Out("w.svg").toStdString())), 0);
  const QByteArray svg = ReadAll(Out("w.svg"));
  for (const char* text : {"Strikes per 1,000 cycles against free", "free (granules)", "strikes per 1,000 cycles",
                           "flux 100, diameter 0.01, step 0.005, distribution 2",
                           "flux 500, diameter 0.01, step 0.005, distribution 2"}) {
    EXPECT_TRUE(svg.contains(text)) << text;
  }
  ASSERT_EQ(Status(Plot(sweep_ + " --x flux -o " + Out("w.png").toStdString())), 0);
  const QImage image(Out("w.png"));
  EXPECT_GT(PixelsOf(image, QColor(31, 119, 180), 0.05, 0.05, 0.95, 0.92).inside, 100);
  EXPECT_GT(PixelsOf(image, QColor(214, 39, 40), 0.05, 0.05, 0.95, 0.92).inside, 100);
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
