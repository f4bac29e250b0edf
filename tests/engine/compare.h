/*
 * Reduces two simulation states to one string, empty when they agree and otherwise naming the
 * first mismatch, so a test can check for emptiness and print the text as its failure message. One
 * overload sets the engine against the reference, the other sets two engines against each other.
 * Both go from totals and counters to strikes, then particles, then cell counts and cell lists,
 * and stop at the first mismatch. That order matters: equal totals let one index walk both
 * particle tables, and equal counts come before the lists are read.
 */
#pragma once
// Field-by-field comparison of the engine with the literal reference. Doubles are compared by their
// bits, so that -0.0 against 0.0 or a NaN payload would show as a difference too.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "reference/literal_simulation.h"
#include "veltrane/grid_view.h"
#include "veltrane/simulation.h"

namespace veltrane::testing {

// Two NaNs with the same bits count as equal here, where == would call them different.
inline bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Empty when two lists of a cycle's strikes are equal, otherwise the first difference.
inline std::string StrikesDiffer(std::span<const Strike> a, std::span<const Strike> b, const char* names) {
  std::ostringstream out;
  // Runs to the longer length, so a surplus strike is reported too: with 2 strikes against 3, k =
  // 2 prints "none" for the first list.
  for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
    if (k < a.size() && k < b.size() && a[k].free == b[k].free && a[k].flux == b[k].flux) continue;
    out << "strike " << k << " of the last cycle (" << names << "): ";
    if (k < a.size()) out << a[k].free << " by " << a[k].flux; else out << "none";
    out << " against ";
    if (k < b.size()) out << b[k].free << " by " << b[k].flux; else out << "none";
    return out.str();
  }
  return {};
}

// Empty when equal, otherwise a description of the first difference.
inline std::string FirstDifference(const Simulation& fast, literal::LiteralSimulation& ref, bool withGrid = true) {
  std::ostringstream out;
  // 17 significant digits tell any two different finite doubles apart, so a mismatch in the last
  // bit still shows in the message.
  out.precision(17);
  // Must come first: the particle loop below takes its bound from the engine alone and indexes
  // both tables with it.
  if (fast.TotalCount != ref.TotalCount || fast.FreeCount != ref.FreeCount) return "counts differ";
  if (fast.Cycles != ref.Cycles) {
    out << "Cycles: engine " << fast.Cycles << ", reference " << ref.Cycles;
    return out.str();
  }
  if (fast.Collisions != ref.Collisions) {
    out << "Collisions: engine " << fast.Collisions << ", reference " << ref.Collisions;
    return out.str();
  }
  // Compared before the particles, so a wrong strike is named itself rather than through the
  // headings it turned.
  if (std::string d = StrikesDiffer(fast.LastStrikes(), ref.LastStrikes, "engine, reference"); !d.empty()) return d;
  // Granules are numbered from 1, and the reference is indexed by that same number, so its element
  // 0 is not compared.
  for (int32_t i = 1; i <= fast.TotalCount; ++i) {
    const TParticle a = fast.Particles().Record(i);
    const TParticle& b = ref.Particles[static_cast<std::size_t>(i)];
    auto report = [&](const char* field, auto x, auto y) {
      out << "particle " << i << " field " << field << ": engine " << x << ", reference " << y;
      return out.str();
    };
    if (!SameBits(a.X, b.X)) return report("X", a.X, b.X);
    if (!SameBits(a.Y, b.Y)) return report("Y", a.Y, b.Y);
    if (!SameBits(a.Angle, b.Angle)) return report("Angle", a.Angle, b.Angle);
    if (!SameBits(a.VX, b.VX)) return report("VX", a.VX, b.VX);
    if (!SameBits(a.VY, b.VY)) return report("VY", a.VY, b.VY);
    if (a.Hit != b.Hit) return report("Hit", a.Hit, b.Hit);
    if (a.IsFlux != b.IsFlux) return report("IsFlux", int{a.IsFlux}, int{b.IsFlux});
    if (a.DrawnX != b.DrawnX) return report("DrawnX", a.DrawnX, b.DrawnX);
    if (a.DrawnY != b.DrawnY) return report("DrawnY", a.DrawnY, b.DrawnY);
  }
  if (!withGrid) return {};
  // Row and column 0 of the counts belong to no cell: they stay 0.
  for (int32_t i = 0; i <= GridSize; ++i) {
    for (int32_t j = 0; j <= GridSize; ++j) {
      if (fast.GridCount[i][j] != ref.GridCount[i][j]) {
        out << "GridCount[" << i << "][" << j << "]: engine " << fast.GridCount[i][j] << ", reference "
            << ref.GridCount[i][j];
        return out.str();
      }
    }
  }
  // Every cell's list, in order: one pass over the engine's entries.
  std::vector<std::vector<int32_t>> lists(static_cast<std::size_t>((GridSize + 1) * (GridSize + 1)));
  // The callback cannot return from this function, so it only notes an entry outside the cells;
  // the result is reported after the pass.
  bool outside = false;
  GridView(const_cast<Simulation&>(fast)).ForEachGridEntry([&](int32_t i, int32_t j, int32_t n) {
    outside = outside || i < 1 || j < 1 || i > GridSize || j > GridSize;
    // Row i, column j maps to i * (GridSize + 1) + j, so cell (1, 2) is slot GridSize + 3.
    // Appending keeps the order of the pass, which matters because the first flux granule in a
    // cell's list takes the strike.
    lists[static_cast<std::size_t>(i * (GridSize + 1) + j)].push_back(n);
  });
  if (outside) return "the engine lists a granule in row or column 0, which is no cell";
  for (int32_t i = 1; i <= GridSize; ++i) {
    for (int32_t j = 1; j <= GridSize; ++j) {
      const auto& list = lists[static_cast<std::size_t>(i * (GridSize + 1) + j)];
      // The reference's count can serve as the bound because the counts were found equal above.
      // The reference numbers entries from 1, the vector from 0.
      for (int32_t k = 1; k <= ref.GridCount[i][j]; ++k) {
        if (list[static_cast<std::size_t>(k - 1)] != ref.GridList(i, j, k)) {
          out << "entry " << k << " of cell (" << i << ", " << j << "): engine " << list[static_cast<std::size_t>(k - 1)]
              << ", reference " << ref.GridList(i, j, k);
          return out.str();
        }
      }
    }
  }
  return {};
}

