/*
 * Checks the reduction of a picture of 3 bytes per pixel, with an optional mask of 1 byte per
 * pixel, to a smaller bitmap of one-byte palette indexes. The mode gives a factor f, each f x f
 * block is averaged per channel, and the average is dithered into an index that the mask then
 * inverts or replaces by 0. Small tests pin the single steps with worked numbers; larger ones
 * compare whole bitmaps with an out-of-place model written here and with a step-by-step reference.
 * The reduction writes over its own input, so a comparison needs freshly filled buffers for each
 * run.
 */
#include "image/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "samples/rng.h"
#include "support/test_pictures.h"

namespace zodader {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kMode160 = 0x10;
constexpr int32_t kMode320 = 0x90;

// The width is rounded up to whole blocks and then up to an even number, the height only to whole
// blocks. 641 x 481 with f = 4 gives 161 blocks, so width 162, and height 121. Zero stays zero.
TEST(ImageScale, Sizes) {
  EXPECT_EQ(ScaleFactor(kMode160), 4);
  EXPECT_EQ(ScaleFactor(kMode320), 2);
  EXPECT_EQ(ScaleFactor(0x80), 2);
  const struct {
    int32_t w, h;
    int f;
    int32_t w2, h2;
  } cases[] = {
      {640, 480, 4, 160, 120}, {640, 480, 2, 320, 240}, {641, 481, 4, 162, 121},
      {641, 481, 2, 322, 241}, {1, 1, 4, 2, 1},         {1, 1, 2, 2, 1},
      {4, 4, 4, 2, 1},         {9, 9, 4, 4, 3},         {6, 3, 2, 4, 2},
      {0, 0, 4, 0, 0},         {800, 600, 2, 400, 300}, {2, 7, 2, 2, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReducedWidth(c.w, c.f), c.w2) << c.w << " / " << c.f;
    EXPECT_EQ(ReducedHeight(c.h, c.f), c.h2) << c.h << " / " << c.f;
  }
}

// Only the parity of row and column matters, so 2,3 gives the same 165 as 0,1. Grey 128 at 0,0 has
// level (0 - 128 + 255) / 51 = 2 in each channel, index 36 + 12 + 2 = 50; at 0,1 the dither of 26
// lifts it to level 3, index 108 + 54 + 3 = 165.
TEST(ImageScale, PaletteIndexes) {
  const struct {
    uint8_t b, g, r;
    int32_t row, col;
    int expected;
  } cases[] = {
      {255, 255, 255, 0, 0, 0},   {0, 0, 0, 0, 0, 215},       {0, 0, 255, 0, 0, 125},
      {0, 255, 0, 0, 0, 210},     {255, 0, 0, 0, 0, 95},      {128, 128, 128, 0, 0, 50},
      {128, 128, 128, 0, 1, 165}, {128, 128, 128, 1, 0, 165}, {128, 128, 128, 1, 1, 50},
      {128, 128, 128, 2, 3, 165}, {255, 255, 255, 1, 0, 0},   {0, 0, 0, 1, 0, 215},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PaletteIndex(c.b, c.g, c.r, c.row, c.col), c.expected)
        << int{c.b} << "," << int{c.g} << "," << int{c.r} << " at " << c.row << "," << c.col;
  }
}

// The index written out level by level: 108 x (qB div 3) + 18 x qR + 6 x (qB mod 3) + qG.
int IndexByLevels(int b, int g, int r, int d) {
  // Levels run from 0 for the brightest to 5 for the darkest. The dither d is at most 38, below
  // the step of 51, so 255 stays at level 0 (38 / 51) and 0 stays at level 5 (293 / 51).
  const int qb = (d - b + 255) / 51, qg = (d - g + 255) / 51, qr = (d - r + 255) / 51;
  // Each combination of levels gets its own index from 0 to 215: green fills 0-5, blue's remainder
  // steps by 6, red by 18, and blue's quotient by 108. Black is 108 + 90 + 12 + 5 = 215.
  return 108 * (qb / 3) + 18 * qr + 6 * (qb % 3) + qg;
}

