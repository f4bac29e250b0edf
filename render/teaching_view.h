#pragma once
// The teaching view: the field picture with the strikes made visible (strike_marks.h), for a class at
// the back of a room, and a legend that names the colours. The plain picture is never touched: the view
// is drawn into a picture of its own, from the plain one.

#include <QImage>

class QPainter;

#include "render/strike_marks.h"

namespace veltrane {

enum class FieldViewKind { Plain, Strikes };

// The legend's box, at the top left of the field, in picture pixels.
inline constexpr int kLegendWidth = 300, kLegendHeight = 96;

// The teaching view of `plain` (the field as drawn for these particles, Format_RGB32) into `out`, same
// size, its marks sized for a picture of that size. With `legend`, the legend's box at the top left (it
// needs a Qt application for its text).
void DrawTeachingView(const StrikeMarks& marks, const QImage& plain, const Simulation& sim, QImage& out, bool legend = true,
                      MarkSize size = MarkSize::Normal);

// The marks over `shown`, the whole field already scaled to its size (a screen's), sized for it;
// `ringed` a free granule ringed in white (StrikeMarks::DrawOver).
void DrawMarksOver(const StrikeMarks& marks, const Simulation& sim, QImage& shown, MarkSize size, int32_t ringed = 0);

// The legend's box at the painter's origin, `scale` times its size in the picture (a presentation
// shows it larger than the picture on the screen would).
void DrawLegend(QPainter& painter, double scale);

}  // namespace veltrane
