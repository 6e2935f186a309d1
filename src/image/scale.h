// Box-filter reduction by 2 (320 x 320 modes) or 4 (160 x 160 modes) and the
// 2 x 2 ordered dither to the 216-colour cube of the Palm 8-bit palette.
#pragma once

#include <cstdint>

#include "image/pdt.h"

namespace zodader {

int ScaleFactor(int32_t display_mode);
int32_t ReducedWidth(int32_t width, int factor);   // ceil(W / f), rounded up to even
int32_t ReducedHeight(int32_t height, int factor); // ceil(H / f)

// In place: width/height become W2/H2, pixels become palette indexes (inverted,
// 0 for transparent, when the picture has a mask).
void ScaleImage(PdtImage& image, int32_t display_mode);

// Palette index of one pixel (blue, green, red) at output row i, column j.
uint8_t PaletteIndex(uint8_t blue, uint8_t green, uint8_t red, int32_t row, int32_t column);

}  // namespace zodader
