#pragma once
// The simulation field on screen: shows the field picture, unscaled. It only paints; the picture is
// drawn elsewhere.

#include <QImage>
#include <QWidget>

namespace veltrane {

class FieldView : public QWidget {
 public:
  FieldView(const QImage* picture, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QImage* picture_;
};

}  // namespace veltrane
