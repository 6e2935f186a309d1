// The straightforward reduction, kept as the reference ScaleImage is tested
// against: the box filter unit by unit over the whole picture, then the mask,
// then the palette step, each in place.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "image/scale.h"

namespace zodader {
namespace {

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

}  // namespace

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

void ScaleImageReference(PdtImage& image, int32_t display_mode) {
  const int f = ScaleFactor(display_mode);
  const int32_t w = image.width;
  const int32_t h = image.height;
  if (!FitsScaleBuffers(image, f)) {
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

}  // namespace zodader
