// Box-filter reduction by 2 (320 x 320 modes) or 4 (160 x 160 modes) and the
// 2 x 2 ordered dither to the 216-colour cube of the Palm 8-bit palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/cpu.h"
#include "image/pdt.h"

namespace zodader {

int ScaleFactor(int32_t display_mode);
int32_t ReducedWidth(int32_t width, int factor);    // ceil(W / f), rounded up to even
int32_t ReducedHeight(int32_t height, int factor);  // ceil(H / f)

// In place: width/height become W2/H2, pixels become palette indexes (inverted,
// 0 for transparent, when the picture has a mask). A picture that does not fit
// its buffers (width x height over kMaxPixels, or more pixels or mask bytes
// than the spans hold, before or after the reduction) or has a negative size
// becomes an empty 0 x 0 bitmap.
void ScaleImage(PdtImage& image, int32_t display_mode);
// ScaleImage on a chosen path (the portable one when `path` is not available):
// the same result on every path.
void ScaleImageOn(SimdPath path, PdtImage& image, int32_t display_mode);
// The three steps one after another (scale_reference.cpp), kept as the
// reference ScaleImage is tested against: the same W2 x H2 bitmap (ScaleImage
// changes fewer bytes past it).
void ScaleImageReference(PdtImage& image, int32_t display_mode);

// The three steps of ScaleImage. Blocks reaching past the last column repeat
// the row's last pixel; blocks reaching past the last row repeat the last row.
// Each leaves a buffer too small for its work as it is.
//
// ScalePixels: the width x height 3-byte pixels become ReducedWidth x ReducedHeight
// 3-byte pixels, rows back to back, written in place from the first pixel on.
void ScalePixels(std::span<uint8_t> pixels, int32_t width, int32_t height, int factor);
// ScaleMask: the same filter on the 1-byte mask.
void ScaleMask(std::span<uint8_t> mask, int32_t width, int32_t height, int factor);
// ReduceToPalette: the w2 x h2 3-byte pixels become 1-byte palette indexes in
// place; with a mask (not empty), 255 - index where the mask byte is 255, else 0.
void ReduceToPalette(std::span<uint8_t> pixels, std::span<const uint8_t> mask, int32_t w2,
                     int32_t h2);

// One output row of ScaleImage, for a caller that holds the source rows
// itself: `rows` are the f source rows of output row i (rows past the bottom
// already repeated), each of w >= 2 units; the output row has w2 =
// ReducedWidth(w, f) units. ReduceMaskRow writes the scaled mask row;
// ReducePixelRow the palette indexes, inverted or 0 by `scaled_mask` (the
// scaled mask row; none: the picture has no mask). `out` may be the first row
// itself, as in ScaleImage's in-place order; `path` as in ScaleImageOn.
void ReduceMaskRow(int factor, const uint8_t* const* rows, size_t w, size_t w2, uint8_t* out);
// In place of ReduceMaskRow for ReducePixelRow alone: 255 where the scaled
// mask byte is 255, else 0 (what the palette step reads of it).
void ReduceOpaqueRow(int factor, const uint8_t* const* rows, size_t w, size_t w2, uint8_t* out);
void ReducePixelRow(SimdPath path, int factor, const uint8_t* const* rows,
                    const uint8_t* scaled_mask, size_t w, size_t w2, size_t i, uint8_t* out);

// Whether the picture's buffers hold it before and after the reduction by
// `factor`, and it has at most kMaxPixels and no negative size.
bool FitsScaleBuffers(const PdtImage& image, int factor);

// Units (pixels or mask bytes) a buffer needs to reduce a width x height
// picture by `factor` in place: the larger of the picture and its reduction;
// SIZE_MAX for a negative size.
size_t ScaleUnitsNeeded(int32_t width, int32_t height, int factor);

// Palette index of one pixel (blue, green, red) at output row i, column j.
uint8_t PaletteIndex(uint8_t blue, uint8_t green, uint8_t red, int32_t row, int32_t column);

}  // namespace zodader
