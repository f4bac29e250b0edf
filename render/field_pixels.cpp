#include "render/field_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/pixels_kernel.h"
#include "veltrane/simd.h"

namespace veltrane {
namespace {

// Pixels of n positions: PixelColumn and PixelRow, several at a time where the processor allows. The
// vector multiplications, divisions and truncating conversions are the same IEEE operations, and the
// vector conversion gives INT32_MIN for NaN and out-of-range values, as TruncatedPixel does.
using PixelsFn = void (*)(const double*, const double*, int32_t*, int32_t*, std::size_t);

template <std::size_t (*Kernel)(const double*, const double*, int32_t*, int32_t*, std::size_t)>
void PixelsWith(const double* X, const double* Y, int32_t* column, int32_t* row, std::size_t n) {
  const std::size_t done = Kernel(X, Y, column, row, n);
  kernels::Pixels<lanes::Scalar>(X + done, Y + done, column + done, row + done, n - done);
}

#if VELTRANE_X86_VECTORS
const PixelsFn ComputePixels = ForVectorPath<PixelsFn>(PixelsWith<kernels::Pixels<lanes::Scalar>>,
                                                       PixelsWith<kernels::Pixels<lanes::Sse2>>,
                                                       PixelsWith<kernels::PixelsAvx2>);
#elif VELTRANE_WASM_VECTORS
const PixelsFn ComputePixels = PixelsWith<kernels::Pixels<lanes::Wasm128>>;
#else
const PixelsFn ComputePixels = PixelsWith<kernels::Pixels<lanes::Scalar>>;
#endif


// Direct pixel access through the scan lines. Positions outside the world map to pixels outside the
// picture, which are ignored. Rows are counted from the bottom; an offset counts pixels from the top
// left corner, row by row.
class Pixels {
 public:
  explicit Pixels(uint32_t* bits) : bits_(bits) {}

  uint32_t* Bits() { return bits_; }

  // `length` pixels from (column, row) to the right, cut at the picture's edges.
  void Stroke(int64_t column, int64_t rowFromBottom, int64_t length, uint32_t colour) {
    if (rowFromBottom < 0 || rowFromBottom >= height_) return;
    const int64_t first = std::max<int64_t>(column, 0);
    const int64_t last = std::min<int64_t>(column + length, width_);
    uint32_t* line = bits_ + (height_ - 1 - rowFromBottom) * stride_;
    for (int64_t c = first; c < last; ++c) line[c] = colour;
  }

  void FillColumns(int first, int count, uint32_t colour) {
    for (int64_t r = 0; r < height_; ++r) std::fill(bits_ + r * stride_ + first, bits_ + r * stride_ + first + count, colour);
  }

