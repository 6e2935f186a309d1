/*
 * Pins down how pictures and records are shown as RGB pixels by comparing the results with colours
 * and positions worked out by hand. The palette is checked first against a literal table and then
 * against the cube formula, and the rendering test leans on it by taking PaletteColour as its
 * expected value. The mask and rendering tests start from small records built by Bitmap, while the
 * sheet, side-by-side and PDT tests build their own inputs. No state passes between tests, so each
 * can run alone.
 */
#include "image/preview.h"

#include <gtest/gtest.h>

#include "image/scale.h"
#include "samples/pdt_encoder.h"

namespace zodader {
namespace {

// The Palm OS 8-bit system palette, entry by entry as its documentation lists
// it (red, green, blue): the cube in two halves by blue, the greys, the five
// colours of the 16-colour palette, and black to the end.
constexpr uint32_t kPalmPalette[256] = {
    0xFFFFFF, 0xFFCCFF, 0xFF99FF, 0xFF66FF, 0xFF33FF, 0xFF00FF,  // 0
    0xFFFFCC, 0xFFCCCC, 0xFF99CC, 0xFF66CC, 0xFF33CC, 0xFF00CC,  // 6
    0xFFFF99, 0xFFCC99, 0xFF9999, 0xFF6699, 0xFF3399, 0xFF0099,  // 12
    0xCCFFFF, 0xCCCCFF, 0xCC99FF, 0xCC66FF, 0xCC33FF, 0xCC00FF,  // 18
    0xCCFFCC, 0xCCCCCC, 0xCC99CC, 0xCC66CC, 0xCC33CC, 0xCC00CC,  // 24
    0xCCFF99, 0xCCCC99, 0xCC9999, 0xCC6699, 0xCC3399, 0xCC0099,  // 30
    0x99FFFF, 0x99CCFF, 0x9999FF, 0x9966FF, 0x9933FF, 0x9900FF,  // 36
    0x99FFCC, 0x99CCCC, 0x9999CC, 0x9966CC, 0x9933CC, 0x9900CC,  // 42
    0x99FF99, 0x99CC99, 0x999999, 0x996699, 0x993399, 0x990099,  // 48
    0x66FFFF, 0x66CCFF, 0x6699FF, 0x6666FF, 0x6633FF, 0x6600FF,  // 54
    0x66FFCC, 0x66CCCC, 0x6699CC, 0x6666CC, 0x6633CC, 0x6600CC,  // 60
    0x66FF99, 0x66CC99, 0x669999, 0x666699, 0x663399, 0x660099,  // 66
    0x33FFFF, 0x33CCFF, 0x3399FF, 0x3366FF, 0x3333FF, 0x3300FF,  // 72
    0x33FFCC, 0x33CCCC, 0x3399CC, 0x3366CC, 0x3333CC, 0x3300CC,  // 78
    0x33FF99, 0x33CC99, 0x339999, 0x336699, 0x333399, 0x330099,  // 84
    0x00FFFF, 0x00CCFF, 0x0099FF, 0x0066FF, 0x0033FF, 0x0000FF,  // 90
    0x00FFCC, 0x00CCCC, 0x0099CC, 0x0066CC, 0x0033CC, 0x0000CC,  // 96
    0x00FF99, 0x00CC99, 0x009999, 0x006699, 0x003399, 0x000099,  // 102
    0xFFFF66, 0xFFCC66, 0xFF9966, 0xFF6666, 0xFF3366, 0xFF0066,  // 108
    0xFFFF33, 0xFFCC33, 0xFF9933, 0xFF6633, 0xFF3333, 0xFF0033,  // 114
    0xFFFF00, 0xFFCC00, 0xFF9900, 0xFF6600, 0xFF3300, 0xFF0000,  // 120
    0xCCFF66, 0xCCCC66, 0xCC9966, 0xCC6666, 0xCC3366, 0xCC0066,  // 126
    0xCCFF33, 0xCCCC33, 0xCC9933, 0xCC6633, 0xCC3333, 0xCC0033,  // 132
    0xCCFF00, 0xCCCC00, 0xCC9900, 0xCC6600, 0xCC3300, 0xCC0000,  // 138
    0x99FF66, 0x99CC66, 0x999966, 0x996666, 0x993366, 0x990066,  // 144
    0x99FF33, 0x99CC33, 0x999933, 0x996633, 0x993333, 0x990033,  // 150
    0x99FF00, 0x99CC00, 0x999900, 0x996600, 0x993300, 0x990000,  // 156
    0x66FF66, 0x66CC66, 0x669966, 0x666666, 0x663366, 0x660066,  // 162
    0x66FF33, 0x66CC33, 0x669933, 0x666633, 0x663333, 0x660033,  // 168
    0x66FF00, 0x66CC00, 0x669900, 0x666600, 0x663300, 0x660000,  // 174
    0x33FF66, 0x33CC66, 0x339966, 0x336666, 0x333366, 0x330066,  // 180
    0x33FF33, 0x33CC33, 0x339933, 0x336633, 0x333333, 0x330033,  // 186
    0x33FF00, 0x33CC00, 0x339900, 0x336600, 0x333300, 0x330000,  // 192
    0x00FF66, 0x00CC66, 0x009966, 0x006666, 0x003366, 0x000066,  // 198
    0x00FF33, 0x00CC33, 0x009933, 0x006633, 0x003333, 0x000033,  // 204
    0x00FF00, 0x00CC00, 0x009900, 0x006600, 0x003300, 0x111111,  // 210
    0x222222, 0x444444, 0x555555, 0x777777, 0x888888, 0xAAAAAA,  // 216
    0xBBBBBB, 0xDDDDDD, 0xEEEEEE, 0xC0C0C0, 0x800000, 0x800080,  // 222
    0x008000, 0x008080, 0x000000, 0x000000, 0x000000, 0x000000,  // 228
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,  // 234
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,  // 240
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,  // 246
    0x000000, 0x000000, 0x000000, 0x000000,                      // 252
};

TEST(PaletteColour, IsThePalmSystemPalette) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int i = 0; i < 256; ++i) {
    // Each entry is packed as 0xRRGGBB; the narrowing casts below keep only the low byte after
    // each shift, so 0xFFCC99 gives 255, 204, 153.
    const uint32_t c = kPalmPalette[i];
    ASSERT_EQ(
        PaletteColour(static_cast<uint8_t>(i)),
        (Rgb{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)}))
        << i;
  }
}

