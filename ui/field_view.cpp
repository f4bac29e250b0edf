#include "field_view.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "render/teaching_view.h"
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
  if (window_.zoom > 1.0 && drawZoomed) {
    QImage out(device, QImage::Format_RGB32);
    drawZoomed(out, window_);
    return out;
  }
  if (drawWhole) {
    QImage out(device, QImage::Format_RGB32);
    drawWhole(out);
    return out;
  }
  if (device == picture_->size()) return *picture_;
  if (device.width() < picture_->width() || device.height() < picture_->height()) {
    return ReduceKeepingBrightest(*picture_, device);
  }
  return EnlargeSharp(*picture_, device);
}

void FieldView::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuRequested(event->globalPos());
  event->accept();
}

void FieldView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (window_.zoom == 1.0 && !drawWhole && size() == picture_->size() && DeviceSize() == picture_->size()) {
    painter.drawImage(event->rect(), *picture_, event->rect());  // 1:1, only what needs repainting
  } else {
    // Scaled or zoomed: the picture is prepared in device pixels and drawn without any further filtering.
    QImage device = DevicePicture();
    device.setDevicePixelRatio(devicePixelRatioF());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(0, 0), device);
  }
  if (legendScale_ > 0) {
    // Over the picture's own, smaller legend, which must not show through.
    painter.fillRect(QRectF(0, 0, kLegendWidth * legendScale_, kLegendHeight * legendScale_), Qt::black);
    DrawLegend(painter, legendScale_);
  }
  if (!caption_.isEmpty()) PaintCaption(painter);
}

void FieldView::SetLegendScale(double scale) {
  if (scale == legendScale_) return;
  legendScale_ = scale;
  update();
}

void FieldView::SetWindow(const FieldWindow& window) {
  const FieldWindow clamped = drawZoomed ? window.Clamped() : FieldWindow{};
  if (clamped == window_) return;
  window_ = clamped;
  update();
  emit windowChanged();
}

QPointF FieldView::PictureAt(QPointF widgetPoint) const {
  return window_.origin + widgetPoint * (window_.Side() / std::max(1, width()));
}

void FieldView::ZoomBy(double factor, std::optional<QPointF> at) {
  const QPointF point = at.value_or(QPointF(width() / 2.0, height() / 2.0));
  SetWindow(window_.ZoomedBy(factor, PictureAt(point)));
}

void FieldView::Pan(double right, double down) {
  FieldWindow moved = window_;
  moved.origin += QPointF(right, down) * window_.Side();
  SetWindow(moved);
}

void FieldView::wheelEvent(QWheelEvent* event) {
  // A notch (120) zooms by a quarter; a touchpad's smaller steps by as much less.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0) ZoomBy(std::pow(1.25, notches), event->position());
  event->accept();
}

void FieldView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position();
  if (event->button() == Qt::LeftButton && window_.zoom > 1.0) {
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
  }
  QWidget::mousePressEvent(event);  // the window takes the focus back from a box
}

void FieldView::mouseMoveEvent(QMouseEvent* event) {
  if (dragFrom_) {
    const QPointF moved = event->position() - *dragFrom_;
    dragFrom_ = event->position();
    // The field follows the pointer: dragging right shows what lies to the left.
    Pan(-moved.x() / std::max(1, width()), -moved.y() / std::max(1, height()));
  }
  QWidget::mouseMoveEvent(event);
}

void FieldView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragFrom_) {
    dragFrom_.reset();
    unsetCursor();
  }
  // A click, not a drag: the pointer came up where it went down (within a few pixels).
  constexpr double kClickSlack = 4;
  if (event->button() == Qt::LeftButton && pressedAt_ && (event->position() - *pressedAt_).manhattanLength() <= kClickSlack) {
    constexpr double kReachPixels = 8;  // screen pixels around the pointer that a click means
    emit clicked(PictureAt(event->position()), kReachPixels * window_.Side() / std::max(1, width()));
  }
  if (event->button() == Qt::LeftButton) pressedAt_.reset();
  QWidget::mouseReleaseEvent(event);
}

void FieldView::SetCaption(const QStringList& lines) {
  if (lines == caption_) return;
  caption_ = lines;
  update();
}

int FieldView::CaptionPixels() const { return std::max(18, height() / 26); }

// As large as CaptionPixels, smaller where the longest line would not fit (never cut).
QFont FieldView::CaptionFont() const {
  QFont font(QStringLiteral("Calibri"));
  font.setBold(true);
  const int pad = CaptionPixels() / 3;
  int pixels = CaptionPixels();
  for (; pixels > 12; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics fits(font);
    int widest = 0;
    for (const QString& line : caption_) widest = std::max(widest, fits.horizontalAdvance(line));
    if (widest <= width() - 2 * pad) break;
  }
  font.setPixelSize(pixels);
  return font;
}

// White on a dark band along the bottom, large enough to read from the back of a room: a line of counts, a line of the
// rate and the pace (with the recording's mark).
void FieldView::PaintCaption(QPainter& painter) {
  const QFont font = CaptionFont();
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int pad = CaptionPixels() / 3;
  const int lineHeight = metrics.height();
  // At the bottom: the teaching view's legend stands at the top left.
  const int bandHeight = pad * 2 + lineHeight * static_cast<int>(caption_.size());
  const QRect band(0, height() - bandHeight, width(), bandHeight);
  painter.fillRect(band, QColor(0, 0, 0, 190));
  painter.setPen(Qt::white);
  for (int k = 0; k < caption_.size(); ++k) {
    const QRect line(pad, band.top() + pad + k * lineHeight, width() - 2 * pad, lineHeight);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, caption_[k]);
  }
}

}  // namespace veltrane
