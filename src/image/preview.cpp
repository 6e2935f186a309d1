/*
 * Turns decoded pictures and palette-index records into RGB images that can be looked at, and lays
 * them out for comparison. DecodePdtPicture yields the source side as RGBA. GuessMask infers the
 * flag that RenderRecord needs to read a record's bytes as plain or inverted palette indexes. The
 * resulting images go to SheetBand, which shrinks, centres and labels them, or to SideBySide,
 * which sets one next to its source. Drawing ends in unchecked writes to an RgbImage made by
 * Blank, so the layout arithmetic is what keeps pixels in bounds. The functions share only
 * constant tables and no changing state.
 */
#include "image/preview.h"

#include <algorithm>

namespace zodader {
namespace {

// Level must be 0 to 5: 0 gives 255, 2 gives 153 and 5 gives 0. A higher level would wrap in the
// cast.
uint8_t Component(int level) {
  return static_cast<uint8_t>(255 - 51 * level);
}

// Has no bounds check, so callers must keep x and y inside the image. The cast makes the offset a
// size_t product instead of an int one.
void Put(RgbImage& img, int x, int y, Rgb c) {
  uint8_t* p = img.rgb.data() + (static_cast<size_t>(y) * img.width + x) * 3;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

// Neither size may be negative, as the cast to size_t would ask for a huge buffer. The byte count
// is a multiple of 3, so the fill loop never runs past the end.
RgbImage Blank(int width, int height, Rgb fill) {
  RgbImage img;
  img.width = width;
  img.height = height;
  img.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < img.rgb.size(); i += 3) {
    img.rgb[i] = fill.r;
    img.rgb[i + 1] = fill.g;
    img.rgb[i + 2] = fill.b;
  }
  return img;
}

// Box-average `src` into a tw x th area of `dst` at (ox, oy).
void Shrink(const RgbImage& src, RgbImage& dst, int ox, int oy, int tw, int th) {
  for (int ty = 0; ty < th; ++ty) {
    const int y0 = ty * src.height / th;
    // Each box ends where the next begins, so when shrinking no source row is skipped or counted
    // twice: 100 rows into 48 give rows 0-1, 2-3 and so on, the last box being 97-99. The max
    // keeps at least one row in a box when th exceeds the source height.
    const int y1 = std::max(y0 + 1, (ty + 1) * src.height / th);
    for (int tx = 0; tx < tw; ++tx) {
      const int x0 = tx * src.width / tw;
      const int x1 = std::max(x0 + 1, (tx + 1) * src.width / tw);
      unsigned sum[3] = {0, 0, 0};
      for (int y = y0; y < y1; ++y) {
        const uint8_t* p = src.rgb.data() + (static_cast<size_t>(y) * src.width + x0) * 3;
        for (int x = x0; x < x1; ++x, p += 3) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
      // At least 1, because both spans were forced to hold a row and a column. The divisions below
      // round the averages down.
      const auto n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      Put(dst, ox + tx, oy + ty,
          {static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n),
           static_cast<uint8_t>(sum[2] / n)});
    }
  }
}

}  // namespace

Rgb PaletteColour(uint8_t index) {
  // Past the cube: ten greys between its levels, five colours of the 16-colour
  // system palette, then black.
  static constexpr Rgb kTail[15] = {{0x11, 0x11, 0x11}, {0x22, 0x22, 0x22}, {0x44, 0x44, 0x44},
                                    {0x55, 0x55, 0x55}, {0x77, 0x77, 0x77}, {0x88, 0x88, 0x88},
                                    {0xAA, 0xAA, 0xAA}, {0xBB, 0xBB, 0xBB}, {0xDD, 0xDD, 0xDD},
                                    {0xEE, 0xEE, 0xEE}, {0xC0, 0xC0, 0xC0}, {0x80, 0x00, 0x00},
                                    {0x80, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x80, 0x80}};
  // Must be tested before the table lookup, which has entries only for 215 to 229.
  if (index >= 230) return {0, 0, 0};
  if (index >= 215) return kTail[index - 215];
  // Undoes the index formula digit by digit. For index 130: high is 1 and rest is 22, so q_red is
  // 1, q_blue is 3 + 4 / 6 = 3 and q_green is 4, which gives the colour (204, 51, 102).
  const int high = index / 108;  // qB div 3
  const int rest = index % 108;
  const int q_red = rest / 18;
  const int q_blue = 3 * high + (rest % 18) / 6;
  const int q_green = rest % 6;
  return {Component(q_red), Component(q_green), Component(q_blue)};
}

MaskGuess GuessMask(const DecodedRecord& record) {
  bool masked_only = false;    // a value no unmasked record holds
  bool unmasked_only = false;  // a value no masked record holds
  // Opaque pixels of a masked record are 255 minus an index of 0 to 215, hence 40 to 255. Together
  // with the transparent 0, that leaves 1 to 39 impossible with a mask and 216 to 255 impossible
  // without one.
  for (uint8_t v : record.bitmap) {
    if (v > 215) masked_only = true;
    if (v >= 1 && v <= 39) unmasked_only = true;
  }
  // Exactly one kind of evidence settles it, and masked_only is then itself the answer.
  // Contradictory or absent evidence falls through to the corners.
  if (masked_only != unmasked_only) return {masked_only, true};
  const int w = record.width;
  const int h = record.height;
  // The corner reads below index the bitmap directly, so an empty picture has to leave here.
  if (w <= 0 || h <= 0) return {false, false};
  const auto at = [&](int x, int y) { return record.bitmap[static_cast<size_t>(y) * w + x]; };
  const bool corners_clear =
      at(0, 0) == 0 && at(w - 1, 0) == 0 && at(0, h - 1) == 0 && at(w - 1, h - 1) == 0;
  // All 0 reads better as a white picture than as nothing at all.
  const bool all_zero =
      std::all_of(record.bitmap.begin(), record.bitmap.end(), [](uint8_t v) { return v == 0; });
  return {corners_clear && !all_zero, false};
}

// `out` is cleared before anything can fail, and its sizes are set only after kOk, so an early
// return leaves no trace of an earlier picture.
PdtResult DecodePdtPicture(std::span<const uint8_t> file, RgbaImage& out) {
  out = {};
  std::vector<uint8_t> pixels(kPixelBufferBytes);
  std::vector<uint8_t> mask(kMaskBufferBytes);
  PdtImage image;
  // first() requires a count no larger than the span, hence the min for short files.
  image.file = file.first(std::min(file.size(), kPdtInputBytes));
  image.pixels = pixels;
  image.mask = mask;
  const PdtResult result = DecodePdt(image);
  if (result != PdtResult::kOk) return result;
  out.width = image.width;
  out.height = image.height;
  // The decoder has refused negative sizes and more than kMaxPixels pixels by now, so the casts
  // are sound and the loop stays within both buffers.
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  out.rgba.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    out.rgba[4 * i] = pixels[3 * i + 2];  // the file holds blue, green, red
    out.rgba[4 * i + 1] = pixels[3 * i + 1];
    out.rgba[4 * i + 2] = pixels[3 * i];
    out.rgba[4 * i + 3] = image.has_mask != 0 ? mask[i] : 255;
  }
  return result;
}

