// veltrane-plot from outside: the pictures decoded (size, the lines drawn inside the plot area in the
// series' colours, titles in the SVG), and the refusals.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "file_bytes.h"

namespace veltrane {
namespace {

using testing::ReadAll;

int Status(const std::string& command) {
  const int raw = std::system((command + " >/dev/null 2>&1").c_str());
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

}  // namespace
}  // namespace veltrane
