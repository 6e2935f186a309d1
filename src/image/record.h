// The image record: three header bytes and a row-aware LZ stream whose matches
// name one of 256 fixed candidate offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/cpu.h"
#include "image/pdt.h"

namespace zodader {

extern const std::array<int32_t, 32> NEAR_OFFSETS;
extern const std::array<int32_t, 32> FINE_OFFSETS;

// The 256 negative candidate offsets for a display mode: the 32 near ones,
// then the fine offsets around each row distance of its PictureMode.
// Distances grow strictly with the candidate index.
std::array<int32_t, 256> CandidateOffsets(int32_t display_mode);

struct Match {
  int candidate;  // 1-based candidate number, 0 when none
  int length;
};

// Best candidate at position `c` of the bitmap: for each candidate in order,
// the number of equal bytes from c + offset and from c, up to the end of the
// bitmap; the longest wins, ties to the lowest candidate. The search stops at
// the first candidate that reaches before the bitmap and after a match longer
// than 18. The returned length is not cut (CompressImage cuts it).
Match FindLongestMatch(std::span<const uint8_t> bitmap, size_t c,
                       const std::array<int32_t, 256>& candidates);
// The same on a given path (the portable one when `path` is not available).
Match FindLongestMatchOn(SimdPath path, std::span<const uint8_t> bitmap, size_t c,
                         const std::array<int32_t, 256>& candidates);
// The straightforward search (record_reference.cpp), kept as the reference the
// fast one is tested against.
Match FindLongestMatchReference(std::span<const uint8_t> bitmap, size_t c,
                                const std::array<int32_t, 256>& candidates);

// Largest record CompressImage can write for a bitmap of n bytes.
constexpr size_t MaxRecordSize(size_t n) {
  if (n == 0) n = 1;  // an empty bitmap still has its opening literal
  return 3 + n + (n + 31) / 32 + 1;
}

// Writes the record of the reduced bitmap (image.width x image.height bytes in
// image.pixels; the width even, the size at most kMaxPixels) to `out`. Returns
// the record length, always even (an odd length gets one extra byte 0), or 0
// when `out` holds fewer than MaxRecordSize(w * h) bytes or the pixel buffer
// fewer than the bitmap's. The header keeps the low 8 bits of W2 / 2 and H2.
// The byte at position 0 is always written as a literal: for an empty bitmap
// (or one over kMaxPixels) that is the first byte of the pixel buffer (0 when
// the buffer is empty).
size_t CompressImage(const PdtImage& image, int32_t display_mode, std::span<uint8_t> out);
// The same on a given path (the portable one when `path` is not available):
// every path gives the same bytes.
size_t CompressImageOn(SimdPath path, const PdtImage& image, int32_t display_mode,
                       std::span<uint8_t> out);
// The same compressor driven by FindLongestMatchReference: identical output,
// for tests and benchmarks.
size_t CompressImageReference(const PdtImage& image, int32_t display_mode, std::span<uint8_t> out);

}  // namespace zodader