Rgb CheckerColour(int x, int y) {
  // Squares alternate by the parity of their column plus row: (8, 0) is in square 1 + 0 and dark,
  // (8, 8) in square 1 + 1 and light.
  const bool dark = ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 != 0;
  return dark ? Rgb{153, 153, 153} : Rgb{204, 204, 204};
}

// The bitmap must hold width x height bytes, as it is indexed without a check.
RgbImage RenderRecord(const DecodedRecord& record, bool masked) {
  RgbImage img = Blank(record.width, record.height, {0, 0, 0});
  for (int y = 0; y < record.height; ++y) {
    for (int x = 0; x < record.width; ++x) {
      const uint8_t v = record.bitmap[static_cast<size_t>(y) * record.width + x];
      Rgb c;
      if (!masked) {
        c = PaletteColour(v);
      } else if (v == 0) {
        c = CheckerColour(x, y);
      } else {
        // Undoes the inversion of opaque pixels: 255 shows entry 0, white, and 40 shows entry 215.
        // Zero was handled first, since it would otherwise show as entry 255.
        c = PaletteColour(static_cast<uint8_t>(255 - v));
      }
      Put(img, x, y, c);
    }
  }
  return img;
}

namespace {

// 5 x 7 glyphs, one byte a row, bit 4 the leftmost column.
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};
constexpr uint8_t kBox[7] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

// Never returns null: the result points into a constant table, with the hollow box for a character
// that has no glyph. Lower case is folded first because the table has capitals only.
const uint8_t* GlyphRows(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kGlyphs) {
    if (g.c == c) return g.rows;
  }
  return kBox;
}

