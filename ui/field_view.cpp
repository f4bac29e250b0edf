#include "field_view.h"

#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "screen_fit.h"

namespace veltrane {

FieldView::FieldView(const QImage* picture, QWidget* parent) : QWidget(parent), picture_(picture) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted: no background fill first
}

QSize FieldView::DeviceSize() const {
  const qreal ratio = devicePixelRatioF();
  return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

QImage FieldView::DevicePicture() const {
  const QSize device = DeviceSize();
  if (device == picture_->size()) return *picture_;
  if (device.width() < picture_->width() || device.height() < picture_->height()) {
    return ReduceKeepingBrightest(*picture_, device);
  }
  return EnlargeSharp(*picture_, device);
}

void FieldView::contextMenuEvent(QContextMenuEvent* event) {
  if (onContextMenu) onContextMenu(event->globalPos());
  event->accept();
}

void FieldView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (size() == picture_->size() && DeviceSize() == picture_->size()) {
    painter.drawImage(event->rect(), *picture_, event->rect());  // 1:1, only what needs repainting
    return;
  }
  // Scaled: the picture is prepared in device pixels and drawn without any further filtering.
  QImage device = DevicePicture();
  device.setDevicePixelRatio(devicePixelRatioF());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QPointF(0, 0), device);
}

}  // namespace veltrane
