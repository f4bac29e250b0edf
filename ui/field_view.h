#pragma once
// The simulation field on screen. It only paints; the picture is drawn elsewhere. At its design size on
// a screen of one device pixel per pixel it shows the picture 1:1; larger, with sharp square pixels;
// smaller, reduced so that no granule vanishes.

#include <QImage>
#include <QWidget>

#include <functional>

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

  // What a paint shows in device pixels, at the widget's current size and device pixel ratio.
  QImage DevicePicture() const;

  std::function<void(const QPoint& globalPos)> onContextMenu;  // right click, the Menu key

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QSize DeviceSize() const;

  const QImage* picture_;
};

}  // namespace veltrane
