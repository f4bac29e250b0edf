#pragma once
// Fixed dimensions of the world, the grid and the picture. They never change while the program runs;
// the grid's cell arithmetic relies on the world being exactly 10 x 10 (see grid.cpp).

#include <cstdint>

namespace veltrane {

inline constexpr double WorldWidth = 10.0;
inline constexpr double WorldHeight = 10.0;
inline constexpr int32_t FieldWidthPx = 1000;
inline constexpr int32_t FieldHeightPx = 1000;

// The table's sizes: the most granules and flux granules a layout has (see rules in parameters.h), and
// the fewest free granules.
inline constexpr int32_t MaxParticles = 50000;
inline constexpr int32_t MaxFluxCount = 500;
inline constexpr int32_t MinFreeCount = 1000;

// Cells per axis. Cell (i, j) has column i = 1..GridSize along x and row j = 1..GridSize along y.
inline constexpr int32_t GridSize = 20;

}  // namespace veltrane
