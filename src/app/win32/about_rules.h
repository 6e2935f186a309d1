// The About box's version text and processor flags, kept free of Windows calls
// so they can be tested anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zodader {

// "Version.%d.%02d" from a version resource: the block is scanned from its start
// in 4-byte steps for the fixed-information signature 0xFEEF04BD (little-endian);
// the 32-bit word two places after it is the high half of the file version.
// nullopt when the signature or that word is not inside the block.
std::optional<std::string> VersionTextFromBlock(std::span<const uint8_t> block);

// What the processor identification instruction answered. The fields after a
// failed step are not looked at.
struct CpuidReadings {
  bool available = false;          // the instruction exists (flags bit 21 toggles)
  uint32_t max_basic_leaf = 0;     // EAX of leaf 0
  uint32_t leaf1_edx = 0;          // EDX of leaf 1
  uint32_t max_extended_leaf = 0;  // EAX of leaf 0x80000000
  uint32_t extended1_edx = 0;      // EDX of leaf 0x80000001
};

struct CpuFeatures {
  bool mmx = false;
  bool amd_3dnow = false;
  bool sse = false;
};

// MMX from leaf 1 EDX bit 23; only with MMX, SSE from bit 25 and 3DNow! from
// leaf 0x80000001 EDX bit 31.
CpuFeatures CpuFeaturesFrom(const CpuidReadings& readings);

}  // namespace zodader
