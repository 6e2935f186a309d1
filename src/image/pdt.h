// The game's PDT picture format: 24-bit pixels (blue, green, red) and an optional
// 8-bit transparency mask, each compressed with a small LZ scheme.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zodader {

inline constexpr size_t kPdtInputBytes = 1048576;      // a picture file is read up to this size
inline constexpr size_t kMaxPixels = 480000;           // pixel and mask buffers hold this many
inline constexpr size_t kPixelBufferBytes = kMaxPixels * 3;
inline constexpr size_t kMaskBufferBytes = kMaxPixels;

// The picture in hand. `file` / `file_size` are the bytes read; `pixels` and
// `mask` are caller buffers of kPixelBufferBytes and kMaskBufferBytes. After
// ScaleImage, width and height are the reduced sizes and `pixels` holds one
// palette index per pixel.
struct PdtImage {
  const uint8_t* file = nullptr;
  size_t file_size = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t has_mask = 0;
  uint8_t* pixels = nullptr;
  uint8_t* mask = nullptr;
};

enum class PdtResult {
  kOk = 0,
  kNotPdt = 1,    // the magic does not match; the image is unchanged
  kTooLarge = 2,  // more than kMaxPixels pixels
  kDamaged = 3,   // a size, offset or back-reference that would leave the buffers
};

PdtResult DecodePdt(PdtImage& image);

}  // namespace zodader
