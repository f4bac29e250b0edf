#pragma once
// A caption along the bottom of the field picture, for movies and shots shown to a class: the count,
// the collisions and the run's parameters, white on a dark band that keeps it legible over any field.
// Drawing it needs a Qt GUI application (fonts).

#include <QImage>
#include <QString>

#include <cstdint>

#include "render/caption_text.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace veltrane {

inline constexpr int kCaptionHeight = 68;  // the band, in picture pixels
inline constexpr int kCaptionTextPixels = 28;  // its first line; the second three quarters of it

// The band and the text over the bottom kCaptionHeight rows of `picture`.
void DrawCaption(QImage& picture, const QString& text);

}  // namespace veltrane
