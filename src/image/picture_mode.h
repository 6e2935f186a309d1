// The two picture modes: everything that differs between the 160 x 160 and
// the 320 x 320 pictures, in one table. A new mode is a row here (and, for
// the dialog and --mode, a row of the display-mode list of the job).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zodader {

struct PictureMode {
  std::string_view name;  // the screen size, as `info` and the previews name it
  int32_t display_mode;   // the DisplayMode value of the mode
  int factor;             // the box filter's reduction
  uint8_t header_byte;    // first byte of every picture record: display_mode + 2
  // The 8 row distances of the record's candidate offsets (candidates 32 to
  // 255), in bitmap bytes: up to 10 rows of the reduced screen back.
  std::array<int32_t, 8> row_offsets;
};

inline constexpr std::array<PictureMode, 2> kPictureModes{{
    {"160x160", 0x10, 4, 0x12, {0, -160, -320, -480, -640, -960, -1280, -1600}},
    {"320x320", 0x90, 2, 0x92, {0, -320, -640, -960, -1280, -1920, -2560, -3200}},
}};

// The mode a DisplayMode value converts by. The job lets through every value
// it does not refuse (see the display-mode list); bit 7 (0x80) chooses the
// 320 x 320 mode, any other value converts as 160 x 160.
constexpr const PictureMode& PictureModeFor(int32_t display_mode) {
  return kPictureModes[(display_mode & 0x80) != 0 ? 1 : 0];
}

// The first byte of the records of a DisplayMode value: the value + 2, its low
// 8 bits (for the modes of the table, their header_byte).
constexpr uint8_t RecordHeaderByte(int32_t display_mode) {
  return static_cast<uint8_t>((display_mode + 2) & 0xFF);
}

// The mode of the table whose records start with `byte`; nullptr for any
// other byte.
constexpr const PictureMode* PictureModeOfHeaderByte(int byte) {
  for (const PictureMode& mode : kPictureModes) {
    if (mode.header_byte == byte) return &mode;
  }
  return nullptr;
}

static_assert(RecordHeaderByte(kPictureModes[0].display_mode) == kPictureModes[0].header_byte &&
              RecordHeaderByte(kPictureModes[1].display_mode) == kPictureModes[1].header_byte);
static_assert(&PictureModeFor(kPictureModes[0].display_mode) == &kPictureModes[0] &&
              &PictureModeFor(kPictureModes[1].display_mode) == &kPictureModes[1]);

}  // namespace zodader