constexpr Rgb kBackground{48, 48, 48};
constexpr Rgb kEmptyCell{72, 24, 24};
constexpr Rgb kCross{200, 60, 60};
constexpr Rgb kLabel{210, 210, 210};
constexpr Rgb kReason{255, 120, 120};

// Box-averages `src` into a tw x th picture.
RgbImage ShrinkTo(const RgbImage& src, int tw, int th) {
  // The fill colour does not matter, since Shrink overwrites every pixel.
  RgbImage out = Blank(tw, th, {0, 0, 0});
  Shrink(src, out, 0, 0, tw, th);
  return out;
}

}  // namespace

void DrawLabel(RgbImage& img, int x, int y, std::string_view text, Rgb colour, int max_width) {
  for (size_t i = 0; i < text.size(); ++i) {
    const int gx = x + static_cast<int>(i) * kGlyphAdvance;
    // Drops a glyph that would not fit whole instead of cutting through it. The blank column after
    // the last glyph is not counted, so 64 pixels take 10 characters (9 x 6 + 5 = 59).
    if (gx + 5 > x + max_width) break;
    const uint8_t* rows = GlyphRows(text[i]);
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 5; ++c) {
        const int px = gx + c;
        const int py = y + r;
        // Column c is bit 4 - c of the row byte. The position tests clip each pixel, so a label
        // may lie partly outside the image.
        if ((rows[r] >> (4 - c) & 1) != 0 && px >= 0 && py >= 0 && px < img.width &&
            py < img.height) {
          Put(img, px, py, colour);
        }
      }
    }
  }
}

int SheetWidth(const SheetLayout& l) {
  // One gap stands before each column and one after the last: the default layout gives 2 + 32 x 66
  // = 2114 pixels.
  return kSheetGap + l.columns * (l.cell_width + kSheetGap);
}

int SheetBandHeight(const SheetLayout& l) {
  return kSheetGap + l.cell_height + kLabelLines * kLabelLineHeight;
}

int SheetHeight(const SheetLayout& l, size_t cells) {
  const size_t columns = static_cast<size_t>(std::max(1, l.columns));
  // Rounds up to whole bands: 100 cells in 32 columns need 4. An empty sheet still gets one band,
  // matching the single pass ContactSheet makes for it.
  const size_t bands = std::max<size_t>(1, (cells + columns - 1) / columns);
  return static_cast<int>(bands) * SheetBandHeight(l) + kSheetGap;
}

RgbImage FitToCell(const RgbImage& img, const SheetLayout& l) {
  if (img.width <= 0 || img.height <= 0) return {};
  // Keep the aspect; never enlarge.
  int tw = l.cell_width;
  // Fits the width first and falls back to the height if that is too tall. In a 64 x 48 cell, 320
  // x 160 becomes 64 x 32, while 160 x 240 would be 64 x 96 and so becomes 32 x 48.
  int th = img.height * l.cell_width / img.width;
  if (th > l.cell_height) {
    th = l.cell_height;
    tw = img.width * l.cell_height / img.height;
  }
  // The min with the picture's own size prevents enlarging, so 20 x 10 stays as it is. The lower
  // bound of 1 saves very flat pictures: 640 x 4 would otherwise get a height of 0. Cell sizes
  // must be at least 1 for clamp to be valid.
  tw = std::clamp(std::min(tw, img.width), 1, l.cell_width);
  th = std::clamp(std::min(th, img.height), 1, l.cell_height);
  return ShrinkTo(img, tw, th);
}