// Empty when two engines hold the same state (every particle field, the counters, the cell counts and
// every cell's list), otherwise a description of the first difference.
inline std::string FirstDifference(const Simulation& a, const Simulation& b) {
  std::ostringstream out;
  out.precision(17);
  if (a.TotalCount != b.TotalCount || a.FreeCount != b.FreeCount) return "counts differ";
  if (a.Cycles != b.Cycles || a.Collisions != b.Collisions) {
    out << "Cycles/Collisions: " << a.Cycles << "/" << a.Collisions << " against " << b.Cycles << "/" << b.Collisions;
    return out.str();
  }
  if (std::string d = StrikesDiffer(a.LastStrikes(), b.LastStrikes(), "one engine, the other"); !d.empty()) return d;
  for (int32_t i = 1; i <= a.TotalCount; ++i) {
    const TParticle x = a.Particles().Record(i);
    const TParticle y = b.Particles().Record(i);
    if (!SameBits(x.X, y.X) || !SameBits(x.Y, y.Y) || !SameBits(x.Angle, y.Angle) || !SameBits(x.VX, y.VX) ||
        !SameBits(x.VY, y.VY) || x.Hit != y.Hit || x.IsFlux != y.IsFlux || x.DrawnX != y.DrawnX || x.DrawnY != y.DrawnY) {
      // Shows only X, Y, Angle and Hit: if the mismatch lies in another field, such as VX or
      // DrawnX, the printed pairs look equal.
      out << "particle " << i << ": X " << x.X << "/" << y.X << ", Y " << x.Y << "/" << y.Y << ", Angle " << x.Angle
          << "/" << y.Angle << ", Hit " << x.Hit << "/" << y.Hit;
      return out.str();
    }
  }
  // Starts at 1, so row and column 0 are not compared here, unlike in the overload above.
  for (int32_t i = 1; i <= GridSize; ++i) {
    for (int32_t j = 1; j <= GridSize; ++j) {
      if (a.GridCount[i][j] != b.GridCount[i][j]) {
        out << "GridCount[" << i << "][" << j << "]: " << a.GridCount[i][j] << " against " << b.GridCount[i][j];
        return out.str();
      }
    }
  }
  std::vector<int64_t> entries[2];
  GridView(const_cast<Simulation&>(a)).ForEachGridEntry([&](int32_t i, int32_t j, int32_t n) {
    // Packs the cell index into the upper 32 bits and the granule number into the lower: slot 45,
    // granule 7 becomes 45 * 2^32 + 7.
    entries[0].push_back((int64_t{i * (GridSize + 1) + j} << 32) | n);
  });
  GridView(const_cast<Simulation&>(b)).ForEachGridEntry([&](int32_t i, int32_t j, int32_t n) {
    entries[1].push_back((int64_t{i * (GridSize + 1) + j} << 32) | n);
  });
  // Comparing whole vectors also catches missing or extra entries, and requires both engines to
  // hand out their cells in the same order.
  if (entries[0] != entries[1]) return "the cell lists differ";
  return {};
}

}  // namespace veltrane::testing