TEST(PaletteColour, CubeEntriesAsTheColourReductionAddressesThem) {
  // Every level triple but black: index = qG + 6 qB + 18 qR, plus 90 when qB >= 3.
  for (int qr = 0; qr < 6; ++qr) {
    for (int qg = 0; qg < 6; ++qg) {
      for (int qb = 0; qb < 6; ++qb) {
        // Green moves fastest, then blue, then red, and each blue half of the cube takes 108
        // entries. For example qr = 1, qg = 2, qb = 4 gives 2 + 24 + 18 + 90 = 134, and entry 134
        // is 0xCC9933, which is 255 - 51, 255 - 102, 255 - 204. The three loops together reach
        // each index from 0 to 215 once.
        const int index = qg + 6 * qb + 18 * qr + (qb >= 3 ? 90 : 0);
        const Rgb want{static_cast<uint8_t>(255 - 51 * qr), static_cast<uint8_t>(255 - 51 * qg),
                       static_cast<uint8_t>(255 - 51 * qb)};
        // The colour reduction maps a cube colour (where the dither adds 0) to it.
        ASSERT_EQ(PaletteIndex(want.b, want.g, want.r, 0, 0), index);
        // Index 215 is qr = qg = qb = 5, whose computed colour is 0, 0, 0. The reduction still
        // yields that index, but the palette holds 0x111111 there, so only the lookup is skipped.
        if (index != 215) {
          ASSERT_EQ(PaletteColour(static_cast<uint8_t>(index)), want) << index;
        }
      }
    }
  }
  // The cube's black shows as the palette's darkest grey.
  EXPECT_EQ(PaletteColour(215), (Rgb{0x11, 0x11, 0x11}));
}

// Builds a record by hand, without the decoder. The caller must pass w * h bytes in row order,
// since nothing here checks the count; mode byte 18 is 0x12, and fields not set here keep their
// defaults.
DecodedRecord Bitmap(int w, int h, std::vector<uint8_t> bytes) {
  DecodedRecord r;
  r.mode_byte = 18;
  r.width = w;
  r.height = h;
  r.bitmap = std::move(bytes);
  return r;
}

