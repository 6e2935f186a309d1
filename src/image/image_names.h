// The fixed picture table: row i is record i of the image database.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zodader {

inline constexpr size_t kImageNameCount = 995;

// 995 names in record order. A leading lower-case "a" or "x" is a marker that is
// not part of the picture's file name.
extern const std::array<std::string_view, kImageNameCount> ImageNameTable;

// The picture's name without its marker letter.
constexpr std::string_view StripImageMarker(std::string_view entry) {
  if (!entry.empty() && (entry.front() == 'a' || entry.front() == 'x')) entry.remove_prefix(1);
  return entry;
}

// The game's picture folder, and the file name in it of table row `row`.
inline constexpr std::string_view kPictureFolder{"pdt"};
inline std::string PictureFileName(size_t row) {
  return std::string(StripImageMarker(ImageNameTable[row])) + ".PDT";
}

}  // namespace zodader
