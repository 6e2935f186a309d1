#include "image/preview.h"

#include <algorithm>

namespace zodader {
namespace {

uint8_t Component(int level) {
  return static_cast<uint8_t>(255 - 51 * level);
}

void Put(RgbImage& img, int x, int y, Rgb c) {
  uint8_t* p = img.rgb.data() + (static_cast<size_t>(y) * img.width + x) * 3;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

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
  static constexpr Rgb kTail[15] = {
      {0x11, 0x11, 0x11}, {0x22, 0x22, 0x22}, {0x44, 0x44, 0x44}, {0x55, 0x55, 0x55},
      {0x77, 0x77, 0x77}, {0x88, 0x88, 0x88}, {0xAA, 0xAA, 0xAA}, {0xBB, 0xBB, 0xBB},
      {0xDD, 0xDD, 0xDD}, {0xEE, 0xEE, 0xEE}, {0xC0, 0xC0, 0xC0}, {0x80, 0x00, 0x00},
      {0x80, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x80, 0x80}};
  if (index >= 230) return {0, 0, 0};
  if (index >= 215) return kTail[index - 215];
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
  for (uint8_t v : record.bitmap) {
    if (v > 215) masked_only = true;
    if (v >= 1 && v <= 39) unmasked_only = true;
  }
  if (masked_only != unmasked_only) return {masked_only, true};
  const int w = record.width;
  const int h = record.height;
  if (w <= 0 || h <= 0) return {false, false};
  const auto at = [&](int x, int y) { return record.bitmap[static_cast<size_t>(y) * w + x]; };
  const bool corners_clear =
      at(0, 0) == 0 && at(w - 1, 0) == 0 && at(0, h - 1) == 0 && at(w - 1, h - 1) == 0;
  // All 0 reads better as a white picture than as nothing at all.
  const bool all_zero =
      std::all_of(record.bitmap.begin(), record.bitmap.end(), [](uint8_t v) { return v == 0; });
  return {corners_clear && !all_zero, false};
}

PdtResult DecodePdtPicture(std::span<const uint8_t> file, RgbaImage& out) {
  out = {};
  std::vector<uint8_t> pixels(kPixelBufferBytes);
  std::vector<uint8_t> mask(kMaskBufferBytes);
  PdtImage image;
  image.file = file.first(std::min(file.size(), kPdtInputBytes));
  image.pixels = pixels;
  image.mask = mask;
  const PdtResult result = DecodePdt(image);
  if (result != PdtResult::kOk) return result;
  out.width = image.width;
  out.height = image.height;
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
  const bool dark = ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 != 0;
  return dark ? Rgb{153, 153, 153} : Rgb{204, 204, 204};
}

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
        c = PaletteColour(static_cast<uint8_t>(255 - v));
      }
      Put(img, x, y, c);
    }
  }
  return img;
}

RgbImage ContactSheet(std::span<const SheetCell> cells, int columns, int cell_width,
                      int cell_height) {
  constexpr int kGap = 2;
  const int count = static_cast<int>(cells.size());
  const int rows = std::max(1, (count + columns - 1) / columns);
  RgbImage sheet =
      Blank(kGap + columns * (cell_width + kGap), kGap + rows * (cell_height + kGap), {48, 48, 48});
  for (int i = 0; i < count; ++i) {
    const int ox = kGap + (i % columns) * (cell_width + kGap);
    const int oy = kGap + (i / columns) * (cell_height + kGap);
    const RgbImage* img = cells[static_cast<size_t>(i)].image;
    if (img == nullptr || img->width <= 0 || img->height <= 0) {
      // A cross over a dark cell.
      for (int y = 0; y < cell_height; ++y) {
        for (int x = 0; x < cell_width; ++x) Put(sheet, ox + x, oy + y, {72, 24, 24});
      }
      for (int t = 0; t < std::min(cell_width, cell_height); ++t) {
        const int x = t * cell_width / std::min(cell_width, cell_height);
        const int y = t * cell_height / std::min(cell_width, cell_height);
        Put(sheet, ox + x, oy + y, {200, 60, 60});
        Put(sheet, ox + cell_width - 1 - x, oy + y, {200, 60, 60});
      }
      continue;
    }
    // Fit the picture into the cell, keeping its aspect; never enlarge.
    int tw = cell_width;
    int th = img->height * cell_width / img->width;
    if (th > cell_height) {
      th = cell_height;
      tw = img->width * cell_height / img->height;
    }
    tw = std::clamp(std::min(tw, img->width), 1, cell_width);
    th = std::clamp(std::min(th, img->height), 1, cell_height);
    Shrink(*img, sheet, ox + (cell_width - tw) / 2, oy + (cell_height - th) / 2, tw, th);
  }
  return sheet;
}

}  // namespace zodader
