#pragma once
// The window's run is the run loop of every front end (runs/run_loop.h); its texts as the window's
// boxes take them.

#include <QString>

#include "runs/run_loop.h"

namespace veltrane {

using runs::CyclesBetween;
using runs::RunLoop;

// "m : ss" from 60 seconds on, plain seconds below.
inline QString ElapsedText(int32_t seconds) { return QString::fromStdString(runs::ElapsedText(seconds)); }

}  // namespace veltrane
