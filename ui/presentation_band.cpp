/*
 * Stacks the caption lines, the granule lines and an optional legend on black, and divides a
 * screen among the field, this band and a chart. Each setter asks for a repaint only when its
 * value changes. The text size follows from the width, so the height needed for a width can be
 * worked out before the widget has it. The placing takes that height as a function and tries it
 * with and without the legend before it settles the rectangles.
 */
#include "presentation_band.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "render/teaching_view.h"

namespace veltrane {

PresentationBand::PresentationBand(QWidget* parent) : QWidget(parent) {
  // Qt then leaves the background unerased, so paintEvent must fill the whole exposed area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(tr("Counts"));
}

void PresentationBand::SetCaption(const QStringList& lines) {
  if (lines == caption_) return;
  caption_ = lines;
  // Both lists are joined here and in SetGranule, so neither setter drops the other's lines from
  // the description.
  setAccessibleDescription((caption_ + granule_).join(QStringLiteral("; ")));
  update();
}

void PresentationBand::SetGranule(const QStringList& lines) {
  if (lines == granule_) return;
  granule_ = lines;
  setAccessibleDescription((caption_ + granule_).join(QStringLiteral("; ")));
  update();
}

void PresentationBand::SetLegend(bool shown) {
  if (shown == legend_) return;
  legend_ = shown;
  update();
}

void PresentationBand::SetTextPixels(int pixels) {
  if (pixels == textPixels_) return;
  textPixels_ = pixels;
  update();
}

// As large as asked, smaller where the longest line would not fit the width (never cut).
QFont PresentationBand::FontFor(int width, bool bold) const {
  QFont font(QStringLiteral("Calibri"));
  font.setBold(bold);
  int pixels = textPixels_;
  // Asked for 20, this measures at 20 down to 13 and stops at the first size where the widest line
  // fits between the pads. 12 is the floor: there, or when asked for less, the size is taken
  // unmeasured.
  for (; pixels > 12; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics fits(font);
    int widest = 0;
    for (const QString& line : caption_ + granule_) widest = std::max(widest, fits.horizontalAdvance(line));
    if (widest <= width - 2 * Pad()) break;
  }
  font.setPixelSize(pixels);
  return font;
}

// The granule lines are drawn plain at this same size, which was measured in bold for them too.
QFont PresentationBand::CaptionFont() const { return FontFor(width(), true); }

double PresentationBand::LegendScale() const {
  // The text sets the upper limit, 1.2 at 18 pixels and 2.0 at 30; a narrow band lowers it until
  // the legend fits between the pads.
  return std::min(static_cast<double>(width() - 2 * Pad()) / kLegendWidth, 1.2 * textPixels_ / 18.0);
}

// Adds up the same stack that paintEvent draws and LegendRect skips over, so a change of spacing
// belongs in all three. The legend is the argument's choice, not the one now shown, and its height
// is rounded up so that LegendRect's rounding never exceeds it.
int PresentationBand::ContentHeight(int width, bool legend) const {
  const int line = QFontMetrics(FontFor(width, true)).height();
  int height = Pad() + line * static_cast<int>(caption_.size() + granule_.size()) + Pad();
  if (!granule_.isEmpty()) height += Pad();
  if (legend) {
    const double scale = std::min(static_cast<double>(width - 2 * Pad()) / kLegendWidth, 1.2 * textPixels_ / 18.0);
    height += static_cast<int>(std::ceil(kLegendHeight * scale)) + Pad();
  }
  return height;
}

bool PresentationBand::LegendFits(int width) const { return width - 2 * Pad() >= kLegendWidth; }

QRect PresentationBand::LegendRect() const {
  if (!legend_) return {};
  const int line = QFontMetrics(CaptionFont()).height();
  int top = Pad() + line * static_cast<int>(caption_.size() + granule_.size()) + Pad();
  if (!granule_.isEmpty()) top += Pad();
  const double scale = LegendScale();
  return {Pad(), top, static_cast<int>(std::lround(kLegendWidth * scale)), static_cast<int>(std::lround(kLegendHeight * scale))};
}

void PresentationBand::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), Qt::black);
  const QFont bold = CaptionFont();
  QFont plain = bold;
  plain.setBold(false);
  const int line = QFontMetrics(bold).height();
  int y = Pad();
  painter.setPen(Qt::white);
  for (const QString& text : caption_) {
    painter.setFont(bold);
    painter.drawText(QRect(Pad(), y, width() - 2 * Pad(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
    y += line;
  }
  if (!granule_.isEmpty()) y += Pad();
  painter.setFont(plain);
  for (const QString& text : granule_) {
    painter.drawText(QRect(Pad(), y, width() - 2 * Pad(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
    y += line;
  }
  if (legend_) {
    const QRect at = LegendRect();
    painter.translate(at.topLeft());
    DrawLegend(painter, LegendScale());
  }
}

// The panel keeps the left edge, and the rest is shared out. A part that finds no room keeps its
// default rectangle.
PresentationPlaces PlacePresentation(QSize screen, int panel, bool chart, const std::function<int(int, bool)>& bandHeight) {
  const int w = screen.width(), h = screen.height(), room = std::max(0, w - panel);
  PresentationPlaces p;
  if (chart) {
    // Beside a field that stays large: the band, and under it the chart, where both have room (the
    // legend goes over the field where the chart needs the band's room).
    const int side = std::min(h, room - kLeastChartWidth);
    // On a screen 1080 high the field must keep at least 720 here; otherwise the chart goes below.
    if (side >= h * 2 / 3) {
      const int width = room - side;
      for (const bool legend : {true, false}) {
        const int band = bandHeight(width, legend);
        if (h - band < kLeastChartHeight) continue;
        p.field = QRect(panel, (h - side) / 2, side, side);
        p.band = QRect(panel + side, 0, width, band);
        p.chart = QRect(panel + side, band, width, h - band);
        p.legendInBand = legend;
        return p;
      }
    }
    // Below the field, as wide as the room beside the panel (a time series reads best wide); the band
    // beside the field where it fits.
    const int below = std::max(0, std::min(h - std::max(kLeastChartHeight, h - room), room));
    // The field's side is the full room, or less where the chart needs its least height. With a
    // room of 780 on a height of 1400, the chart gets the remaining 620 if that is enough for it.
    p.chart = QRect(panel, below, room, h - below);
    if (room - below >= kLeastBandWidth) {
      p.field = QRect(panel, 0, below, below);
      p.band = QRect(panel + below, 0, room - below, below);
      p.legendInBand = bandHeight(room - below, true) <= below;
    } else {
      p.field = QRect(panel + (room - below) / 2, 0, below, below);
    }
    return p;
  }
  const int side = std::min(h, room);
  // At 1920 by 1080 with a panel of 220, the room is 1700 and the field 1080, which leaves 620 for
  // a band beside it.
  if (room - side >= kLeastBandWidth) {
    p.field = QRect(panel, (h - side) / 2, side, side);
    p.band = QRect(panel + side, 0, room - side, h);
    p.legendInBand = bandHeight(room - side, true) <= h;
  } else if (h - side >= bandHeight(room, false)) {
    // Only the text had to fit below the field to get here; the legend joins it if the height
    // allows.
    p.field = QRect(panel + (room - side) / 2, 0, side, side);
    p.band = QRect(panel, side, room, h - side);
    p.legendInBand = bandHeight(room, true) <= h - side;
  } else {
    p.field = QRect(panel + (room - side) / 2, (h - side) / 2, side, side);
  }
  return p;
}

}  // namespace veltrane
