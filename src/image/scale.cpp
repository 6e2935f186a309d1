#include "image/scale.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace zodader {
namespace {

// Ordered-dither thresholds: [row parity][column parity].
constexpr std::array<std::array<int, 2>, 2> kDither = {{{0, 26}, {38, 13}}};

// Box filter over units of kUnit bytes, in place. Output unit i x W2 + j never
// lies after a source unit still to be read, so the pass runs row by row, left
// to right over the same buffer (for a 1-pixel-wide picture the second block of
// a row reads what the first has just written, as that order implies).
template <size_t kUnit>
void BoxFilter(uint8_t* buf, int32_t width, int32_t height, int factor) {
  const int32_t w2 = ReducedWidth(width, factor);
  const int32_t h2 = ReducedHeight(height, factor);
  if (width <= 0 || height <= 0) return;
  const auto w = static_cast<size_t>(width);
  const auto f = static_cast<size_t>(factor);
  const auto area = static_cast<uint32_t>(factor * factor);
  size_t out = 0;
  for (int32_t i = 0; i < h2; ++i) {
    for (int32_t j = 0; j < w2; ++j) {
      std::array<uint32_t, kUnit> sum{};
      const size_t c = f * static_cast<size_t>(j);
      for (size_t dy = 0; dy < f; ++dy) {
        // Rows past the bottom repeat the last row.
        const size_t row =
            std::min(f * static_cast<size_t>(i) + dy, static_cast<size_t>(height) - 1);
        const uint8_t* src = buf + row * w * kUnit;
        if (c + f <= w) {
          for (size_t dx = 0; dx < f; ++dx) {
            for (size_t u = 0; u < kUnit; ++u) sum[u] += src[(c + dx) * kUnit + u];
          }
        } else {
          // Columns past the width repeat the row's last pixel.
          for (size_t dx = 0; dx < f; ++dx) {
            const size_t col = std::min(c + dx, w - 1);
            for (size_t u = 0; u < kUnit; ++u) sum[u] += src[col * kUnit + u];
          }
        }
      }
      for (size_t u = 0; u < kUnit; ++u) buf[out * kUnit + u] = static_cast<uint8_t>(sum[u] / area);
      ++out;
    }
  }
}

constexpr int Level(int dither, uint8_t value) {
  return (dither - value + 255) / 51;
}

}  // namespace

int ScaleFactor(int32_t display_mode) {
  return (display_mode & 0x80) != 0 ? 2 : 4;
}

// Computed in 64 bits so that no header value can overflow.
int32_t ReducedWidth(int32_t width, int factor) {
  return static_cast<int32_t>((((int64_t{width} + factor - 1) / factor) + 1) & ~int64_t{1});
}

int32_t ReducedHeight(int32_t height, int factor) {
  return static_cast<int32_t>((int64_t{height} + factor - 1) / factor);
}

uint8_t PaletteIndex(uint8_t blue, uint8_t green, uint8_t red, int32_t row, int32_t column) {
  const int d = kDither[static_cast<size_t>(row & 1)][static_cast<size_t>(column & 1)];
  const int qb = Level(d, blue);
  const int qg = Level(d, green);
  const int qr = Level(d, red);
  return static_cast<uint8_t>(qg + 6 * qb + 18 * qr + (qb >= 3 ? 90 : 0));
}

size_t ScaleUnitsNeeded(int32_t width, int32_t height, int factor) {
  if (width < 0 || height < 0) return SIZE_MAX;
  const auto units = static_cast<size_t>(width) * static_cast<size_t>(height);
  const auto reduced = static_cast<size_t>(ReducedWidth(width, factor)) *
                       static_cast<size_t>(ReducedHeight(height, factor));
  return std::max(units, reduced);
}

void ScalePixels(std::span<uint8_t> pixels, int32_t width, int32_t height, int factor) {
  const size_t needed = ScaleUnitsNeeded(width, height, factor);
  if (needed > pixels.size() / 3) return;
  BoxFilter<3>(pixels.data(), width, height, factor);
}

void ScaleMask(std::span<uint8_t> mask, int32_t width, int32_t height, int factor) {
  const size_t needed = ScaleUnitsNeeded(width, height, factor);
  if (needed > mask.size()) return;
  BoxFilter<1>(mask.data(), width, height, factor);
}

