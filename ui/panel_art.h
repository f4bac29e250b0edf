#pragma once
// Pictures the window draws in code: the panel's background and the two tick-box pictures.

#include <QImage>

namespace veltrane {

// 220 x 1000: slate blue at the left edge (61, 76, 108) to dark navy at the right (2, 44, 79), the
// same in every row but for a slight grain (a fixed pattern, the same at every start).
QImage PanelBackground();

// 15 x 15: a one-pixel grey frame (112, 112, 112) around a white square, with or without a dark grey
// tick (darkest pixels 55, 52, 53).
QImage TickBox(bool ticked);

// The program's icon, size x size: the panel's colours, free granules, the strips and flux strokes (the same
// picture as the installed SVG icon).
QImage AppIcon(int size);

}  // namespace veltrane
