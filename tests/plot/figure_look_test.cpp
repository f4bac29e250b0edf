// How a figure looks to every reader: its colours stay apart for readers with the common forms of colour
// blindness (simulated), and its SVG draws its text as outlines, so that it looks the same on a computer
// without the font, and as the PNG does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "charts/chart_style.h"
#include "charts/figure.h"
#include "charts/series_figure.h"
#include "charts/svg_outlines.h"

namespace veltrane {
namespace {

// ---- Colour science, each part checked on published values ----

struct Lab {
  double L, a, b;
};

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
int Encoded(double linear) {
  const double c = std::clamp(linear, 0.0, 1.0);
  return static_cast<int>(std::lround(255 * (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055)));
}

// CIELAB of an sRGB colour, D65 white.
Lab LabOf(const QColor& colour) {
  const double r = Linear(colour.red()), g = Linear(colour.green()), b = Linear(colour.blue());
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  auto f = [](double t) { return t > std::pow(6.0 / 29, 3) ? std::cbrt(t) : t / (3 * std::pow(6.0 / 29, 2)) + 4.0 / 29; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Cie76(const Lab& p, const Lab& q) { return std::hypot(p.L - q.L, p.a - q.a, p.b - q.b); }

// CIEDE2000, as Sharma, Wu and Dalal (2005) set it out.
double Ciede2000(const Lab& p, const Lab& q) {
  constexpr double kDeg = std::numbers::pi / 180;
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b), cMean = (c1 + c2) / 2;
  const double g = 0.5 * (1 - std::sqrt(std::pow(cMean, 7) / (std::pow(cMean, 7) + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  auto hue = [&](double a, double b, double c) {
    if (c == 0) return 0.0;
    const double h = std::atan2(b, a) / kDeg;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(a1, p.b, c1p), h2 = hue(a2, q.b, c2p);
  double dh = 0;
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dL = q.L - p.L, dC = c2p - c1p, dH = 2 * std::sqrt(c1p * c2p) * std::sin(dh / 2 * kDeg);
  const double lMean = (p.L + q.L) / 2, cpMean = (c1p + c2p) / 2;
  double hMean = h1 + h2;
  if (c1p * c2p != 0) hMean = std::abs(h1 - h2) <= 180 ? (h1 + h2) / 2 : (h1 + h2 + (h1 + h2 < 360 ? 360 : -360)) / 2;
  const double t = 1 - 0.17 * std::cos((hMean - 30) * kDeg) + 0.24 * std::cos(2 * hMean * kDeg) +
                   0.32 * std::cos((3 * hMean + 6) * kDeg) - 0.20 * std::cos((4 * hMean - 63) * kDeg);
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double rC = 2 * std::sqrt(std::pow(cpMean, 7) / (std::pow(cpMean, 7) + std::pow(25.0, 7)));
  const double sL = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
  const double sC = 1 + 0.045 * cpMean, sH = 1 + 0.015 * cpMean * t;
  const double rT = -std::sin(2 * dTheta * kDeg) * rC;
  return std::sqrt(std::pow(dL / sL, 2) + std::pow(dC / sC, 2) + std::pow(dH / sH, 2) + rT * (dC / sC) * (dH / sH));
}

TEST(ColourDifference, Ciede2000GivesSharmaWuAndDalalsValues) {
  const struct {
    Lab p, q;
    double difference;
  } pairs[] = {{{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},  {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
               {{50, 2.8361, -74.0200}, {50, 0, -82.7485}, 3.4412},  {{50, 0, 0}, {50, -1, 2}, 2.3669},
               {{50, 2.5, 0}, {73, 25, -18}, 27.1492},                {{50, 2.5, 0}, {61, -5, 29}, 22.8977},
               {{50, 2.5, 0}, {56, -27, -3}, 31.9030},                {{50, 2.5, 0}, {58, 24, 15}, 19.4535},
               {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644}};
  for (const auto& pair : pairs) {
    EXPECT_NEAR(Ciede2000(pair.p, pair.q), pair.difference, 5e-5);
    EXPECT_NEAR(Ciede2000(pair.q, pair.p), pair.difference, 5e-5) << "either way round";
  }
  const Lab white = LabOf(Qt::white), black = LabOf(Qt::black);
  EXPECT_NEAR(white.L, 100, 0.01);
  EXPECT_NEAR(black.L, 0, 0.01);
  EXPECT_NEAR(Cie76(LabOf(QColor(255, 0, 0)), {53.24, 80.09, 67.20}), 0, 0.05) << "sRGB red in CIELAB";
}

// Machado, Oliveira and Fernandes (2009): the colours a dichromat sees (severity 1), applied to linear RGB.
using Matrix = std::array<std::array<double, 3>, 3>;
struct Vision {
  const char* name;
  Matrix m;
};
constexpr Vision kVisions[] = {
    {"normal vision", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"deuteranopia", {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"protanopia", {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"tritanopia", {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

QColor SeenWith(const Vision& v, const QColor& c) {
  const double rgb[3] = {Linear(c.red()), Linear(c.green()), Linear(c.blue())};
  int out[3];
  for (int row = 0; row < 3; ++row) out[row] = Encoded(v.m[row][0] * rgb[0] + v.m[row][1] * rgb[1] + v.m[row][2] * rgb[2]);
  return QColor(out[0], out[1], out[2]);
}

TEST(ColourVision, TheSimulationsKeepGreysAndFoldRedOntoGreen) {
  for (const Vision& v : kVisions) {
    for (const int grey : {0, 60, 128, 200, 255}) {
      const QColor seen = SeenWith(v, QColor(grey, grey, grey));
      EXPECT_LE(std::abs(seen.red() - grey) + std::abs(seen.green() - grey) + std::abs(seen.blue() - grey), 3) << v.name;
    }
  }
  // The old palette's second colour beside its third, red beside green: 7.3 apart under deuteranopia
  // (CIE76), as measured when they were replaced; far apart for normal vision. The bound below refuses them.
  const QColor red(214, 39, 40), green(44, 160, 44);
  EXPECT_NEAR(Cie76(LabOf(SeenWith(kVisions[1], red)), LabOf(SeenWith(kVisions[1], green))), 7.3, 0.1);
  EXPECT_GT(Cie76(LabOf(red), LabOf(green)), 70);
  EXPECT_LT(Ciede2000(LabOf(SeenWith(kVisions[1], red)), LabOf(SeenWith(kVisions[1], green))), 10);
}

// Every two colours a figure draws its lines and marks in (the palette and the marks' grey) stay at least
// 10 apart (CIEDE2000) for normal vision and each simulated dichromacy, and every one 20 from the white it
// is drawn on.
TEST(FigurePalette, EveryTwoColoursStayApartForReadersWithColourBlindness) {
  constexpr double kApart = 10, kFromWhite = 20;
  std::vector<QColor> colours(kPalette.begin(), kPalette.end());
  colours.push_back(kMarkColour);
  for (const Vision& v : kVisions) {
    double closest = 1e9;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const Lab p = LabOf(SeenWith(v, colours[i]));
      EXPECT_GE(Ciede2000(p, LabOf(Qt::white)), kFromWhite) << v.name << ": " << colours[i].name().toStdString() << " on white";
      for (std::size_t j = i + 1; j < colours.size(); ++j) {
        const double d = Ciede2000(p, LabOf(SeenWith(v, colours[j])));
        closest = std::min(closest, d);
        EXPECT_GE(d, kApart) << v.name << ": " << colours[i].name().toStdString() << " and " << colours[j].name().toStdString();
      }
    }
    std::printf("%-14s the closest two colours %.1f apart (CIEDE2000)\n", v.name, closest);
  }
}

// The page for browsers draws its strike chart's two lines in the palette's first two colours, as the
// window's chart does.
TEST(FigurePalette, ThePagesChartHasTheSameColours) {
  QFile page(QStringLiteral(VELTRANE_SOURCE_DIR "/web/page.js"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString js = QString::fromUtf8(page.readAll());
  // The page paints the chart's lines, the rate's on its left axis and the collisions' on its right.
  static const QRegularExpression lines(QStringLiteral("line\\(c\\.(rate|collisions), c\\.y2?, \"(#[0-9a-f]{6})\"\\)"));
  QStringList drawn;
  for (auto m = lines.globalMatch(js); m.hasNext();) drawn << m.next().captured(2);
  EXPECT_EQ(drawn, (QStringList{kPalette[0].name(), kPalette[1].name()}));
}

// ---- The SVG's text as outlines ----

FigureSpec ASeries() {
  std::vector<SeriesRow> rows;
  int64_t collisions = 0;
  for (int64_t k = 1; k <= 30; ++k) {
    const int64_t strikes = 40 - k + (k % 3) * 5;
    collisions += strikes;
    rows.push_back({k * 100, collisions, strikes, 0.01 * static_cast<double>(k), std::nullopt});
  }
  SeriesFigureOptions options;
  options.title = QStringLiteral("Strikes & \"collisions\" <over> the run");
  options.subtitle = QStringLiteral("free 10000 · flux 500 · diameter 0.01 · step 0.005 · distribution 2 (vertical gradient, random)");
  options.warmup = 800;
  options.start = 0;
  FigureSpec figure;
  EXPECT_EQ(SeriesFigure(rows, options, figure), "");
  return figure;
}

QByteArray Drawn(const FigureSpec& figure, PictureFormat format) {
  QByteArray bytes;
  QString reason;
  EXPECT_TRUE(DrawFigure(figure, format, QJsonObject{{"program", "figure_look_tests"}}, &bytes, &reason)) << reason.toStdString();
  return bytes;
}

// The ink of a picture: the pixels much darker than its white.
std::vector<bool> Ink(const QImage& image) {
  std::vector<bool> ink(static_cast<std::size_t>(image.width() * image.height()));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ink[static_cast<std::size_t>(y * image.width() + x)] = qGray(image.pixel(x, y)) < 160;
  }
  return ink;
}

// The share of one picture's ink that the other has within `reach` pixels.
double Covered(const std::vector<bool>& of, const std::vector<bool>& by, int width, int height, int reach) {
  int64_t inked = 0, covered = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!of[static_cast<std::size_t>(y * width + x)]) continue;
      ++inked;
      bool found = false;
      for (int dy = -reach; dy <= reach && !found; ++dy) {
        for (int dx = -reach; dx <= reach && !found; ++dx) {
          const int u = x + dx, v = y + dy;
          found = u >= 0 && v >= 0 && u < width && v < height && by[static_cast<std::size_t>(v * width + u)];
        }
      }
      covered += found ? 1 : 0;
    }
  }
  return inked == 0 ? 0 : static_cast<double>(covered) / static_cast<double>(inked);
}

TEST(SvgFigure, ItsTextIsOutlinesThatKeepTheirWordsAndNoFontIsNamed) {
  const QByteArray svg = Drawn(ASeries(), PictureFormat::Svg);
  EXPECT_FALSE(svg.contains("<text")) << "no text element";
  EXPECT_FALSE(svg.contains("font-family")) << "no font named";
  EXPECT_FALSE(svg.contains("@font-face"));
  // Each glyph drawn once, and placed wherever a text has it.
  EXPECT_GT(svg.count("<use "), svg.count("<path id=\"glyph-") * 2);
  QStringList titles;
  static const QRegularExpression outline(QStringLiteral("<g><title>([^<]*)</title>"));
  for (auto m = outline.globalMatch(QString::fromUtf8(svg)); m.hasNext();) titles << m.next().captured(1);
  for (const char* text : {"Strikes &amp; &quot;collisions&quot; &lt;over&gt; the run", "cycle (the count after the cycle)",
                           "strikes per 1,000 cycles", "collisions since the layout", "strikes per 1,000 cycles, between rows",
                           "collisions so far"}) {
    EXPECT_TRUE(titles.contains(QString::fromUtf8(text))) << text << " in " << titles.join(" | ").toStdString();
  }
}

TEST(SvgFigure, ItRendersAtItsSizeAndLooksAsThePngDoes) {
  const FigureSpec figure = ASeries();
  const QImage png = QImage::fromData(Drawn(figure, PictureFormat::Png), "PNG");
  ASSERT_FALSE(png.isNull());
  QSvgRenderer renderer(Drawn(figure, PictureFormat::Svg));
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.defaultSize(), png.size());
  EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), png.size()));
  QImage rendered(png.size(), QImage::Format_RGB32);
  rendered.fill(Qt::white);
  {
    QPainter painter(&rendered);
    renderer.render(&painter);
  }
  // Text, lines and marks where the PNG has them: each picture's ink lies, all but a trace of it, within
  // two pixels of the other's (the two are antialiased and hinted apart). The warm-up's mark, drawn past
  // the plot area for the PNG's clip to cut, crossed the SVG's title: 0.9955 of the SVG's ink, 0.975 of
  // its title's.
  const std::vector<bool> a = Ink(png), b = Ink(rendered);
  EXPECT_GT(std::count(a.begin(), a.end(), true), 5000) << "the PNG shows text and lines";
  const double pngCovered = Covered(a, b, png.width(), png.height(), 2), svgCovered = Covered(b, a, png.width(), png.height(), 2);
  std::printf("the PNG's ink within 2 pixels of the SVG's: %.4f; the SVG's of the PNG's: %.4f\n", pngCovered, svgCovered);
  EXPECT_GT(pngCovered, 0.998);
  EXPECT_GT(svgCovered, 0.998);
  // The title alone (the band above the subtitle), where a misplaced text would show first.
  const QRect band(0, 0, png.width(), png.height() / 20);
  const std::vector<bool> ta = Ink(png.copy(band)), tb = Ink(rendered.copy(band));
  EXPECT_GT(std::count(ta.begin(), ta.end(), true), 500) << "the title is there";
  const double titleCovered = Covered(ta, tb, band.width(), band.height(), 1), titleDrawn = Covered(tb, ta, band.width(), band.height(), 1);
  std::printf("the title's: within a pixel %.4f and %.4f\n", titleCovered, titleDrawn);
  EXPECT_GT(titleCovered, 0.99);
  EXPECT_GT(titleDrawn, 0.99);
}

// Text drawn directly on the picture: laid out plainly, each glyph is drawn once and placed; justified
// (its glyphs spread beyond their own advances), its outline is kept whole. Either looks as it does on
// an image.
TEST(SvgFigure, TextIsPlacedGlyphByGlyphOrKeptWholeWhereItsLayoutIsItsOwn) {
  const QSize size(600, 120);
  QFont font = ChartFont();
  font.setPixelSize(22);
  const QString plain = QStringLiteral("strikes per 1,000 cycles");
  const QString spread = QStringLiteral("a line spread to its width, before the words that go on below it");
  auto paint = [&](QPainter& painter) {
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(10, 40), plain);
    QTextLayout layout(spread, font);
    QTextOption option;
    option.setAlignment(Qt::AlignJustify);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(400);
    layout.createLine().setLineWidth(400);  // a justified line is spread only when another follows it
    layout.endLayout();
    line.draw(&painter, QPointF(10, 60));
  };
  OutlinedSvg svg(size, QRect(QPoint(0, 0), size), 96, QStringLiteral("two texts"), QString());
  {
    QPainter painter(&svg);
    paint(painter);
  }
  const QString text = QString::fromUtf8(svg.Svg());
  EXPECT_TRUE(text.contains(QStringLiteral("<g><title>%1</title><use ").arg(plain))) << text.left(2000).toStdString();
  static const QRegularExpression whole(QStringLiteral("<g><title>(a line spread[^<]*)</title><path "));
  EXPECT_TRUE(whole.match(text).hasMatch()) << "the justified line whole";
  EXPECT_FALSE(text.contains(QLatin1String("<text")));
  QImage image(size, QImage::Format_RGB32), rendered(size, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter);
  }
  rendered.fill(Qt::white);
  {
    QPainter painter(&rendered);
    QSvgRenderer(svg.Svg()).render(&painter);
  }
  const std::vector<bool> a = Ink(image), b = Ink(rendered);
  EXPECT_GT(std::count(a.begin(), a.end(), true), 300);
  EXPECT_GT(Covered(a, b, size.width(), size.height(), 1), 0.95);
  EXPECT_GT(Covered(b, a, size.width(), size.height(), 1), 0.95);
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);  // the charts are graphics items
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
