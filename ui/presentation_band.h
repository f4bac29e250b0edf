#pragma once
// The presentation's band: beside or below the field where the screen has room, the counts, the
// followed granule and the teaching view's legend, large, white on black, so that nothing stands over
// the field; and where each part of a presentation goes on a screen.

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace veltrane {

class PresentationBand : public QWidget {
  Q_OBJECT  // a class name of its own, by which screen readers are told what it is

 public:
  explicit PresentationBand(QWidget* parent);

  // The lines of the counts (the first ones bold), of the followed granule, and whether the legend
  // follows them; the text's size in pixels (smaller where a line would not fit the band's width).
  void SetCaption(const QStringList& lines);
  void SetGranule(const QStringList& lines);
  void SetLegend(bool shown);
  void SetTextPixels(int pixels);
  const QStringList& Caption() const { return caption_; }
  const QStringList& Granule() const { return granule_; }
  bool Legend() const { return legend_; }
  QFont CaptionFont() const;  // at the band's width
  // The legend's place in the band, and the scale it is drawn at (to its size in the picture).
  QRect LegendRect() const;
  double LegendScale() const;
  // The height its content takes at a width, with the legend or without.
  int ContentHeight(int width, bool legend) const;
  // Whether a band this wide holds the legend with its text 18 pixels or more.
  bool LegendFits(int width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont FontFor(int width, bool bold) const;
  int Pad() const { return textPixels_ / 2; }

  QStringList caption_, granule_;
  bool legend_ = false;
  int textPixels_ = 28;
};

// Where a presentation puts its parts on a screen: the panel (0 wide: hidden) at the left, the field
// as large as the rest allows, a docked chart, and the band beside or below the field where there is
// room for it (else the band is empty and the counts stand over the field's bottom).
struct PresentationPlaces {
  QRect field, band, chart;
  bool legendInBand = false;  // else the legend stands over the field's top left
};
// `bandHeight(width, legend)`: the height the band's content takes at that width, with the legend or
// without.
PresentationPlaces PlacePresentation(QSize screen, int panelWidth, bool chart,
                                     const std::function<int(int width, bool legend)>& bandHeight);

// The least a presentation gives a band beside the field, and a docked chart.
inline constexpr int kLeastBandWidth = 240;
inline constexpr int kLeastChartWidth = 480, kLeastChartHeight = 300;

}  // namespace veltrane
