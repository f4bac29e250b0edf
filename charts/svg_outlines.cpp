#include "charts/svg_outlines.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace veltrane {

namespace {

// A coordinate to a hundredth of a pixel, without trailing zeros.
QString Number(double v) {
  QString shown = QString::number(std::round(v * 100) / 100, 'f', 2);
  while (shown.endsWith(QLatin1Char('0'))) shown.chop(1);
  if (shown.endsWith(QLatin1Char('.'))) shown.chop(1);
  return shown == QLatin1String("-0") ? QStringLiteral("0") : shown;
}

// The paths' coordinates to a hundredth of a pixel, far finer than any screen or print shows: outlines
// written with six digits make a figure many times larger.
QString Rounded(const QString& svg) {
  static const QRegularExpression data(QStringLiteral(" d=\"([^\"]*)\""));
  static const QRegularExpression number(QStringLiteral("-?[0-9]*\\.?[0-9]+(?:e[-+]?[0-9]+)?"));
  QString out;
  out.reserve(svg.size());
  qsizetype at = 0;
  for (auto d = data.globalMatch(svg); d.hasNext();) {
    const QRegularExpressionMatch m = d.next();
    out += QStringView(svg).mid(at, m.capturedStart(1) - at);
    const QString path = m.captured(1);
    qsizetype from = 0;
    for (auto n = number.globalMatch(path); n.hasNext();) {
      const QRegularExpressionMatch v = n.next();
      out += QStringView(path).mid(from, v.capturedStart() - from);
      out += Number(v.captured().toDouble());
      from = v.capturedEnd();
    }
    out += QStringView(path).mid(from);
    at = m.capturedEnd(1);
  }
  out += QStringView(svg).mid(at);
  return out;
}

// An outline as SVG path data.
QString PathData(const QPainterPath& path) {
  QString d;
  for (int k = 0; k < path.elementCount(); ++k) {
    const QPainterPath::Element e = path.elementAt(k);
    const QString point = Number(e.x) + QLatin1Char(',') + Number(e.y);
    if (e.isMoveTo()) {
      d += (d.isEmpty() ? QStringLiteral("M") : QStringLiteral("ZM")) + point;
    } else if (e.isLineTo()) {
      d += QLatin1Char('L') + point;
    } else if (e.isCurveTo()) {
      d += QLatin1Char('C') + point;
    } else {
      d += QLatin1Char(' ') + point;  // a curve's further points
    }
  }
  return d.isEmpty() ? d : d + QLatin1Char('Z');
}

// A glyph of a text: what it is (font, size and glyph), its outline, and where it stands from the
// text's start on its baseline.
struct Glyph {
  QString key, outline;
  QPointF at;
};

// The glyphs of a text item, laid out again from its words and font; nothing unless together they make
// exactly the outline that was drawn (then the picture draws each glyph once and places it).
std::vector<Glyph> GlyphsOf(const QTextItem& item, const QPainterPath& drawn) {
  QTextLayout layout(item.text(), item.font());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) return {};
  line.setNumColumns(static_cast<int>(item.text().size()));
  layout.endLayout();
  std::vector<Glyph> glyphs;
  QPainterPath together;
  together.setFillRule(Qt::WindingFill);
  for (const QGlyphRun& run : line.glyphRuns()) {
    const QRawFont font = run.rawFont();
    const QString face = QStringLiteral("%1-%2-%3-%4")
                             .arg(font.familyName(), font.styleName())
                             .arg(font.pixelSize())
                             .arg(font.weight());
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype k = 0; k < indexes.size(); ++k) {
      const QPainterPath outline = font.pathForGlyph(indexes[k]);
      const QPointF at = positions[k] - QPointF(line.x(), line.ascent());
      together.addPath(outline.translated(at));
      if (outline.isEmpty()) continue;  // a space
      glyphs.push_back({face + QLatin1Char('-') + QString::number(indexes[k]), PathData(outline), at});
    }
  }
  const QRectF a = together.boundingRect(), b = drawn.boundingRect();
  const double apart = std::max({std::abs(a.left() - b.left()), std::abs(a.top() - b.top()), std::abs(a.right() - b.right()),
                                 std::abs(a.bottom() - b.bottom())});
  if (glyphs.empty() || apart > 0.01 || together.elementCount() != drawn.elementCount()) return {};
  return glyphs;
}

}  // namespace