void ReduceToPalette(std::span<uint8_t> pixels, std::span<const uint8_t> mask, int32_t w2,
                     int32_t h2) {
  if (w2 <= 0 || h2 <= 0) return;
  const size_t units = static_cast<size_t>(w2) * static_cast<size_t>(h2);
  if (units > pixels.size() / 3 || (!mask.empty() && units > mask.size())) return;
  size_t pos = 0;
  for (int32_t i = 0; i < h2; ++i) {
    for (int32_t j = 0; j < w2; ++j) {
      const uint8_t* p = pixels.data() + pos * 3;
      const uint8_t index = PaletteIndex(p[0], p[1], p[2], i, j);
      uint8_t out = index;
      if (!mask.empty()) out = mask[pos] == 255 ? static_cast<uint8_t>(255 - index) : 0;
      pixels[pos] = out;
      ++pos;
    }
  }
}

namespace {

// Whether the picture fits its buffers before and after the reduction.
bool Fits(const PdtImage& image, int factor) {
  const int64_t area = static_cast<int64_t>(image.width) * image.height;
  if (image.width < 0 || image.height < 0 || area > static_cast<int64_t>(kMaxPixels)) return false;
  const size_t needed = ScaleUnitsNeeded(image.width, image.height, factor);
  return needed <= image.pixels.size() / 3 && (!image.has_mask || needed <= image.mask.size());
}

}  // namespace

void ScaleImageReference(PdtImage& image, int32_t display_mode) {
  const int f = ScaleFactor(display_mode);
  const int32_t w = image.width;
  const int32_t h = image.height;
  if (!Fits(image, f)) {
    image.width = 0;
    image.height = 0;
    return;
  }
  const int32_t w2 = ReducedWidth(w, f);
  const int32_t h2 = ReducedHeight(h, f);
  image.width = w2;
  image.height = h2;
  ScalePixels(image.pixels, w, h, f);
  if (image.has_mask) ScaleMask(image.mask, w, h, f);
  ReduceToPalette(
      image.pixels,
      image.has_mask ? std::span<const uint8_t>(image.mask) : std::span<const uint8_t>(), w2, h2);
}