TEST(GuessMask, ByteValuesFirstThenTheCorners) {
  struct Case {
    const char* what;
    DecodedRecord record;
    bool masked;
    bool proven;
  };
  // The limits follow from the two ways of storing a colour. A plain cube index is at most 215, so
  // a larger byte points to a mask; a masked value stands for entry 255 - value, so cube colours
  // become 40 to 255 and 1 to 39 point to no mask. Zero fits both, as white or as transparent. In
  // the 2 x 2 cases each pixel is a corner, so the first case also shows that a byte over 215
  // outweighs coloured corners.
  const Case cases[] = {
      {"a byte over 215", Bitmap(2, 2, {0, 216, 40, 100}), true, true},
      {"a byte 1..39", Bitmap(2, 2, {0, 39, 40, 100}), false, true},
      {"both: damaged, corners decide", Bitmap(2, 2, {1, 250, 100, 0}), false, false},
      {"neither, clear corners", Bitmap(3, 3, {0, 0, 0, 0, 120, 0, 0, 0, 0}), true, false},
      {"neither, a coloured corner", Bitmap(3, 3, {0, 0, 0, 0, 120, 0, 0, 0, 99}), false, false},
      {"all zero: white", Bitmap(2, 2, {0, 0, 0, 0}), false, false},
  };
  for (const Case& c : cases) {
    const MaskGuess g = GuessMask(c.record);
    EXPECT_EQ(g.masked, c.masked) << c.what;
    EXPECT_EQ(g.proven, c.proven) << c.what;
  }
}

TEST(RenderRecord, MaskedValuesShowEntry255MinusValueOverTheCheckerboard) {
  const DecodedRecord r = Bitmap(2, 1, {255, 0});
  const RgbImage masked = RenderRecord(r, true);
  // Two pixels of three bytes; this must hold before the fixed indices up to 5 are read.
  ASSERT_EQ(masked.rgb.size(), 6u);
  EXPECT_EQ((Rgb{masked.rgb[0], masked.rgb[1], masked.rgb[2]}), PaletteColour(0));
  // Value 0 is transparent when masked, so the checkerboard shows at the pixel's own position (1,
  // 0); unmasked, the same 0 is entry 0, white.
  EXPECT_EQ((Rgb{masked.rgb[3], masked.rgb[4], masked.rgb[5]}), CheckerColour(1, 0));
  const RgbImage plain = RenderRecord(r, false);
  EXPECT_EQ((Rgb{plain.rgb[0], plain.rgb[1], plain.rgb[2]}), (Rgb{0, 0, 0}));  // 255: black
  EXPECT_EQ((Rgb{plain.rgb[3], plain.rgb[4], plain.rgb[5]}), (Rgb{255, 255, 255}));
  // One square to the right the colour changes, and one square right and down it changes back.
  EXPECT_NE(CheckerColour(0, 0), CheckerColour(kCheckerSquare, 0));
  EXPECT_EQ(CheckerColour(0, 0), CheckerColour(kCheckerSquare, kCheckerSquare));
}

