/*
 * Turns raw resource bytes and register values into what the About box shows, falling back to
 * nullopt or cleared flags when a reading is absent.
 */
#include "app/win32/about_rules.h"

#include <cstdio>

namespace zodader {

std::optional<std::string> VersionTextFromBlock(std::span<const uint8_t> block) {
  auto dword_at = [&block](size_t at) {
    return static_cast<uint32_t>(block[at]) | static_cast<uint32_t>(block[at + 1]) << 8 |
           static_cast<uint32_t>(block[at + 2]) << 16 | static_cast<uint32_t>(block[at + 3]) << 24;
  };
  // The bound keeps all four bytes dword_at reads inside the block.
  for (size_t at = 0; at + 4 <= block.size(); at += 4) {
    if (dword_at(at) != 0xFEEF04BDu) continue;
    if (at + 12 > block.size()) return std::nullopt;
    const uint32_t file_version_ms = dword_at(at + 8);
    char text[32];
    // Upper 16 bits, then lower: 0x00010005 gives "Version.1.05".
    std::snprintf(text, sizeof text, "Version.%d.%02d", static_cast<int>(file_version_ms >> 16),
                  static_cast<int>(file_version_ms & 0xFFFF));
    return std::string(text);
  }
  return std::nullopt;
}

CpuFeatures CpuFeaturesFrom(const CpuidReadings& r) {
  CpuFeatures f;
  if (!r.available || r.max_basic_leaf < 1) return f;
  if ((r.leaf1_edx & 0x800000u) == 0) return f;
  f.mmx = true;
  f.sse = (r.leaf1_edx & 0x2000000u) != 0;
  // Without this leaf its register means nothing; mmx and sse keep their values.
  if (r.max_extended_leaf < 0x80000001u) return f;
  f.amd_3dnow = (r.extended1_edx & 0x80000000u) != 0;
  return f;
}

}  // namespace zodader
