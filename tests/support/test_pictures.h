// Synthetic pictures and bitmaps for the image tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace zodader::testing {

// A 24-bit picture (blue, green, red per pixel): a smooth gradient sky, flat
// shapes with hard edges, a striped band and a noisy patch.
std::vector<uint8_t> MakeScenePicture(uint64_t seed, int32_t width, int32_t height);
// A mask: opaque inside an ellipse, transparent outside, a ramp at the edge.
std::vector<uint8_t> MakeSceneMask(int32_t width, int32_t height);

enum class BitmapKind {
  kRandom,         // every byte value
  kFewColours,     // 3 values, often repeating by chance
  kFlat,           // one value
  kRepeatingRows,  // each row a copy of the one above, now and then changed
  kShiftedRows,    // each row the one above moved by a few columns
  kScene,          // a scene picture reduced the way the builder does
};

// A bitmap of palette indexes, w x h bytes. kScene uses the 160 mode when
// `screen320` is false.
std::vector<uint8_t> MakeBitmap(BitmapKind kind, uint64_t seed, int32_t w, int32_t h,
                                bool screen320 = false);

}  // namespace zodader::testing