// Hands every drawing on to a painter on a QSvgGenerator, but text: QPaintEngine's own drawTextItem
// fills the glyphs' outlines as one path (QSvgGenerator's would write a <text> element that names the
// font). Polygons go on as paths too, so that each path of the picture is one drawPath here and the
// words of a text can be given to its outline afterwards.
class OutlineEngine : public QPaintEngine {
 public:
  // What QSvgGenerator itself can draw: the painter emulates the rest, as it would there.
  static constexpr PaintEngineFeatures kFeatures = PaintEngineFeatures(AllFeatures & ~PatternBrush & ~PerspectiveTransform &
                                                                       ~ConicalGradientFill & ~PorterDuff);

  OutlineEngine(QSize size, QRect viewBox, int resolution, const QString& title, const QString& description)
      : QPaintEngine(kFeatures) {
    buffer_.setBuffer(&svg_);
    buffer_.open(QIODevice::WriteOnly);
    generator_.setOutputDevice(&buffer_);
    generator_.setSize(size);
    generator_.setViewBox(viewBox);
    generator_.setResolution(resolution);
    generator_.setTitle(title);
    generator_.setDescription(description);
  }

  const QSvgGenerator& Generator() const { return generator_; }

  bool begin(QPaintDevice*) override { return target_.begin(&generator_); }
  bool end() override { return target_.end(); }
  Type type() const override { return User; }

  void updateState(const QPaintEngineState& now) override {
    const DirtyFlags dirty = now.state();
    if (dirty & DirtyTransform) target_.setTransform(now.transform());
    if (dirty & DirtyPen) target_.setPen(now.pen());
    if (dirty & DirtyBrush) target_.setBrush(now.brush());
    if (dirty & DirtyBrushOrigin) target_.setBrushOrigin(now.brushOrigin());
    if (dirty & DirtyBackground) target_.setBackground(now.backgroundBrush());
    if (dirty & DirtyBackgroundMode) target_.setBackgroundMode(now.backgroundMode());
    if (dirty & DirtyFont) target_.setFont(now.font());
    if (dirty & DirtyHints) {
      target_.setRenderHints(~now.renderHints(), false);
      target_.setRenderHints(now.renderHints(), true);
    }
    if (dirty & DirtyCompositionMode) target_.setCompositionMode(now.compositionMode());
    if (dirty & DirtyOpacity) target_.setOpacity(now.opacity());
    if (dirty & (DirtyClipPath | DirtyClipRegion)) {
      if (now.clipOperation() == Qt::NoClip) {
        target_.setClipping(false);
      } else if (dirty & DirtyClipPath) {
        target_.setClipPath(now.clipPath(), now.clipOperation());
      } else {
        target_.setClipRegion(now.clipRegion(), now.clipOperation());
      }
    }
    if (dirty & DirtyClipEnabled) target_.setClipping(now.isClipEnabled());
  }

