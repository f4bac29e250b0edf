#include "field_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace veltrane {

FieldView::FieldView(const QImage* picture, QWidget* parent) : QWidget(parent), picture_(picture) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted: no background fill first
}

void FieldView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.drawImage(event->rect(), *picture_, event->rect());
}

}  // namespace veltrane
