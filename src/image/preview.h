// What the Palm shows of an image record: palette indexes turned into colours of
// the 8-bit system palette's 216-colour cube, masked pictures composed over a
// checkerboard, and a contact sheet of many records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/pdt.h"
#include "image/record_decoder.h"

namespace zodader {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The Palm OS 8-bit system palette. Entries 0 to 214 are the colour cube
// without black, as the colour reduction addresses it: index = 108 x (qB div 3)
// + 18 x qR + 6 x (qB mod 3) + qG with levels q from 0 (255) to 5 (0),
// component = 255 - 51 x q, so entry 0 is white. The cube's black, 215, is the
// first of ten greys #111111 .. #EEEEEE (215-224); 225-229 are #C0C0C0, #800000,
// #800080, #008000 and #008080; 230-255 are black.
Rgb PaletteColour(uint8_t index);

// A masked picture stores 255 - index for opaque pixels and 0 for transparent
// ones. Unmasked records hold indexes 0..215, so a byte from 216 up proves a mask
// and a byte from 1 to 39 proves there is none. When the bytes prove neither
// (or both), the corners decide: a picture on a transparent ground has 0 in all
// four corners (a record of zeros only is taken for a white picture).
struct MaskGuess {
  bool masked = false;
  bool proven = false;  // the byte values decided, not the corners
};
MaskGuess GuessMask(const DecodedRecord& record);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows top first
};

inline constexpr int kCheckerSquare = 8;
// The checkerboard shown through transparent pixels.
Rgb CheckerColour(int x, int y);

// The bitmap in colour; with `masked`, value 0 shows the checkerboard and any
// other value v shows entry 255 - v.
RgbImage RenderRecord(const DecodedRecord& record, bool masked);

// A source picture as the game shows it: 8-bit red, green, blue and alpha (the
// mask byte, 255 where the picture has no mask).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // 4 bytes per pixel, rows top first
};

// Decodes a PDT file's bytes (read up to kPdtInputBytes) into `out`; anything
// but kOk leaves `out` empty.
PdtResult DecodePdtPicture(std::span<const uint8_t> file, RgbaImage& out);

// A contact sheet: cells in rows of `columns`, each picture shrunk (box
// average, aspect kept, never enlarged) to fit cell_width x cell_height, with a
// 2-pixel gap, and three label lines under every cell (the record number, the
// name, the reason a cell holds no picture); an empty cell is crossed out. It is
// drawn band by band (one row of cells at a time), so that a sheet of any
// number of records needs the memory of one band.
struct SheetLayout {
  int columns = 32;
  int cell_width = 64;
  int cell_height = 48;
};
inline constexpr int kSheetGap = 2;
inline constexpr int kLabelLines = 3;
inline constexpr int kGlyphAdvance = 6;  // 5 x 7 glyphs, one column apart
inline constexpr int kLabelLineHeight = 8;

struct SheetCell {
  const RgbImage* image = nullptr;  // null: no picture in the record
  std::string number;               // label lines, cut to the cell's width
  std::string name;
  std::string reason;  // shown in red, for a cell without a picture
};

int SheetWidth(const SheetLayout& layout);
int SheetBandHeight(const SheetLayout& layout);  // the top gap, a cell and its labels
int SheetHeight(const SheetLayout& layout, size_t cells);

// The band of cells[0 .. columns) (fewer for the last band), SheetBandHeight
// rows; the sheet is its bands one under the other, then a bottom gap.
RgbImage SheetBand(std::span<const SheetCell> cells, const SheetLayout& layout);
// The whole sheet at once (for small sheets and tests).
RgbImage ContactSheet(std::span<const SheetCell> cells, const SheetLayout& layout);

// The picture shrunk as a cell shows it.
RgbImage FitToCell(const RgbImage& image, const SheetLayout& layout);

// Draws text in the 5 x 7 label font (letters shown in upper case; characters
// it lacks as a box) from (x, y), cut at `max_width` pixels.
void DrawLabel(RgbImage& img, int x, int y, std::string_view text, Rgb colour, int max_width);

// The source picture (over the checkerboard where its alpha is below 255)
// beside the converted record, enlarged by whole pixels to about the source's
// size, 4 pixels apart.
RgbImage SideBySide(const RgbaImage& source, const RgbImage& converted);

}  // namespace zodader
