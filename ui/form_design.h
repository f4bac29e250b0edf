#pragma once
// What the window's files share of the design's layout (form_layout.cpp holds the tables).

#include <QFont>
#include <QRect>

namespace veltrane {

// The panel's font, Calibri (Carlito, its metric twin, where Calibri is missing), in pixels.
QFont PanelFont(int pixelSize, bool underline = false);
// The distribution group's rectangle in the design: its four tick boxes and captions are placed in it.
QRect DistributionGroupDesign();

}  // namespace veltrane