  void drawPath(const QPainterPath& path) override {
    target_.drawPath(path);
    if (inText_) textPath_ = path;
    ++paths_;
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (mode == PolylineMode) {
      target_.drawPolyline(points, count);
      return;
    }
    QPainterPath path;
    path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
    path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
    path.closeSubpath();
    drawPath(path);
  }
  void drawRects(const QRectF* rects, int count) override { target_.drawRects(rects, count); }
  void drawLines(const QLineF* lines, int count) override { target_.drawLines(lines, count); }
  void drawEllipse(const QRectF& r) override { target_.drawEllipse(r); }
  void drawPoints(const QPointF* points, int count) override { target_.drawPoints(points, count); }
  void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override { target_.drawPixmap(r, pixmap, source); }
  void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& at) override { target_.drawTiledPixmap(r, pixmap, at); }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& source, Qt::ImageConversionFlags flags) override {
    target_.drawImage(r, image, source, flags);
  }
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    const int before = paths_;
    inText_ = true;
    textPath_.reset();
    QPaintEngine::drawTextItem(at, item);  // the outlines, filled with the pen's brush, by drawPath
    inText_ = false;
    const QString words = item.text().trimmed();
    if (paths_ != before + 1 || !textPath_ || words.isEmpty()) return;
    texts_[before] = {words, GlyphsOf(item, *textPath_)};
  }

  // The picture: each text's words as the title of its group, its glyphs each drawn once in the
  // picture's <defs> and placed where they stand (else the outline as one path), and no font attributes
  // (QSvgGenerator gives them to every group; no element holds text).
  QByteArray Svg() const {
    QString svg = QString::fromUtf8(svg_);
    static const QRegularExpression fonts(QStringLiteral("\\s*font-(family|size|weight|style)=\"[^\"]*\""));
    svg.remove(fonts);
    // Its size in pixels, as its view box: every renderer shows it so (one in millimetres comes out at
    // 1125 pixels where 90 of them make an inch, at 1200 where 96 do).
    static const QRegularExpression size(QStringLiteral("<svg width=\"[^\"]*\" height=\"[^\"]*\""));
    svg.replace(size, QStringLiteral("<svg width=\"%1\" height=\"%2\"").arg(generator_.size().width()).arg(generator_.size().height()));
    svg = Rounded(svg);
    static const QRegularExpression path(QStringLiteral("<path\\b[^>]*?/>"));
    QList<QRegularExpressionMatch> found;
    for (auto m = path.globalMatch(svg); m.hasNext();) found.append(m.next());
    // Only where every path drawn is one element of the picture can each text find its own.
    const qsizetype defsEnd = svg.indexOf(QLatin1String("</defs>"));
    if (found.size() != paths_) return svg.toUtf8();
    // Each glyph named in the order it first comes: glyph-1, glyph-2…
    std::map<QString, QString> names;
    QString defs;
    for (const auto& [place, text] : texts_) {
      for (const Glyph& g : text.glyphs) {
        const auto [at, fresh] = names.emplace(g.key, QStringLiteral("glyph-%1").arg(names.size() + 1));
        if (fresh) defs += QStringLiteral("<path id=\"%1\" d=\"%2\"/>\n").arg(at->second, g.outline);
      }
    }
    for (auto t = texts_.rbegin(); t != texts_.rend(); ++t) {  // from the end: the places before stay
      const QRegularExpressionMatch& m = found[t->first];
      QString drawn = QStringLiteral("<g><title>%1</title>").arg(t->second.words.toHtmlEscaped());
      if (defsEnd < 0 || m.capturedStart() < defsEnd || t->second.glyphs.empty()) {
        drawn += m.captured();
      } else {
        for (const Glyph& g : t->second.glyphs) {
          drawn += QStringLiteral("<use xlink:href=\"#%1\" x=\"%2\" y=\"%3\"/>").arg(names[g.key], Number(g.at.x()), Number(g.at.y()));
        }
      }
      svg.replace(m.capturedStart(), m.capturedLength(), drawn + QStringLiteral("</g>"));
    }
    if (defsEnd >= 0) svg.insert(defsEnd, defs);
    return svg.toUtf8();
  }

 private:
  QByteArray svg_;
  QBuffer buffer_;
  QSvgGenerator generator_;
  QPainter target_;
  int paths_ = 0;  // the paths drawn, in order
  bool inText_ = false;
  std::optional<QPainterPath> textPath_;  // the outline of the text being drawn
  struct Text {
    QString words;
    std::vector<Glyph> glyphs;  // empty: the outline is kept whole
  };
  std::map<int, Text> texts_;  // each text by the place of its outline among the paths
};

OutlinedSvg::OutlinedSvg(QSize size, QRect viewBox, int resolution, const QString& title, const QString& description)
    : engine_(std::make_unique<OutlineEngine>(size, viewBox, resolution, title, description)) {}

OutlinedSvg::~OutlinedSvg() = default;

QPaintEngine* OutlinedSvg::paintEngine() const { return engine_.get(); }

QByteArray OutlinedSvg::Svg() const { return engine_->Svg(); }

int OutlinedSvg::metric(PaintDeviceMetric metric) const {
  // The generator's own, so that everything is laid out as it would be there.
  const QSvgGenerator& g = engine_->Generator();
  switch (metric) {
    case PdmWidth: return g.width();
    case PdmHeight: return g.height();
    case PdmWidthMM: return g.widthMM();
    case PdmHeightMM: return g.heightMM();
    case PdmNumColors: return g.colorCount();
    case PdmDepth: return g.depth();
    case PdmDpiX: return g.logicalDpiX();
    case PdmDpiY: return g.logicalDpiY();
    case PdmPhysicalDpiX: return g.physicalDpiX();
    case PdmPhysicalDpiY: return g.physicalDpiY();
    case PdmDevicePixelRatio: return static_cast<int>(g.devicePixelRatio());
    case PdmDevicePixelRatioScaled: return static_cast<int>(g.devicePixelRatio() * devicePixelRatioFScale());
    default: return QPaintDevice::metric(metric);
  }
}

}  // namespace veltrane