// Sweeps one channel through its 256 values while the other two hold a fixed one, for each of the
// four dither positions. A swapped channel or a level boundary that is off by one shows up here.
TEST(ImageScale, PaletteIndexMatchesTheLevelForm) {
  const int dither[2][2] = {{0, 26}, {38, 13}};
  for (int v = 0; v < 256; ++v) {
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        const int d = dither[i][j];
        const int others[] = {0, 51, 128, 200, 255};
        for (int o : others) {
          const auto u = static_cast<uint8_t>(v), w = static_cast<uint8_t>(o);
          ASSERT_EQ(PaletteIndex(u, w, w, i, j), IndexByLevels(v, o, o, d));
          ASSERT_EQ(PaletteIndex(w, u, w, i, j), IndexByLevels(o, v, o, d));
          ASSERT_EQ(PaletteIndex(w, w, u, i, j), IndexByLevels(o, o, v, d));
        }
      }
    }
  }
}

// Owns the buffers that `image` refers to, so results can be read from `pixels` and `mask` after a
// reduction. Bytes not filled from the input hold 0xEE, which makes stray writes visible.
struct Picture {
  Picture(int32_t w, int32_t h, const Bytes& bgr, const Bytes& mask_bytes = {})
      : pixels(kPixelBufferBytes, 0xEE), mask(kMaskBufferBytes, 0xEE) {
    // std::copy does not check the destination, so the input must fit the builder's buffer sizes.
    std::copy(bgr.begin(), bgr.end(), pixels.begin());
    std::copy(mask_bytes.begin(), mask_bytes.end(), mask.begin());
    image.width = w;
    image.height = h;
    image.has_mask = mask_bytes.empty() ? 0 : 1;
    image.pixels = pixels;
    image.mask = mask;
  }
  Bytes pixels;
  Bytes mask;
  PdtImage image;
};

Bytes Solid(size_t count, uint8_t b, uint8_t g, uint8_t r) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) out.insert(out.end(), {b, g, r});
  return out;
}

// An output pixel counts as opaque only if its mask average is exactly 255. It then becomes 255
// minus its index, otherwise 0. Indexes end at 215, so an opaque pixel is at least 40 and cannot
// be confused with 0.
TEST(ImageScale, MaskedPixels) {
  // 8 x 4, f = 4: left block white, right block black, both opaque; then the
  // same with one mask byte of 254 in the right block.
  Bytes bgr, mask(32, 255);
  for (int y = 0; y < 4; ++y) {
    const Bytes white = Solid(4, 255, 255, 255), black = Solid(4, 0, 0, 0);
    bgr.insert(bgr.end(), white.begin(), white.end());
    bgr.insert(bgr.end(), black.begin(), black.end());
  }
  Picture p(8, 4, bgr, mask);
  ScaleImage(p.image, kMode160);
  ASSERT_EQ(p.image.width, 2);
  ASSERT_EQ(p.image.height, 1);
  EXPECT_EQ(p.pixels[0], 255);
  EXPECT_EQ(p.pixels[1], 40);
  EXPECT_EQ(p.mask[0], 255);
  // Row 3, column 6 lies in the right block, which covers columns 4-7.
  mask[3 * 8 + 6] = 254;
  Picture q(8, 4, bgr, mask);
  ScaleImage(q.image, kMode160);
  EXPECT_EQ(q.pixels[0], 255);
  EXPECT_EQ(q.pixels[1], 0);
  // 4079 / 16 truncates to 254, so one byte that is short by 1 is enough to make the whole block
  // transparent.
  EXPECT_EQ(q.mask[1], (255 * 15 + 254) / 16);
  // Without a mask the indexes are not inverted.
  Picture r(8, 4, bgr);
  ScaleImage(r.image, kMode160);
  EXPECT_EQ(r.pixels[0], 0);
  EXPECT_EQ(r.pixels[1], 215);
}