 private:
  uint32_t* bits_;
  static constexpr int64_t stride_ = FieldWidthPx;  // offsets assume rows without padding
  static constexpr int64_t width_ = FieldWidthPx;
  static constexpr int64_t height_ = FieldHeightPx;
};

// Offsets of n pixels (column, row). Both passes use it.
using OffsetsFn = void (*)(const int32_t*, const int32_t*, int32_t*, std::size_t);

// Sets the pixels at the n offsets that are not -1 to one colour, in order.
void Fill(uint32_t* bits, const int32_t* offset, std::size_t n, uint32_t colour) {
#pragma GCC unroll 4
  for (std::size_t t = 0; t < n; ++t) {
    if (offset[t] >= 0) bits[offset[t]] = colour;
  }
}

// The first slot from i on (up to end) whose flux mark is not 0, eight marks at a time.
std::size_t NextMarked(const uint8_t* isFlux, std::size_t i, std::size_t end) {
  for (; i + 8 <= end; i += 8) {
    uint64_t eight = 0;
    std::memcpy(&eight, isFlux + i, sizeof eight);
    if (eight != 0) break;
  }
  while (i < end && isFlux[i] == 0) ++i;
  return i;
}

#if VELTRANE_X86_VECTORS
const OffsetsFn Offsets = ForVectorPath<OffsetsFn>(kernels::OffsetsScalar, kernels::OffsetsScalar,
                                                   kernels::OffsetsAvx2);  // no SSE2 version
#else
const OffsetsFn Offsets = kernels::OffsetsScalar;
#endif

}  // namespace

void FieldPainter::ClearField(uint32_t* field) { std::fill(field, field + kFieldPixels, RgbOf(kBackgroundValue)); }

FieldPainter::FieldPainter()
    : oldX_(static_cast<std::size_t>(MaxParticles) + 1), oldY_(static_cast<std::size_t>(MaxParticles) + 1),
      offset_(static_cast<std::size_t>(MaxParticles) + 1) {}

void FieldPainter::DrawParticles(uint32_t* field, Simulation& sim) {
  Record(sim);
  Paint(field, sim);
}

// The first recording after a painting keeps the pixels painted (DrawnX and DrawnY as they stand), so
// that Paint erases what is on the picture, however many recordings came between.
void FieldPainter::Record(Simulation& sim) {
  const auto& P = sim.Particles();
  const auto total = static_cast<std::size_t>(sim.TotalCount);
  Simulation::DrawnPixels drawn = sim.Drawn();
  if (!recorded_) {
    std::copy_n(drawn.DrawnX + 1, total, oldX_.data() + 1);
    std::copy_n(drawn.DrawnY + 1, total, oldY_.data() + 1);
    oldCount_ = total;
    recorded_ = true;
  }
  ComputePixels(P.X.data() + 1, P.Y.data() + 1, drawn.DrawnX + 1, drawn.DrawnY + 1, total);
}

// The erase pass blacks out the pixel painted last for every free slot, whether it moved or not: one
// that stayed is painted again on the same pixel in the draw pass, after the strips, so the picture
// comes out the same, and no comparison is needed. Flux slots erase their stroke only when it moved.
void FieldPainter::Paint(uint32_t* field, const FieldState& sim) {
  Pixels pixels(field);
  const auto& P = sim.Particles();
  const auto total = static_cast<std::size_t>(sim.TotalCount);
  const int32_t* const drawnX = P.DrawnX;
  const int32_t* const drawnY = P.DrawnY;
  const uint8_t* const isFlux = P.IsFlux;
  // Without a recording since the last painting, what is painted is where the particles are drawn.
  const int32_t* const oldX = recorded_ ? oldX_.data() : drawnX;
  const int32_t* const oldY = recorded_ ? oldY_.data() : drawnY;
  const std::size_t old = recorded_ ? oldCount_ : total;
  int32_t* const offset = offset_.data();

  const uint32_t black = RgbOf(kBackgroundValue);
  const std::size_t freeEnd = std::min(static_cast<std::size_t>(sim.FreeCount), old) + 1;
  Offsets(oldX + 1, oldY + 1, offset + 1, freeEnd - 1);
  Fill(pixels.Bits(), offset + 1, freeEnd - 1, black);
  for (std::size_t i = freeEnd; i <= old; ++i) {
    if (i > total || drawnX[i] != oldX[i] || drawnY[i] != oldY[i]) {
      pixels.Stroke(oldX[i], oldY[i], kFluxStrokeLength, black);
    }
  }
  recorded_ = false;

  // Strips, on every call: a pixel erased inside a strip ends up grey.
  for (const int first : kStripLeftColumns) pixels.FillColumns(first, kStripWidth, RgbOf(kStripValue));

  // Every particle in table order; later slots paint over earlier ones. Runs of slots marked free go
  // as a whole; a stroke between them keeps its place.
  Offsets(drawnX + 1, drawnY + 1, offset + 1, total);
  const uint32_t freeColour = RgbOf(kFreeGranuleValue);
  const uint32_t fluxColour = RgbOf(kFluxStrokeValue);
  std::size_t i = 1;
  while (i <= total) {
    const std::size_t runStart = i;
    i = NextMarked(isFlux, i, total + 1);
    Fill(pixels.Bits(), offset + runStart, i - runStart, freeColour);
    for (; i <= total && isFlux[i] != 0; ++i) {
      if (isFlux[i] == 1) pixels.Stroke(drawnX[i], drawnY[i], kFluxStrokeLength, fluxColour);
    }
  }
}

}  // namespace veltrane
