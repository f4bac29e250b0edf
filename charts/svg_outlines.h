#pragma once
// An SVG picture whose text is drawn as outlines: the glyphs as Qt laid them out, filled as paths, so
// that a figure looks the same on any computer, with or without its font (an SVG that names a font the
// reader lacks is drawn in another one, whose text is wider or narrower and reflows). Each outline keeps
// its words as its <title>, for search, copying and screen readers; no element names a font. Its size is
// given in pixels, which every renderer takes alike.
//
// Paint on it once with a QPainter as on a QSvgGenerator, end the painter, then take Svg().

#include <QByteArray>
#include <QPaintDevice>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

namespace veltrane {

class OutlineEngine;

class OutlinedSvg : public QPaintDevice {
 public:
  // As QSvgGenerator takes them; the title and the description are written as given.
  OutlinedSvg(QSize size, QRect viewBox, int resolution, const QString& title, const QString& description);
  ~OutlinedSvg() override;
  OutlinedSvg(const OutlinedSvg&) = delete;
  OutlinedSvg& operator=(const OutlinedSvg&) = delete;

  QPaintEngine* paintEngine() const override;
  // The picture, once the painter has ended.
  QByteArray Svg() const;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  std::unique_ptr<OutlineEngine> engine_;
};

}  // namespace veltrane
