#pragma once
// The field picture as a QImage (Format_RGB32): the drawing of field_pixels.h, for the window and the
// batch tool.

#include <QImage>

#include "render/field_pixels.h"

namespace veltrane {

// A new field picture: FieldWidthPx x FieldHeightPx, black.
QImage NewField();

class FieldRenderer {
 public:
  // See FieldPainter; the picture is a field of NewField's size and format.
  void DrawParticles(QImage& field, Simulation& sim) { painter_.DrawParticles(Bits(field), sim); }
  void Record(Simulation& sim) { painter_.Record(sim); }
  void Paint(QImage& field, const Simulation& sim) { painter_.Paint(Bits(field), sim); }
  static void ClearField(QImage& field) { FieldPainter::ClearField(Bits(field)); }

 private:
  static uint32_t* Bits(QImage& field);
  FieldPainter painter_;
};

}  // namespace veltrane
