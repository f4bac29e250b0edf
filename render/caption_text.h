#pragma once
// The caption's text (caption.h draws it): Qt Core only, so that a tool that draws its text elsewhere
// needs no Qt Gui to make it.

#include <QString>

#include <cstdint>

#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace veltrane {

// Two lines: "cycle 3,000 · 9,560 collisions", then "free 20000 · flux 500 · diameter 0.01 ·
// step 0.0025 · distribution 2 · seed 1".
QString CaptionText(const Simulation& sim, const ParameterTexts& shown, Distribution distribution, uint64_t seed);

}  // namespace veltrane
