/*
 * Generates synthetic scenes, masks and palette bitmaps from sizes and, where chance is involved,
 * a seed. The scene painter works pixel by pixel, with later layers overwriting earlier ones, and
 * draws its random numbers from one generator, so the order of the draws is part of the result.
 * The bitmap maker fills most kinds directly, but for a scene it paints an enlarged picture and
 * runs it through the scaling and palette reduction under src/image. The mask uses no random
 * numbers and depends on its size alone.
 */
#include "support/test_pictures.h"

#include <algorithm>

#include "image/pdt.h"
#include "image/scale.h"
#include "samples/rng.h"

namespace zodader::testing {

std::vector<uint8_t> MakeScenePicture(uint64_t seed, int32_t width, int32_t height) {
  samples::Rng rng(seed);
  const auto w = static_cast<size_t>(width);
  const auto h = static_cast<size_t>(height);
  std::vector<uint8_t> px(w * h * 3);
  struct Shape {
    int32_t x0, y0, x1, y1;
    uint8_t b, g, r;
    bool round;
  };
  std::vector<Shape> shapes;
  for (int i = 0; i < 12; ++i) {
    const auto x0 = static_cast<int32_t>(rng.Below(static_cast<uint32_t>(width)));
    const auto y0 = static_cast<int32_t>(rng.Below(static_cast<uint32_t>(height)));
    // The added 1 keeps a shape at least one pixel wide and high. Its far edge may lie outside the
    // picture, which does no harm because the paint loop visits picture pixels only.
    const auto x1 = x0 + 1 + static_cast<int32_t>(rng.Below(static_cast<uint32_t>(width / 3 + 1)));
    const auto y1 = y0 + 1 + static_cast<int32_t>(rng.Below(static_cast<uint32_t>(height / 3 + 1)));
    shapes.push_back({x0, y0, x1, y1, static_cast<uint8_t>(rng.Below(256)),
                      static_cast<uint8_t>(rng.Below(256)), static_cast<uint8_t>(rng.Below(256)),
                      rng.Chance(50)});
  }
  const int32_t noise_x = width / 2;
  const int32_t noise_y = height / 2;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 3];
      p[0] = static_cast<uint8_t>(255 - y * 200 / std::max(height, 1));
      p[1] = static_cast<uint8_t>(80 + x * 120 / std::max(width, 1));
      p[2] = static_cast<uint8_t>((x + y) * 90 / std::max(width + height, 1));
      // From here each layer overwrites the one before. With a height of 120 the band starts at
      // row 91, and its pattern flips every 6 pixels across and down.
      if (y > height * 3 / 4) {
        const uint8_t v = ((x / 6 + y / 6) & 1) != 0 ? 200 : 40;
        p[0] = v;
        p[1] = static_cast<uint8_t>(v / 2);
        p[2] = 30;
      }
      for (const Shape& s : shapes) {
        bool inside = x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1;
        if (inside && s.round) {
          const int64_t cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
          // The ellipse equation is multiplied out by both squared radii to stay in whole numbers.
          // A one-pixel shape would have radius 0, so 1 is the least.
          const int64_t rx = std::max((s.x1 - s.x0) / 2, 1), ry = std::max((s.y1 - s.y0) / 2, 1);
          inside =
              (x - cx) * (x - cx) * ry * ry + (y - cy) * (y - cy) * rx * rx <= rx * rx * ry * ry;
        }
        if (inside) {
          p[0] = s.b;
          p[1] = s.g;
          p[2] = s.r;
        }
      }
      // The patch comes last and so covers shapes too. For a width of 160 it spans columns 80 to
      // 99.
      if (x >= noise_x && x < noise_x + width / 8 && y >= noise_y && y < noise_y + height / 8) {
        p[0] = static_cast<uint8_t>(rng.Below(256));
        p[1] = static_cast<uint8_t>(rng.Below(256));
        p[2] = static_cast<uint8_t>(rng.Below(256));
      }
    }
  }
  return px;
}

std::vector<uint8_t> MakeSceneMask(int32_t width, int32_t height) {
  std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
  const double cx = width / 2.0, cy = height / 2.0;
  const double rx = std::max(width * 0.4, 1.0), ry = std::max(height * 0.45, 1.0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double dx = (x - cx) / rx, dy = (y - cy) / ry;
      const double d = dx * dx + dy * dy;
      uint8_t v = 0;
      if (d <= 0.9) {
        v = 255;
      } else if (d < 1.0) {
        // The ramp falls from 255 at d = 0.9 to 0 at d = 1, so d = 0.95 gives about 127.
        v = static_cast<uint8_t>((1.0 - d) * 2550);
      }
      mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = v;
    }
  }
  return mask;
}

std::vector<uint8_t> MakeBitmap(BitmapKind kind, uint64_t seed, int32_t w, int32_t h,
                                bool screen320) {
  samples::Rng rng(seed);
  const auto uw = static_cast<size_t>(w);
  const size_t n = uw * static_cast<size_t>(h);
  std::vector<uint8_t> bm(n);
  switch (kind) {
    case BitmapKind::kRandom:
      for (auto& b : bm) b = static_cast<uint8_t>(rng.Below(256));
      break;
    case BitmapKind::kFewColours:
      for (auto& b : bm) b = static_cast<uint8_t>(rng.Below(3) * 40);
      break;
    case BitmapKind::kFlat:
      std::fill(bm.begin(), bm.end(), static_cast<uint8_t>(rng.Below(256)));
      break;
    case BitmapKind::kRepeatingRows:
    case BitmapKind::kShiftedRows:
      for (size_t x = 0; x < uw && x < n; ++x) bm[x] = static_cast<uint8_t>(rng.Below(256));
      for (size_t i = uw; i < n; ++i) {
        const size_t x = i % uw;
        if (kind == BitmapKind::kRepeatingRows) {
          // The copy reads the row already written, so a changed pixel carries on into the rows
          // below.
          bm[i] = bm[i - uw];
          if (rng.Chance(2)) bm[i] = static_cast<uint8_t>(rng.Below(256));
        } else {
          // The shift runs through 1 to 5 with the row number: row 1 moves by 2, row 4 by 5, row 5
          // by 1. Columns left of the shift have no source in the row above and get fresh random
          // bytes.
          const size_t shift = 1 + (i / uw) % 5;
          bm[i] = x >= shift ? bm[i - uw - shift] : static_cast<uint8_t>(rng.Below(256));
        }
      }
      break;
    case BitmapKind::kScene: {
      const int f = screen320 ? 2 : 4;
      std::vector<uint8_t> pixels = MakeScenePicture(seed, w * f, h * f);
      // The resize fills up with zeros or cuts off, so the enlarged scene, w * f * h * f * 3
      // bytes, has to fit in kPixelBufferBytes. After the reduction the first w * h bytes are
      // taken as the bitmap.
      pixels.resize(kPixelBufferBytes);
      ScalePixels(pixels, w * f, h * f, f);
      ReduceToPalette(pixels, {}, w, h);
      std::copy(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(n), bm.begin());
      break;
    }
  }
  return bm;
}

}  // namespace zodader::testing