TEST(ImageScale, EdgeColumnsRepeatTheLastPixel) {
  // W = 641, H = 4, f = 4: output column 160 averages source column 640 four
  // times per row; column 161 lies wholly past the width.
  const int32_t w = 641, h = 4;
  Bytes bgr(static_cast<size_t>(w * h) * 3, 0);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* last = &bgr[(static_cast<size_t>(y) * w + 640) * 3];
    last[0] = static_cast<uint8_t>(10 + 20 * y);  // 10, 30, 50, 70
    last[1] = static_cast<uint8_t>(1 + y);        // 1, 2, 3, 4
    last[2] = 255;
    uint8_t* before = &bgr[(static_cast<size_t>(y) * w + 639) * 3];
    // Only the first channel of column 639 is set, so its block averages (4 x 160) / 16 = 40 there
    // and 0 in the other two.
    before[0] = 160;
  }
  Bytes buf(kPixelBufferBytes, 0);
  std::copy(bgr.begin(), bgr.end(), buf.begin());
  ScalePixels(buf, w, h, 4);
  ASSERT_EQ(ReducedWidth(w, 4), 162);
  // Column 159: source columns 636-639, one of the four at 160 in every row.
  EXPECT_EQ((Bytes{buf[159 * 3], buf[159 * 3 + 1], buf[159 * 3 + 2]}), (Bytes{40, 0, 0}));
  // (4 x (10 + 30 + 50 + 70)) / 16 = 40, (4 x 10) / 16 = 2 (truncated), 255.
  EXPECT_EQ((Bytes{buf[160 * 3], buf[160 * 3 + 1], buf[160 * 3 + 2]}), (Bytes{40, 2, 255}));
  // Column 161 would cover source columns 644-647; all of them are clamped to 640, which gives the
  // same average as column 160.
  EXPECT_EQ((Bytes{buf[161 * 3], buf[161 * 3 + 1], buf[161 * 3 + 2]}), (Bytes{40, 2, 255}));
}

TEST(ImageScale, RowsPastTheBottomRepeatTheLastRow) {
  // 2 x 5 mask, f = 4: output row 1 covers source rows 4-7, all row 4.
  Bytes mask(kMaskBufferBytes, 0xEE);
  const uint8_t rows[5] = {0, 0, 0, 0, 200};
  for (size_t y = 0; y < 5; ++y) mask[2 * y] = mask[2 * y + 1] = rows[y];
  // The width of 2 is a single block, rounded up to two output columns, so output row 1 starts at
  // byte 2.
  ScaleMask(mask, 2, 5, 4);
  EXPECT_EQ(mask[0], 0);
  EXPECT_EQ(mask[1], 0);
  EXPECT_EQ(mask[2], 200);
  EXPECT_EQ(mask[3], 200);
}

// An independent, out-of-place statement of the whole reduction.
Bytes ExpectedBitmap(const Bytes& bgr, const Bytes& mask, int32_t w, int32_t h, int f) {
  const int32_t w2 = ((w + f - 1) / f + 1) / 2 * 2;
  const int32_t h2 = (h + f - 1) / f;
  const int dither[2][2] = {{0, 26}, {38, 13}};
  Bytes out;
  for (int32_t i = 0; i < h2; ++i) {
    for (int32_t j = 0; j < w2; ++j) {
      int sum[3] = {0, 0, 0};
      int msum = 0;
      for (int dy = 0; dy < f; ++dy) {
        for (int dx = 0; dx < f; ++dx) {
          // Coordinates past an edge are clamped to the last row or column, so each block still
          // has f x f samples and the divisor stays the same.
          const int32_t y = std::min(f * i + dy, h - 1);
          const int32_t x = std::min(f * j + dx, w - 1);
          const size_t at =
              static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
          for (int u = 0; u < 3; ++u) sum[u] += bgr[at * 3 + static_cast<size_t>(u)];
          if (!mask.empty()) msum += mask[at];
        }
      }
      // The dither follows the output position, not the source position.
      const int d = dither[i % 2][j % 2];
      // Each channel's average is truncated before it is turned into a level; dithering the sum
      // instead would give other indexes.
      const int index = IndexByLevels(sum[0] / (f * f), sum[1] / (f * f), sum[2] / (f * f), d);
      if (mask.empty()) {
        out.push_back(static_cast<uint8_t>(index));
      } else {
        out.push_back(msum / (f * f) == 255 ? static_cast<uint8_t>(255 - index) : 0);
      }
    }
  }
  return out;
}

