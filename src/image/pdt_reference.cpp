// The straightforward PDT decoder, kept as the reference DecodePdt is tested
// against: one item at a time, every byte fetched through one bounds check.
#include <algorithm>
#include <cstring>

#include "image/pdt.h"

namespace zodader {
namespace {

// The input as the builder sees it: the file's bytes, then zeros up to the
// size of the input buffer. Copies n bytes at pos into dst; false when they
// reach past the input buffer.
bool Fetch(std::span<const uint8_t> file, size_t pos, size_t n, uint8_t* dst) {
  const size_t limit = std::max(file.size(), kPdtInputBytes);
  if (pos > limit || n > limit - pos) return false;
  for (size_t i = 0; i < n; ++i) dst[i] = pos + i < file.size() ? file[pos + i] : 0;
  return true;
}

struct ColourForm {
  static constexpr size_t kUnit = 3;
  static size_t Count(uint32_t w) { return (w & 0x000F) + 1; }
  static size_t Distance(uint32_t w) { return (w >> 4) + 1; }
};
struct MaskForm {
  static constexpr size_t kUnit = 1;
  static size_t Count(uint32_t w) { return (w & 0x00FF) + 2; }
  static size_t Distance(uint32_t w) { return (w >> 8) + 1; }
};

// Decodes the stream that starts at `pos` with `remaining` bytes into `out`
// (at most kMaxPixels units, and no more than it holds). The loop tests only
// the remaining count, so the last item is decoded whole even when it runs
// past the stream's end.
template <typename Form>
bool DecodeStreamReference(std::span<const uint8_t> file, size_t pos, int64_t remaining,
                           std::span<uint8_t> out_span, size_t& written) {
  constexpr size_t kUnit = Form::kUnit;
  const size_t max_units = std::min(kMaxPixels, out_span.size() / kUnit);
  uint8_t* const out = out_span.data();
  size_t produced = 0;  // units written
  uint32_t flags = 0;
  int bits_left = 0;
  while (remaining > 0) {
    if (bits_left == 0) {
      uint8_t flag_byte;
      if (!Fetch(file, pos, 1, &flag_byte)) return false;
      flags = flag_byte;
      ++pos;
      --remaining;
      bits_left = 8;
    }
    if (flags & 0x80) {
      if (produced >= max_units) return false;
      if (!Fetch(file, pos, kUnit, out + produced * kUnit)) return false;
      pos += kUnit;
      remaining -= static_cast<int64_t>(kUnit);
      ++produced;
    } else {
      uint8_t word_bytes[2];
      if (!Fetch(file, pos, 2, word_bytes)) return false;
      pos += 2;
      remaining -= 2;
      const uint32_t w = static_cast<uint32_t>(word_bytes[0]) | static_cast<uint32_t>(word_bytes[1])
                                                                    << 8;
      const size_t count = Form::Count(w);
      const size_t distance = Form::Distance(w);
      if (distance > produced || count > max_units - produced) return false;
      uint8_t* dst = out + produced * kUnit;
      const uint8_t* src = dst - distance * kUnit;
      const size_t bytes = count * kUnit;
      if (distance >= count) {
        std::memcpy(dst, src, bytes);
      } else {
        // Overlapping copy: unit by unit from the oldest, which repeats the
        // last `distance` units.
        for (size_t i = 0; i < bytes; ++i) dst[i] = src[i];
      }
      produced += count;
    }
    flags = (flags << 1) & 0xFF;
    --bits_left;
  }
  written = produced;
  return true;
}

}  // namespace

PdtResult DecodePdtReference(PdtImage& image) {
  PdtHeader header;
  const PdtResult checked = ReadPdtHeader(image.file, header);
  if (checked != PdtResult::kOk) return checked;
  const uint32_t colour_end = header.has_mask ? header.mask_offset : header.size_field;
  size_t pixels_written = 0;
  if (!DecodeStreamReference<ColourForm>(image.file, kPdtHeaderBytes,
                                         static_cast<int64_t>(colour_end) - 32, image.pixels,
                                         pixels_written)) {
    return PdtResult::kDamaged;
  }
  size_t mask_written = 0;
  if (header.has_mask &&
      !DecodeStreamReference<MaskForm>(image.file, header.mask_offset,
                                       static_cast<int64_t>(header.size_field) - header.mask_offset,
                                       image.mask, mask_written)) {
    return PdtResult::kDamaged;
  }
  image.width = header.width;
  image.height = header.height;
  image.has_mask = header.has_mask ? 1 : 0;
  image.pixels_written = pixels_written;
  image.mask_written = mask_written;
  return PdtResult::kOk;
}

}  // namespace zodader