RgbImage SheetBand(std::span<const SheetCell> cells, const SheetLayout& l) {
  RgbImage band = Blank(SheetWidth(l), SheetBandHeight(l), kBackground);
  // Cells beyond one row's worth are ignored; the caller passes them with the next band.
  const int count = std::min(static_cast<int>(cells.size()), l.columns);
  for (int i = 0; i < count; ++i) {
    const SheetCell& cell = cells[static_cast<size_t>(i)];
    const int ox = kSheetGap + i * (l.cell_width + kSheetGap);
    const int oy = kSheetGap;
    const RgbImage* img = cell.image;
    if (img == nullptr || img->width <= 0 || img->height <= 0) {
      // A cross over a dark cell.
      for (int y = 0; y < l.cell_height; ++y) {
        for (int x = 0; x < l.cell_width; ++x) Put(band, ox + x, oy + y, kEmptyCell);
      }
      // Stepping along the shorter side draws one point of each diagonal per step, with the longer
      // axis scaled to match. The second diagonal is the first one mirrored left to right.
      const int side = std::min(l.cell_width, l.cell_height);
      for (int t = 0; t < side; ++t) {
        const int x = t * l.cell_width / side;
        const int y = t * l.cell_height / side;
        Put(band, ox + x, oy + y, kCross);
        Put(band, ox + l.cell_width - 1 - x, oy + y, kCross);
      }
    } else {
      const RgbImage fitted = FitToCell(*img, l);
      // Centres the picture, an odd spare pixel going to the right or below. FitToCell never
      // exceeds the cell, which keeps the unchecked row copies inside the band.
      const int x0 = ox + (l.cell_width - fitted.width) / 2;
      const int y0 = oy + (l.cell_height - fitted.height) / 2;
      for (int y = 0; y < fitted.height; ++y) {
        std::copy_n(fitted.rgb.data() + static_cast<size_t>(y) * fitted.width * 3,
                    static_cast<size_t>(fitted.width) * 3,
                    band.rgb.data() + (static_cast<size_t>(y0 + y) * band.width + x0) * 3);
      }
    }
    // One pixel below the cell. With the default layout the labels start at rows 51, 59 and 67,
    // and the last glyph ends on row 73, the band's final row.
    const int ly = oy + l.cell_height + 1;
    DrawLabel(band, ox, ly, cell.number, kLabel, l.cell_width);
    DrawLabel(band, ox, ly + kLabelLineHeight, cell.name, kLabel, l.cell_width);
    DrawLabel(band, ox, ly + 2 * kLabelLineHeight, cell.reason, kReason, l.cell_width);
  }
  return band;
}

RgbImage ContactSheet(std::span<const SheetCell> cells, const SheetLayout& l) {
  RgbImage sheet = Blank(SheetWidth(l), SheetHeight(l, cells.size()), kBackground);
  // Must be at least 1, because the loop advances by it.
  const size_t columns = static_cast<size_t>(l.columns);
  size_t row = 0;
  // The test for first == 0 lets an empty sheet draw its one blank band, after which the break
  // ends the loop.
  for (size_t first = 0; first == 0 || first < cells.size(); first += columns, ++row) {
    const RgbImage band =
        SheetBand(cells.subspan(first, std::min(columns, cells.size() - first)), l);
    // A band is as wide as the sheet and all bands are the same size, so each is one contiguous
    // block at row x size. The bottom gap keeps the background from Blank.
    std::copy(band.rgb.begin(), band.rgb.end(),
              sheet.rgb.begin() + static_cast<std::ptrdiff_t>(row * band.rgb.size()));
    if (cells.empty()) break;
  }
  return sheet;
}

RgbImage SideBySide(const RgbaImage& source, const RgbImage& converted) {
  constexpr int kApart = 4;
  // Width ratio rounded to the nearest whole number, at least 1: 640 against 160 gives 4, and 300
  // against 160 gives 2. An empty record takes 1, avoiding a division by zero.
  const int factor =
      converted.width > 0 ? std::max(1, (source.width + converted.width / 2) / converted.width) : 1;
  const int cw = converted.width * factor;
  const int ch = converted.height * factor;
  RgbImage out = Blank(source.width + kApart + cw, std::max(source.height, ch), kBackground);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      const uint8_t* p = source.rgba.data() + (static_cast<size_t>(y) * source.width + x) * 4;
      const Rgb under = CheckerColour(x, y);
      const unsigned a = p[3];
      // Alpha blend rounded to nearest by the added 127. Alpha 255 returns the top value exactly
      // and 0 the bottom one; 200 over 204 at alpha 128 gives 202.
      const auto mix = [a](uint8_t top, uint8_t bottom) {
        return static_cast<uint8_t>((top * a + bottom * (255 - a) + 127) / 255);
      };
      Put(out, x, y, {mix(p[0], under.r), mix(p[1], under.g), mix(p[2], under.b)});
    }
  }
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      // Dividing by factor repeats each record pixel as a factor x factor block, so its colours
      // stay unblended.
      const uint8_t* p = converted.rgb.data() +
                         (static_cast<size_t>(y / factor) * converted.width + x / factor) * 3;
      Put(out, source.width + kApart + x, y, {p[0], p[1], p[2]});
    }
  }
  return out;
}

}  // namespace zodader
