#pragma once
// A figure to show a class or print in a paper: a title, a subtitle with what every line shares, one or
// more panels (small plots that share their axes), and a legend that names what tells the lines apart.
// No text is ever cut: long texts wrap, and the picture grows taller where the legend needs the room.
// Text scales with the picture. PNG, SVG and PDF, each holding how it was made.

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace veltrane {

enum class Marker { Circle, Square, Triangle, Diamond, Star, Pentagon };
struct LineStyle {
  QColor colour;
  Qt::PenStyle dash = Qt::SolidLine;
  Marker marker = Marker::Circle;
};
// No figure shows more lines in one panel than this: past it, no reader can tell them apart.
inline constexpr int kMostLines = 40;
// The look of line k (from 0): the palette's colours, then for each further round of them another dash
// and another marker, so that no two of the first kMostLines lines look alike.
LineStyle StyleOf(int k);

struct PlotLine {
  int style = 0;                // StyleOf(style); also the legend entry that names the line
  QList<QPointF> mean;          // in order of x
  QList<QPointF> low, high;     // the band (or the error bars) at the same x; empty: none
  bool connect = true;          // false: points with error bars, no line (a categorical x)
  bool right = false;           // on the second y axis
  bool points = true;           // a marker at each point
  double width = 1;             // the line's width, in units of the figure's thin line
};

struct FigureAxis {
  QString title;
  bool log = false;             // base 10
  QStringList categories;       // categories at x = 1 … n (a categorical x axis); empty: numbers
  double min = 0, max = 1;      // the range; widened to nice numbers when drawn
};

struct FigureSpec {
  QString title, subtitle;
  FigureAxis x, y, y2;          // y2 without a title: no second axis
  struct Panel {
    QString title;              // what the panel shows apart from the others (a facet); may be empty
    std::vector<PlotLine> lines;
    std::vector<double> markX;  // vertical marks (e.g. where a warm-up ends), dashed, grey
  };
  std::vector<Panel> panels;
  QStringList legend;           // entry k names the lines of style k; empty: no legend
  QString markLabel;            // the legend's words for the vertical marks, if any
  QSize size{1200, 800};
  double fontPixels = 0;        // the size of ordinary text; 0: from the picture's size
};

// The size of ordinary text for a picture of this size: legible on a projector at 1200 x 800 and in
// proportion beyond.
double TextPixelsFor(QSize size);

enum class PictureFormat { Png, Svg, Pdf };
// By the file name's ending; nothing for another ending.
std::optional<PictureFormat> PictureFormatOf(const QString& fileName);

// Draws the figure. The picture is as wide as asked and at least as tall; taller where the legend needs
// the room. `provenance` goes inside: a PNG text chunk "provenance", the SVG's <desc>, the PDF's
// document information and XMP metadata. False with the reason when the picture cannot be made.
bool DrawFigure(const FigureSpec& figure, PictureFormat format, const QJsonObject& provenance, QByteArray* bytes,
                QString* reason);

// How a live chart is drawn: its ordinary text's size in pixels (0: for a chart of 900 x 600), its size
// (for as many ticks as have room), and whether it shows its title, its axes' titles and Qt's own
// legend (a chart short of room says them elsewhere, whole, rather than have them cut).
struct LiveChartLook {
  double textPixels = 0;
  QSizeF size{900, 600};
  bool title = true, axisTitles = true, legend = true;
};

// Fills a chart (the window's live view) with a panel of the figure: its lines, bands and axes, with
// Qt's own legend.
void FillChart(QChart& chart, const FigureSpec& figure, std::size_t panel, const LiveChartLook& look = {});

}  // namespace veltrane
