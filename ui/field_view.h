#pragma once
// The simulation field on screen. It only paints; the picture is drawn elsewhere. At its design size on
// a screen of one device pixel per pixel it shows the picture 1:1; larger, with sharp square pixels;
// smaller, reduced so that no granule vanishes. Zoomed in (the wheel, or the window's keys), it shows a
// part of the field as drawnZoomed draws it from the granules, and is panned by dragging. A caption may
// stand over its bottom (the presentation's counts).

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "render/zoom_view.h"

namespace veltrane {

class FieldView : public QWidget {
  Q_OBJECT  // a class name of its own, by which screen readers are told what it is

 public:
  FieldView(const QImage* picture, QWidget* parent);

  // The picture shown from now on (the field, or its teaching view).
  void SetPicture(const QImage* picture) {
    picture_ = picture;
    update();
  }
  const QImage* Picture() const { return picture_; }

  // What a paint shows in device pixels, at the widget's current size and device pixel ratio (the
  // caption left out).
  QImage DevicePicture() const;

  // The part of the field shown; zoom 1 is the whole field.
  const FieldWindow& Window() const { return window_; }
  void SetWindow(const FieldWindow& window);
  // Zoomed by `factor` about a point of the widget (the pointer's), or about the middle.
  void ZoomBy(double factor, std::optional<QPointF> at = std::nullopt);
  // Moves the part shown by a fraction of its side, right and down.
  void Pan(double right, double down);
  // Draws the window of the field into a device-sized picture; without it the view does not zoom.
  std::function<void(QImage& out, const FieldWindow& window)> drawZoomed;
  // Draws the whole field into a device-sized picture (the teaching view's marks sized for the
  // screen); without it, the picture is shown as it is, reduced or enlarged to the device's size.
  std::function<void(QImage& out)> drawWhole;

  // Lines drawn large over the top of the field; none: no caption.
  void SetCaption(const QStringList& lines);
  const QStringList& Caption() const { return caption_; }
  // The caption's largest font size in pixels at the current size, and its font (smaller where a line
  // would not fit otherwise).
  int CaptionPixels() const;
  QFont CaptionFont() const;

  // The teaching view's legend drawn over the top left at `scale` times its size in the picture (0:
  // none), for a room that reads it from afar.
  void SetLegendScale(double scale);
  double LegendScale() const { return legendScale_; }

 signals:
  // A left click that did not drag: the picture point under it, and how many picture pixels a few
  // screen pixels are there (how near a click must come to what it means).
  void clicked(QPointF picturePoint, double reach);
  void windowChanged();  // zoomed or panned
  void contextMenuRequested(const QPoint& globalPos);  // right click

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QSize DeviceSize() const;
  QPointF PictureAt(QPointF widgetPoint) const;
  void PaintCaption(QPainter& painter);

  const QImage* picture_;
  FieldWindow window_;
  std::optional<QPointF> dragFrom_;  // where a drag last was, in widget pixels
  std::optional<QPointF> pressedAt_;  // where the left button went down, in widget pixels
  QStringList caption_;
  double legendScale_ = 0;
};

}  // namespace veltrane