// The sizes leave out pictures 1 pixel wide, because there the in-place order changes the result
// and this model would not match.
TEST(ImageScale, InPlaceResultEqualsTheOutOfPlaceOne) {
  const struct {
    int32_t w, h;
    bool masked;
  } sizes[] = {{640, 480, true}, {640, 480, false}, {641, 203, true}, {3, 5, false},
               {2, 1, true},     {800, 600, false}, {97, 7, true}};
  for (const auto& s : sizes) {
    const Bytes bgr = testing::MakeScenePicture(3, s.w, s.h);
    const Bytes mask = s.masked ? testing::MakeSceneMask(s.w, s.h) : Bytes{};
    for (int32_t mode : {kMode160, kMode320}) {
      Picture p(s.w, s.h, bgr, mask);
      ScaleImage(p.image, mode);
      const Bytes expected = ExpectedBitmap(bgr, mask, s.w, s.h, ScaleFactor(mode));
      ASSERT_EQ(static_cast<size_t>(p.image.width) * static_cast<size_t>(p.image.height),
                expected.size());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.pixels.begin()))
          << s.w << "x" << s.h << " mode " << mode;
      // Nothing past the bitmap's 3-byte input area is touched.
      const size_t used = std::max(expected.size(), static_cast<size_t>(s.w * s.h)) * 3;
      if (used < kPixelBufferBytes) {
        EXPECT_EQ(p.pixels[used], 0xEE);
      }
    }
  }
}

TEST(ImageScale, OnePixelWideRunsInPlaceOrder) {
  // W = 1, H = 2, f = 2: W2 = 2. Block 0 averages the two pixels into pixel 0;
  // block 1 (wholly past the width) then reads pixel 0 as just written.
  Bytes buf(kPixelBufferBytes, 0);
  const uint8_t p0[3] = {100, 0, 0}, p1[3] = {200, 0, 0};
  std::copy(p0, p0 + 3, buf.begin());
  std::copy(p1, p1 + 3, buf.begin() + 3);
  ScalePixels(buf, 1, 2, 2);
  // (100 + 100 + 200 + 200) / 4, with column 1 clamped to column 0.
  EXPECT_EQ(buf[0], 150);
  // (150 + 150 + 200 + 200) / 4: row 0 now reads 150, while row 1 still reads 200 because its
  // pixel is overwritten only by this block. Reading the original pixels would give 150.
  EXPECT_EQ(buf[3], 175);
}

// A picture too large for the buffers, or with a negative width, ends as 0 x 0 instead of being
// reduced.
TEST(ImageScale, PicturesThatDoNotFitBecomeEmpty) {
  Picture p(801, 600, {});
  ScaleImage(p.image, kMode160);
  EXPECT_EQ(p.image.width, 0);
  EXPECT_EQ(p.image.height, 0);
  Picture q(-4, 8, {});
  ScaleImage(q.image, kMode160);
  EXPECT_EQ(q.image.width, 0);
  EXPECT_EQ(q.image.height, 0);
  // A zero width keeps the reduced height (it only reaches the header).
  Picture r(0, 9, {});
  ScaleImage(r.image, kMode160);
  EXPECT_EQ(r.image.width, 0);
  EXPECT_EQ(r.image.height, 3);
}