TEST(ContactSheet, CellsInBandsWithLabelsAndEmptyOnesCrossedOut) {
  RgbImage white;
  white.width = 160;
  white.height = 120;
  // 160 x 120 has the same 4:3 shape as the 64 x 48 cell, so the white picture fills it without a
  // border.
  white.rgb.assign(160 * 120 * 3, 255);
  const SheetCell cells[] = {{&white, "7", "SIRO", ""},
                             {nullptr, "8", "KURO", "missing"},
                             {&white, "9", "ABCDEFGHIJKLMN", ""}};
  SheetLayout layout;
  layout.columns = 2;
  const RgbImage sheet = ContactSheet(cells, layout);
  constexpr int kBand = 2 + 48 + 3 * 8;  // gap, cell, three label lines
  // Each column takes 66 pixels, a 64-pixel cell and a gap of 2, after a first gap of 2: 134 in
  // all. The second column therefore starts at x = 68.
  EXPECT_EQ(sheet.width, 2 + 2 * 66);
  // Three cells in two columns need two bands of 74 rows plus a closing gap, which makes 150.
  EXPECT_EQ(sheet.height, 2 * kBand + 2);
  EXPECT_EQ(SheetHeight(layout, 3), sheet.height);
  const auto at = [&](int x, int y) {
    // Widening y first makes the whole offset size_t arithmetic. Coordinates are not checked, so
    // the size expectations above matter to the reads below.
    const uint8_t* p = sheet.rgb.data() + (static_cast<size_t>(y) * sheet.width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  };
  const Rgb background{48, 48, 48};
  const Rgb label{210, 210, 210};
  EXPECT_EQ(at(2 + 10, 2 + 10), (Rgb{255, 255, 255}));          // first cell: the picture
  // Five across and twenty down lies off both diagonals, so this reads the fill and not the cross.
  EXPECT_EQ(at(68 + 5, 2 + 20), (Rgb{72, 24, 24}));             // second: empty
  EXPECT_EQ(at(68, 2), (Rgb{200, 60, 60}));                     // and crossed out
  EXPECT_EQ(at(2 + 30, kBand + 2 + 30), (Rgb{255, 255, 255}));  // third, in the second band
  EXPECT_EQ(at(68 + 30, kBand + 2 + 30), background);           // no fourth cell
  EXPECT_EQ(at(0, 0), background);                              // the gap
  // Labels from one row under the cell: "7" (top row all set), "8" (its top row
  // 01110), the reason in red; a name cut at the cell's width.
  const int ly = 2 + 48 + 1;
  for (int x = 2; x < 7; ++x) EXPECT_EQ(at(x, ly), label) << x;
  EXPECT_EQ(at(7, ly), background);
  EXPECT_EQ(at(68, ly), background);
  EXPECT_EQ(at(69, ly), label);
  EXPECT_EQ(at(68, ly + 16), (Rgb{255, 120, 120}));   // "M" of "missing"
  // Letters advance by 6 pixels, so the tenth starts at 9 * 6 = 54, and ten of them use 60 of the
  // cell's 64 pixels. An eleventh would end at 66, past the edge.
  EXPECT_EQ(at(2 + 54 + 2, kBand + ly + 8), label);   // the tenth letter, "J" (00111)
  EXPECT_EQ(at(2 + 60, kBand + ly + 8), background);  // no eleventh
}

TEST(SideBySide, SourceOverTheCheckerboardBesideTheEnlargedRecord) {
  RgbaImage source;
  source.width = 4;
  source.height = 2;
  source.rgba.assign(4 * 2 * 4, 0);
  for (int i = 0; i < 8; ++i) {
    source.rgba[4 * i] = 10;  // red 10, opaque...
    source.rgba[4 * i + 3] = 255;
  }
  // Only alpha changes; the red 10 stays in the pixel, so the check at (1, 0) shows that hidden
  // colour does not leak through.
  source.rgba[4 * 1 + 3] = 0;  // ...but pixel (1, 0), transparent
  RgbImage converted;
  converted.width = 2;
  converted.height = 1;
  converted.rgb = {1, 2, 3, 4, 5, 6};
  const RgbImage out = SideBySide(source, converted);
  // Source width 4, a gap of 4, and the 2 x 1 record doubled to 4 x 2 to match the source's
  // height. The record starts at x = 8, with its first pixel on columns 8 and 9 and its second on
  // 10 and 11.
  ASSERT_EQ(out.width, 4 + 4 + 4);
  ASSERT_EQ(out.height, 2);
  const auto at = [&](int x, int y) {
    const uint8_t* p = out.rgb.data() + (static_cast<size_t>(y) * out.width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(0, 0), (Rgb{10, 0, 0}));
  EXPECT_EQ(at(1, 0), CheckerColour(1, 0));
  EXPECT_EQ(at(8, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(at(9, 1), (Rgb{1, 2, 3}));  // enlarged by 2
  EXPECT_EQ(at(10, 0), (Rgb{4, 5, 6}));
  EXPECT_EQ(at(11, 1), (Rgb{4, 5, 6}));
}

TEST(DecodePdtPicture, RedGreenBlueAndTheMaskAsAlpha) {
  // Two pixels, blue-green-red in the file: pure red, then a grey.
  const std::vector<uint8_t> bgr = {0x00, 0x00, 0xFF, 0x10, 0x20, 0x30};
  // The same image receives all three decodes, so the later checks also show that earlier contents
  // are replaced, or emptied when the input is refused.
  RgbaImage img;
  const std::vector<uint8_t> masked = samples::EncodePdt(2, 1, bgr, std::vector<uint8_t>{255, 7});
  ASSERT_EQ(DecodePdtPicture(masked, img), PdtResult::kOk);
  EXPECT_EQ(img.width, 2);
  EXPECT_EQ(img.height, 1);
  EXPECT_EQ(img.rgba, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 255, 0x30, 0x20, 0x10, 7}));
  // An empty mask means a file without one, and each pixel then comes out with alpha 255.
  const std::vector<uint8_t> plain = samples::EncodePdt(2, 1, bgr, {});
  ASSERT_EQ(DecodePdtPicture(plain, img), PdtResult::kOk);
  EXPECT_EQ(img.rgba, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 255, 0x30, 0x20, 0x10, 255}));
  EXPECT_EQ(DecodePdtPicture(std::vector<uint8_t>(40, 'x'), img), PdtResult::kNotPdt);
  EXPECT_TRUE(img.rgba.empty());
}

}  // namespace
}  // namespace zodader
