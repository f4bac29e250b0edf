/*
 * Draws a marked copy of the field picture that shows which granules have been struck, which of
 * them recently, and where the flux granules are. StrikeMarks keeps one cycle number per slot in
 * seenAt_, -1 meaning no strike seen. Begin sets it up from a simulation's present state, Observe
 * dates new strikes as the simulation runs, and Draw reads it through Fresh to choose the mark.
 * Draw places marks at DrawnX and DrawnY, so these must belong to the plain picture it is given.
 */
#include "teaching_view.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace veltrane {
namespace {

// Slots count from 1, so entry 0 is unused.
constexpr auto kSlotCount = static_cast<std::size_t>(MaxParticles) + 1;

// A square of side 2 * half + 1 centred on (column, row from the bottom), cut at the picture's edges.
void Square(QImage& image, int64_t column, int64_t rowFromBottom, int half, QRgb colour) {
  const int64_t w = image.width(), h = image.height();
  for (int64_t r = rowFromBottom - half; r <= rowFromBottom + half; ++r) {
    if (r < 0 || r >= h) continue;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(h - 1 - r)));
    // Clipping in 64 bits lets far-off positions simply give an empty loop. Column 2 with half 4
    // paints columns 0 to 6.
    for (int64_t c = std::max<int64_t>(column - half, 0); c <= std::min<int64_t>(column + half, w - 1); ++c) line[c] = colour;
  }
}

// The cycles from `from` to `now` on a count that wraps from 2147483647 to 0.
int64_t CyclesSince(int32_t from, int32_t now) {
  // From 2147483646 to 1 this gives 1 + 1 + 1 = 3 cycles: to 2147483647, to 0, to 1.
  return now >= from ? int64_t{now} - from : int64_t{now} + (int64_t{INT32_MAX} - from) + 1;
}

}  // namespace

StrikeMarks::StrikeMarks() : seenAt_(kSlotCount, -1) {}

void StrikeMarks::Clear() { std::fill(seenAt_.begin(), seenAt_.end(), -1); }

void StrikeMarks::Begin(const Simulation& sim) {
  Clear();
  // As if seen kFreshCycles cycles ago, on the count that wraps from 2147483647 to 0.
  const int32_t long_ago = sim.Cycles >= kFreshCycles ? sim.Cycles - kFreshCycles : sim.Cycles + (INT32_MAX - kFreshCycles) + 1;
  const ParticleTable& p = sim.Particles();
  for (std::size_t s = 1; s <= static_cast<std::size_t>(sim.TotalCount); ++s) {
    // Strikes older than the marking have no known date. Exactly kFreshCycles ago already counts
    // as not fresh, because Fresh tests with less-than.
    if (p.IsFlux[s] == 0 && p.Hit[s] != 0) seenAt_[s] = long_ago;
  }
}

void StrikeMarks::Observe(const Simulation& sim) {
  const ParticleTable& p = sim.Particles();
  const auto total = static_cast<std::size_t>(sim.TotalCount);
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] != 0 || p.Hit[s] == 0) {
      seenAt_[s] = -1;  // not struck (or wrapped since): a later strike is fresh again
    } else if (seenAt_[s] < 0) {
      // Only the first sighting is dated; later calls leave it alone. The date is that of the
      // call, so rare calls date strikes late.
      seenAt_[s] = sim.Cycles;
    }
  }
  // Slots beyond the present count are cleared, so a particle placed there later inherits no old
  // date.
  std::fill(seenAt_.begin() + static_cast<std::ptrdiff_t>(total) + 1, seenAt_.end(), -1);
}

bool StrikeMarks::Fresh(const Simulation& sim, int32_t slot) const {
  const int32_t seen = seenAt_[static_cast<std::size_t>(slot)];
  return seen >= 0 && CyclesSince(seen, sim.Cycles) < kFreshCycles;
}

void StrikeMarks::Draw(const QImage& plain, const Simulation& sim, QImage& out, bool legend) const {
  // The buffer is reused from call to call; equal size and format are what allow the single copy
  // below.
  if (out.size() != plain.size() || out.format() != plain.format()) out = QImage(plain.size(), plain.format());
  std::memcpy(out.bits(), plain.constBits(), static_cast<std::size_t>(plain.sizeInBytes()));
  const ParticleTable& p = sim.Particles();
  const auto total = static_cast<std::size_t>(sim.TotalCount);
  // Struck granules first, fresh ones over them, the flux strokes over all.
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] == 0 && p.Hit[s] != 0 && !Fresh(sim, static_cast<int32_t>(s))) {
      Square(out, p.DrawnX[s], p.DrawnY[s], kStruckHalf, kStruckColour);
    }
  }
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] == 0 && p.Hit[s] != 0 && Fresh(sim, static_cast<int32_t>(s))) {
      // The larger square goes first, so that the struck colour stays visible in its middle.
      Square(out, p.DrawnX[s], p.DrawnY[s], kFreshHalf, kFreshColour);
      Square(out, p.DrawnX[s], p.DrawnY[s], kStruckHalf, kStruckColour);
    }
  }
  const int64_t h = out.height(), w = out.width();
  for (std::size_t s = 1; s <= total; ++s) {
    if (p.IsFlux[s] != 1) continue;
    for (int64_t r = p.DrawnY[s] - 1; r <= p.DrawnY[s] + 1; ++r) {
      if (r < 0 || r >= h) continue;
      auto* line = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(h - 1 - r)));
      // Widened to 64 bits before adding, then cut at both edges: a stroke from column 990 of 1000
      // covers 990 to 999.
      for (int64_t c = std::max<int64_t>(p.DrawnX[s], 0); c < std::min<int64_t>(int64_t{p.DrawnX[s]} + 16, w); ++c) {
        line[c] = kFluxMarkColour;
      }
    }
  }
  // Text needs fonts, and those need a QGuiApplication. Without one the marks are complete and
  // only the legend is left out.
  if (!legend || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRect(0, 0, kLegendWidth, kLegendHeight), QColor(0, 0, 0, 200));
  painter.setPen(QColor(120, 120, 120));
  // A one-pixel outline reaches one pixel beyond the given width and height, hence the - 1.
  painter.drawRect(QRect(0, 0, kLegendWidth - 1, kLegendHeight - 1));
  QFont font = painter.font();
  font.setPixelSize(18);
  painter.setFont(font);
  const struct {
    QRgb colour;
    int half;
    QString text;
  } rows[] = {{kStruckColour, 4, QStringLiteral("struck since it last wrapped")},
              {kFreshColour, 6, QStringLiteral("struck in the last %1 cycles").arg(kFreshCycles)},
              {kFluxMarkColour, 0, QStringLiteral("flux granule")}};
  for (int k = 0; k < 3; ++k) {
    // Row centres lie at 18, 46 and 74. A half of 0 selects the flat stroke instead of a square.
    const int y = 18 + k * 28;
    if (rows[k].half > 0) {
      painter.fillRect(QRect(18 - rows[k].half, y - rows[k].half, 2 * rows[k].half + 1, 2 * rows[k].half + 1), QColor(rows[k].colour));
      if (rows[k].colour == kFreshColour) painter.fillRect(QRect(18 - 2, y - 2, 5, 5), QColor(kStruckColour));
    } else {
      painter.fillRect(QRect(8, y - 1, 20, 3), QColor(rows[k].colour));
    }
    painter.setPen(QColor(235, 235, 235));
    painter.drawText(QPoint(40, y + 6), rows[k].text);
  }
}

}  // namespace veltrane
