/*
 * Fills a caller's Qt chart with two lines that share an x axis, and paints such a chart into PNG
 * or SVG bytes. Styling is separate from content: refilling replaces series, axes and title text
 * but leaves the title font and legend position alone. Rendering borrows the chart from its scene,
 * if it has one, so it changes the chart's scene and geometry while it works.
 */
#include "strike_chart.h"

#include <QBuffer>
#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>

namespace veltrane {

void StyleChart(QChart& chart) {
  chart.setAnimationOptions(QChart::NoAnimation);
  chart.legend()->setAlignment(Qt::AlignBottom);
  chart.setBackgroundRoundness(0);
  // Scaled from the font the chart has now, so a second call on the same chart enlarges the title
  // again.
  QFont titleFont = chart.titleFont();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  titleFont.setBold(true);
  chart.setTitleFont(titleFont);
}

void ShowTwoLines(QChart& chart, const TwoLines& lines) {
  chart.removeAllSeries();
  for (QAbstractAxis* axis : chart.axes()) {
    chart.removeAxis(axis);
    // removeAxis hands the axis back to the caller, whereas removeAllSeries deletes the series
    // itself.
    delete axis;
  }
  chart.setTitle(lines.title);
  auto axis = [](const QString& title) {
    auto* a = new QValueAxis;
    a->setTitleText(title);
    a->setLabelFormat("%g");
    return a;
  };
  auto line = [](const QString& name, const QColor& colour, const QList<QPointF>& points) {
    auto* s = new QLineSeries;
    s->setName(name);
    s->setPen(QPen(colour, 2.5));
    s->append(points);
    return s;
  };
  auto extent = [](const QList<QPointF>& points, bool x) {
    // Starting from 0 and 1 keeps the range non-empty without points and always includes zero: x
    // values 200 to 900 give 0 to 900.
    double lo = 0, hi = 1;
    for (const QPointF& p : points) {
      lo = std::min(lo, x ? p.x() : p.y());
      hi = std::max(hi, x ? p.x() : p.y());
    }
    return std::make_pair(lo, hi);
  };
  QValueAxis* x = axis(lines.xTitle);
  QValueAxis* left = axis(lines.firstAxis);
  QValueAxis* right = axis(lines.secondAxis);
  auto [x0, x1] = extent(lines.first + lines.second, true);
  x->setRange(x0, x1);
  // Headroom above the highest point, before rounding to nice numbers: a peak of 40 gives 44 here,
  // a peak of 200 on the right axis 210.
  left->setRange(0, extent(lines.first, false).second * 1.1);
  right->setRange(0, extent(lines.second, false).second * 1.05);
  for (QValueAxis* a : {x, left, right}) a->applyNiceNumbers();
  chart.addAxis(x, Qt::AlignBottom);
  chart.addAxis(left, Qt::AlignLeft);
  chart.addAxis(right, Qt::AlignRight);
  QLineSeries* first = line(lines.firstName, kFirstLineColour, lines.first);
  QLineSeries* second = line(lines.secondName, kSecondLineColour, lines.second);
  chart.addSeries(first);
  // attachAxis works only once both the series and the axis belong to the chart.
  first->attachAxis(x);
  first->attachAxis(left);
  chart.addSeries(second);
  second->attachAxis(x);
  second->attachAxis(right);
}

bool RenderChart(QChart& chart, QSize size, bool svg, QByteArray* bytes, QString* reason) {
  // Drawn through a scene of its own; the chart goes back to where it was (a view, or nowhere).
  QGraphicsScene* home = chart.scene();
  const QRectF geometry = chart.geometry();
  if (home) home->removeItem(&chart);
  QGraphicsScene scene;
  scene.addItem(&chart);
  chart.setGeometry(QRectF(QPointF(0, 0), size));
  scene.setSceneRect(QRectF(QPointF(0, 0), size));
  bytes->clear();
  QBuffer buffer(bytes);
  buffer.open(QIODevice::WriteOnly);
  bool drawn = true;
  if (svg) {
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(chart.title());
    QPainter painter(&generator);
    scene.render(&painter);
  } else {
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
      *reason = QStringLiteral("no memory for a picture of %1 x %2 pixels").arg(size.width()).arg(size.height());
      drawn = false;
    } else {
      image.fill(Qt::white);
      {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter);
      }
      drawn = image.save(&buffer, "PNG");
      if (!drawn) *reason = QStringLiteral("the picture could not be encoded as PNG");
    }
  }
  // A scene deletes the items it still holds, so the chart must leave before the local scene is
  // destroyed; failed drawings pass here too.
  scene.removeItem(&chart);
  if (home) {
    home->addItem(&chart);
    chart.setGeometry(geometry);
  }
  return drawn;
}

}  // namespace veltrane