// The tiled filter with its lookup tables, and the vector path, against the
// three steps: the same sizes and bitmap for every width class (under a tile,
// tile edges, edge blocks, 1 and 2 pixels wide, the first widths with a
// vector step and the tails after it), for noise, scenes and masks of every
// kind, on every path this processor runs.
TEST(ImageScale, MatchesTheStepByStepReference) {
  const struct {
    int32_t w, h;
  } sizes[] = {{640, 480}, {641, 203}, {800, 600}, {2, 1},    {3, 5},   {1, 9},    {2, 7},
               {5, 2},     {7, 3},     {127, 9},   {128, 8},  {129, 5}, {257, 11}, {513, 3},
               {255, 255}, {1021, 4},  {4000, 1},  {1, 4000}, {19, 6},  {20, 5},   {21, 4},
               {35, 9},    {36, 8},    {37, 7},    {52, 3},   {53, 4},  {67, 5},   {68, 8},
               {22, 3},    {24, 3},    {25, 2},    {44, 5},   {48, 4},  {51, 4},   {97, 2},
               {46, 3},    {47, 5},    {49, 3},    {50, 2},   {66, 3},  {72, 2},   {79, 2}};
  std::vector<SimdPath> paths;
  for (SimdPath path : {SimdPath::kPortable, SimdPath::kAvx2}) {
    if (SimdPathAvailable(path)) paths.push_back(path);
  }
  samples::Rng rng(41);
  for (const auto& s : sizes) {
    const auto n = static_cast<size_t>(s.w) * static_cast<size_t>(s.h);
    Bytes noise(3 * n), noise_mask(n), mostly_opaque(n);
    for (auto& b : noise) b = static_cast<uint8_t>(rng.Below(256));
    for (auto& b : noise_mask) b = static_cast<uint8_t>(rng.Below(256));
    // The second draw stays below 255, so it is never opaque. Such a mask gives both blocks that
    // average exactly 255 and blocks just under it, which pure noise hardly ever does.
    for (auto& b : mostly_opaque) b = rng.Chance(97) ? 255 : static_cast<uint8_t>(rng.Below(255));
    const Bytes scene = testing::MakeScenePicture(4, s.w, s.h);
    const struct {
      const Bytes& bgr;
      // The mask is held by value because some entries are temporaries; `bgr` can be a reference
      // since noise and scene outlive the array.
      Bytes mask;
    } pictures[] = {{noise, {}},
                    {noise, noise_mask},
                    {scene, {}},
                    {scene, mostly_opaque},
                    {scene, testing::MakeSceneMask(s.w, s.h)}};
    for (const auto& pic : pictures) {
      // One counter covers both modes on each path: runs 0 and 1 use paths[0], runs 2 and 3 use
      // paths[1].
      for (size_t run = 0; run < 2 * paths.size(); ++run) {
        const int32_t mode = run % 2 == 0 ? kMode160 : kMode320;
        const SimdPath path = paths[run / 2];
        Picture fast(s.w, s.h, pic.bgr, pic.mask);
        Picture reference(s.w, s.h, pic.bgr, pic.mask);
        ScaleImageOn(path, fast.image, mode);
        ScaleImageReference(reference.image, mode);
        ASSERT_EQ(fast.image.width, reference.image.width) << s.w << "x" << s.h;
        ASSERT_EQ(fast.image.height, reference.image.height) << s.w << "x" << s.h;
        // Only the bitmap is compared. What the two leave behind it in the buffers, and in the
        // mask, may differ.
        const size_t bytes = static_cast<size_t>(fast.image.width) * fast.image.height;
        for (size_t i = 0; i < bytes; ++i) {
          ASSERT_EQ(fast.pixels[i], reference.pixels[i])
              << s.w << "x" << s.h << " mode " << mode << " path " << static_cast<int>(path)
              << " mask " << !pic.mask.empty() << " byte " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zodader

namespace zodader {
namespace {

// A picture whose buffers are too small for it, before or after the reduction
// (a 1-pixel-wide picture grows to 2), becomes empty and nothing is written.
TEST(ImageScale, BuffersTooSmallForThePictureGiveAnEmptyBitmap) {
  // With f = 2, 8 x 4 needs its input size of 8 x 4 x 3 = 96 pixel bytes and 32 mask bytes. 1 x 1
  // becomes 2 x 1, so the output decides: 6 pixel bytes and 2 mask bytes. The failing cases are
  // one byte short of that.
  const struct {
    int32_t w, h;
    size_t pixel_bytes, mask_bytes;
    bool masked, fits;
  } cases[] = {
      {8, 4, 96, 0, false, true},  {8, 4, 95, 0, false, false}, {8, 4, 96, 32, true, true},
      {8, 4, 96, 31, true, false}, {1, 1, 6, 0, false, true},   {1, 1, 5, 0, false, false},
      {1, 1, 6, 1, true, false},   {1, 1, 6, 2, true, true},
  };
  for (const auto& c : cases) {
    // Both versions must refuse the same pictures, so each gets its own new buffers.
    for (auto scale : {ScaleImage, ScaleImageReference}) {
      Bytes pixels(c.pixel_bytes, 0x80), mask(c.mask_bytes, 255);
      const Bytes pixels_before = pixels;
      PdtImage image;
      image.width = c.w;
      image.height = c.h;
      image.has_mask = c.masked ? 1 : 0;
      image.pixels = pixels;
      image.mask = mask;
      scale(image, kMode320);
      if (c.fits) {
        EXPECT_EQ(image.width, ReducedWidth(c.w, 2)) << c.w << "x" << c.h << " " << c.pixel_bytes;
      } else {
        EXPECT_EQ(image.width, 0) << c.w << "x" << c.h << " " << c.pixel_bytes;
        EXPECT_EQ(image.height, 0);
        // The size check has to come before the first write, or a refused picture would leave
        // partly reduced pixels.
        EXPECT_EQ(pixels, pixels_before);
      }
    }
  }
}

}  // namespace
}  // namespace zodader