namespace {

// Palette index parts by dither threshold and byte value: the blue part
// 6 x qB (+ 90 from level 3), the green part qG, the red part 18 x qR.
struct PaletteTables {
  std::array<std::array<std::array<uint8_t, 256>, 4>, 3> part{};  // [channel][dither][value]
  constexpr PaletteTables() {
    for (size_t d = 0; d < 4; ++d) {
      const int threshold = kDither[d >> 1][d & 1];
      for (int v = 0; v < 256; ++v) {
        const int q = Level(threshold, static_cast<uint8_t>(v));
        part[0][d][static_cast<size_t>(v)] = static_cast<uint8_t>(6 * q + (q >= 3 ? 90 : 0));
        part[1][d][static_cast<size_t>(v)] = static_cast<uint8_t>(q);
        part[2][d][static_cast<size_t>(v)] = static_cast<uint8_t>(18 * q);
      }
    }
  }
};
constexpr PaletteTables kPalette;

// Output units per tile: the column sums of one tile stay on the stack.
constexpr size_t kTile = 64;

// The box filter of BoxFilter for pictures at least 2 pixels wide, output row
// by output row, in tiles of whole blocks: the f rows of a tile are first
// summed column by column, then f columns at a time. `emit(i, j, n, avg)` gets
// the n averaged units (kUnit bytes each) of output row i from column j on; it
// may write them in place at output unit i x W2 + j, since no output unit lies
// after a source unit still to be read (for W >= 2 the output trails even the
// first row of the block being read).
template <size_t kUnit, size_t kF, typename Emit>
void BoxRows(const uint8_t* buf, size_t w, size_t h, size_t w2, size_t h2, Emit&& emit) {
  constexpr unsigned kShift = kF == 2 ? 2 : 4;  // the block area is 4 or 16
  const size_t full = w / kF;                   // blocks wholly inside the row
  const size_t row_bytes = w * kUnit;
  std::array<uint16_t, kTile * kF * kUnit> sums;
  std::array<uint8_t, kTile * kUnit> avg;
  for (size_t i = 0; i < h2; ++i) {
    std::array<const uint8_t*, kF> rows;
    for (size_t dy = 0; dy < kF; ++dy) rows[dy] = buf + std::min(kF * i + dy, h - 1) * row_bytes;
    for (size_t j0 = 0; j0 < full; j0 += kTile) {
      const size_t n = std::min(kTile, full - j0);
      const size_t x0 = j0 * kF * kUnit;
      const size_t len = n * kF * kUnit;
      for (size_t k = 0; k < len; ++k) {
        unsigned column = 0;
        for (size_t dy = 0; dy < kF; ++dy) column += rows[dy][x0 + k];
        sums[k] = static_cast<uint16_t>(column);
      }
      for (size_t t = 0; t < n; ++t) {
        const uint16_t* s = sums.data() + t * kF * kUnit;
        for (size_t u = 0; u < kUnit; ++u) {
          unsigned total = 0;
          for (size_t dx = 0; dx < kF; ++dx) total += s[dx * kUnit + u];
          avg[t * kUnit + u] = static_cast<uint8_t>(total >> kShift);
        }
      }
      emit(i, j0, n, avg.data());
    }
    // The last block or two reach past the width: columns past it repeat the
    // row's last pixel.
    for (size_t j = full; j < w2; ++j) {
      for (size_t u = 0; u < kUnit; ++u) {
        unsigned total = 0;
        for (size_t dy = 0; dy < kF; ++dy) {
          for (size_t dx = 0; dx < kF; ++dx) {
            total += rows[dy][std::min(kF * j + dx, w - 1) * kUnit + u];
          }
        }
        avg[u] = static_cast<uint8_t>(total >> kShift);
      }
      emit(i, j, 1, avg.data());
    }
  }
}

template <size_t kF>
void ScaleFast(PdtImage& image, size_t w, size_t h, size_t w2, size_t h2) {
  uint8_t* const mask = image.has_mask ? image.mask.data() : nullptr;
  if (mask != nullptr) {
    BoxRows<1, kF>(mask, w, h, w2, h2, [&](size_t i, size_t j, size_t n, const uint8_t* avg) {
      std::copy(avg, avg + n, mask + i * w2 + j);
    });
  }
  uint8_t* const pixels = image.pixels.data();
  BoxRows<3, kF>(pixels, w, h, w2, h2, [&](size_t i, size_t j, size_t n, const uint8_t* avg) {
    const size_t row = (i & 1) << 1;
    uint8_t* out = pixels + i * w2 + j;
    const uint8_t* m = mask != nullptr ? mask + i * w2 + j : nullptr;
    for (size_t t = 0; t < n; ++t) {
      const size_t d = row | ((j + t) & 1);
      const auto index = static_cast<uint8_t>(kPalette.part[0][d][avg[3 * t]] +
                                              kPalette.part[1][d][avg[3 * t + 1]] +
                                              kPalette.part[2][d][avg[3 * t + 2]]);
      out[t] = m == nullptr ? index : (m[t] == 255 ? static_cast<uint8_t>(255 - index) : 0);
    }
  });
}

}  // namespace

void ScaleImage(PdtImage& image, int32_t display_mode) {
  const int32_t w = image.width;
  const int32_t h = image.height;
  const int f = ScaleFactor(display_mode);
  // Pictures under 2 pixels wide read their own output (see BoxFilter), and
  // those that do not fit become empty: the straightforward filter does both.
  if (w < 2 || h < 1 || !Fits(image, f)) return ScaleImageReference(image, display_mode);
  const int32_t w2 = ReducedWidth(w, f);
  const int32_t h2 = ReducedHeight(h, f);
  image.width = w2;
  image.height = h2;
  const auto uw = static_cast<size_t>(w);
  const auto uh = static_cast<size_t>(h);
  const auto uw2 = static_cast<size_t>(w2);
  const auto uh2 = static_cast<size_t>(h2);
  if (f == 2) {
    ScaleFast<2>(image, uw, uh, uw2, uh2);
  } else {
    ScaleFast<4>(image, uw, uh, uw2, uh2);
  }
}

}  // namespace zodader
