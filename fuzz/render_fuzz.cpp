// What the render command does with a record, on arbitrary bytes: decode it, guess
// its mask, paint it in the Palm's colours and put it on a contact sheet. Byte 0
// picks the sheet's layout, the rest is the record.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "image/preview.h"
#include "image/record_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t layout = data[0];
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const auto record = zodader::DecodeImageRecord(bytes);
  if (!record) return 0;
  if (record->bitmap.size() !=
      static_cast<size_t>(record->width) * static_cast<size_t>(record->height)) {
    __builtin_trap();
  }
  if (record->stream_end > bytes.size()) __builtin_trap();
  const zodader::MaskGuess guess = zodader::GuessMask(*record);
  std::vector<zodader::RgbImage> images;
  for (const bool masked : {guess.masked, !guess.masked}) {
    images.push_back(zodader::RenderRecord(*record, masked));
    const zodader::RgbImage& img = images.back();
    if (img.width != record->width || img.height != record->height ||
        img.rgb.size() != 3 * static_cast<size_t>(img.width) * static_cast<size_t>(img.height)) {
      __builtin_trap();
    }
  }
  // Labels of every length, cut to the cell's width.
  const std::string label(bytes.size() % 40, 'a');
  const zodader::SheetCell cells[] = {
      {&images[0], "0", label, ""}, {nullptr, "1", label, label}, {&images[1], "2", "", ""}};
  zodader::SheetLayout sheet_layout;
  sheet_layout.columns = 1 + layout % 3;
  sheet_layout.cell_width = 1 + (layout >> 2) % 64;
  sheet_layout.cell_height = 1 + (layout >> 4) % 48;
  const zodader::RgbImage sheet = zodader::ContactSheet(cells, sheet_layout);
  if (sheet.width != zodader::SheetWidth(sheet_layout) ||
      sheet.height != zodader::SheetHeight(sheet_layout, std::size(cells))) {
    __builtin_trap();
  }
  if (sheet.rgb.size() !=
      3 * static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height)) {
    __builtin_trap();
  }
  return 0;
}
