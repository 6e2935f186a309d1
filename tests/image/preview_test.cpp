#include "image/preview.h"

#include <gtest/gtest.h>

#include "image/scale.h"

namespace zodader {
namespace {

TEST(PaletteColour, CubeEntriesAsTheColourReductionAddressesThem) {
  EXPECT_EQ(PaletteColour(0), (Rgb{255, 255, 255}));
  EXPECT_EQ(PaletteColour(215), (Rgb{0, 0, 0}));
  EXPECT_EQ(PaletteColour(125), (Rgb{255, 0, 0}));
  EXPECT_EQ(PaletteColour(210), (Rgb{0, 255, 0}));
  EXPECT_EQ(PaletteColour(95), (Rgb{0, 0, 255}));
  // Every level triple: index = qG + 6 qB + 18 qR, plus 90 when qB >= 3.
  for (int qr = 0; qr < 6; ++qr) {
    for (int qg = 0; qg < 6; ++qg) {
      for (int qb = 0; qb < 6; ++qb) {
        const int index = qg + 6 * qb + 18 * qr + (qb >= 3 ? 90 : 0);
        const Rgb want{static_cast<uint8_t>(255 - 51 * qr), static_cast<uint8_t>(255 - 51 * qg),
                       static_cast<uint8_t>(255 - 51 * qb)};
        ASSERT_EQ(PaletteColour(static_cast<uint8_t>(index)), want) << index;
        // The colour reduction maps a cube colour (where the dither adds 0) to it.
        ASSERT_EQ(PaletteIndex(want.b, want.g, want.r, 0, 0), index);
      }
    }
  }
  EXPECT_EQ(PaletteColour(216), (Rgb{0, 0, 0}));
}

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
  ASSERT_EQ(masked.rgb.size(), 6u);
  EXPECT_EQ((Rgb{masked.rgb[0], masked.rgb[1], masked.rgb[2]}), PaletteColour(0));
  EXPECT_EQ((Rgb{masked.rgb[3], masked.rgb[4], masked.rgb[5]}), CheckerColour(1, 0));
  const RgbImage plain = RenderRecord(r, false);
  EXPECT_EQ((Rgb{plain.rgb[0], plain.rgb[1], plain.rgb[2]}), (Rgb{0, 0, 0}));  // 255: no entry
  EXPECT_EQ((Rgb{plain.rgb[3], plain.rgb[4], plain.rgb[5]}), (Rgb{255, 255, 255}));
  EXPECT_NE(CheckerColour(0, 0), CheckerColour(kCheckerSquare, 0));
  EXPECT_EQ(CheckerColour(0, 0), CheckerColour(kCheckerSquare, kCheckerSquare));
}

TEST(ContactSheet, CellsInRowsWithEmptyOnesCrossedOut) {
  RgbImage white;
  white.width = 160;
  white.height = 120;
  white.rgb.assign(160 * 120 * 3, 255);
  const SheetCell cells[] = {{&white}, {nullptr}, {&white}};
  const RgbImage sheet = ContactSheet(cells, 2, 64, 48);
  EXPECT_EQ(sheet.width, 2 + 2 * 66);
  EXPECT_EQ(sheet.height, 2 + 2 * 50);
  const auto at = [&](int x, int y) {
    const uint8_t* p = sheet.rgb.data() + (static_cast<size_t>(y) * sheet.width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(2 + 10, 2 + 10), (Rgb{255, 255, 255}));   // first cell: the picture
  EXPECT_EQ(at(68 + 5, 2 + 20), (Rgb{72, 24, 24}));      // second: empty
  EXPECT_EQ(at(68, 2), (Rgb{200, 60, 60}));              // and crossed out
  EXPECT_EQ(at(2 + 30, 52 + 30), (Rgb{255, 255, 255}));  // third, on the second row
  EXPECT_EQ(at(68 + 30, 52 + 30), (Rgb{48, 48, 48}));    // no fourth cell
  EXPECT_EQ(at(0, 0), (Rgb{48, 48, 48}));                // the gap
}

}  // namespace
}  // namespace zodader
