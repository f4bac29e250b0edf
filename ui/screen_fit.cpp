/*
 * Scales the window's design to the screen, and its field image to a smaller or larger size.
 * ChooseScale picks the fraction, Edge rounds design edges up with it and DesignPoint rounds
 * window pixels down; the two must stay matched for a click to land on the control drawn under it.
 * The image functions bring pixels to RGB32 and leave the work to the render functions of the same
 * names.
 */
#include "screen_fit.h"

#include "render/pixel_reduce.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace veltrane {

int FitScale::Edge(int design) const {
  // ceil(design * num / den) for any sign of design.
  const int64_t n = static_cast<int64_t>(design) * num;
  // Division truncates toward zero, which below zero already is the ceiling. With num 2048, design
  // 3 gives q 1 and a remainder, so 2; design -3 gives q -1, which stays.
  const int64_t q = n / kDen;
  return static_cast<int>(q * kDen < n ? q + 1 : q);
}

QRect FitScale::Rect(const QRect& design) const {
  const int left = Edge(design.left());
  const int top = Edge(design.top());
  // The size is the difference of two scaled edges, not a scaled width, so rectangles that touch
  // in the design still touch on screen.
  return {left, top, Edge(design.left() + design.width()) - left, Edge(design.top() + design.height()) - top};
}

QPoint FitScale::DesignPoint(const QPoint& window) const {
  auto floorDiv = [](int64_t a, int64_t b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); };
  return {floorDiv(static_cast<int64_t>(window.x()) * kDen, num), floorDiv(static_cast<int64_t>(window.y()) * kDen, num)};
}

int FitScale::Length(int design) const {
  return std::max(1, static_cast<int>((static_cast<int64_t>(design) * num + kDen / 2) / kDen));
}

FitScale ChooseScale(const QSize& available, const QMargins& frame, const QSize& design) {
  const int64_t roomW = available.width() - frame.left() - frame.right();
  const int64_t roomH = available.height() - frame.top() - frame.bottom();
  FitScale s;
  if (roomW >= design.width() && roomH >= design.height()) return s;
  // The largest num with ceil(design * num / den) inside the room on both axes.
  const int64_t byW = std::max<int64_t>(roomW, 1) * FitScale::kDen / design.width();
  const int64_t byH = std::max<int64_t>(roomH, 1) * FitScale::kDen / design.height();
  // For a 1220 x 1000 design in a room of 1220 x 800, byW is 4096 and byH 3276; num becomes 3276
  // and the bottom edge lands at 800.
  s.num = static_cast<int>(std::clamp<int64_t>(std::min(byW, byH), 1, FitScale::kDen));
  return s;
}

QPoint FramePosition(const QRect& available, const QSize& frameSize) {
  const int x = available.left() + (available.width() - frameSize.width()) / 2;
  const int y = available.top() + (available.height() - frameSize.height()) / 2;
  return {std::max(x, available.left()), std::max(y, available.top())};
}

QImage ReduceKeepingBrightest(const QImage& source, const QSize& target) {
  const QImage src = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
  QImage out(target, QImage::Format_RGB32);
  if (target.width() <= 0 || target.height() <= 0) return out;
  // 32-bit pixels: a scan line is the width's pixels, no padding.
  veltrane::ReduceKeepingBrightest(reinterpret_cast<const uint32_t*>(src.constBits()), src.width(), src.height(),
                                   reinterpret_cast<uint32_t*>(out.bits()), target.width(), target.height());
  return out;
}

QImage EnlargeSharp(const QImage& source, const QSize& target) {
  const QImage src = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
  QImage out(target, QImage::Format_RGB32);
  veltrane::EnlargeSharp(reinterpret_cast<const uint32_t*>(src.constBits()), src.width(), src.height(), reinterpret_cast<uint32_t*>(out.bits()),
                         target.width(), target.height());
  return out;
}

}  // namespace veltrane
