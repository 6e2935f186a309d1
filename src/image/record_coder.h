// The greedy coder of the image record, over any search giving the best match
// at a position: shared by CompressImage and its reference, which differ only
// in the search. Internal to the image module.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "image/pdt.h"
#include "image/picture_mode.h"
#include "image/record.h"

namespace zodader::record_coder {

inline constexpr size_t kLongestCode = 18;  // the longest match one code carries

template <typename Search>
size_t Compress(const PdtImage& image, int32_t display_mode, std::span<uint8_t> out_span,
                Search&& search) {
  const int32_t w2 = image.width;
  const int32_t h2 = image.height;
  size_t n = w2 > 0 && h2 > 0 ? static_cast<size_t>(w2) * static_cast<size_t>(h2) : 0;
  if (n > kMaxPixels) n = 0;
  if (n > image.pixels.size() || out_span.size() < MaxRecordSize(n)) return 0;
  const uint8_t* bitmap = image.pixels.data();
  uint8_t* const out = out_span.data();

  size_t o = 0;
  out[o++] = RecordHeaderByte(display_mode);
  out[o++] = static_cast<uint8_t>((w2 / 2) & 0xFF);
  out[o++] = static_cast<uint8_t>(h2 & 0xFF);

  if (n == 0) {
    // The byte at position 0 is always written as a literal, even when the
    // bitmap is empty: it is then the first byte of the pixel buffer.
    out[o++] = 0x00;
    out[o++] = image.pixels.empty() ? 0 : bitmap[0];
  } else {
    constexpr size_t kNone = SIZE_MAX;
    size_t literals = 0;        // first pending literal
    size_t extendable = kNone;  // first byte of the long match just written
    const auto emit_literals = [&](size_t end) {
      size_t count = end - literals;
      if (count == 0) return;
      if (count < 8 && extendable != kNone) {
        out[extendable] = static_cast<uint8_t>(out[extendable] | (count << 4));
        std::memcpy(out + o, bitmap + literals, count);
        o += count;
        return;
      }
      while (count > 0) {
        const size_t run = std::min<size_t>(count, 32);
        out[o++] = static_cast<uint8_t>(run - 1);
        std::memcpy(out + o, bitmap + literals, run);
        o += run;
        literals += run;
        count -= run;
      }
    };

    size_t c = 1;
    while (c < n) {
      const Match m = search(bitmap, n, c);
      size_t len = static_cast<size_t>(m.length);
      if (c + len >= n) len = n - c;
      if (len < 3) {
        ++c;
        continue;
      }
      emit_literals(c);
      extendable = kNone;
      if (m.candidate <= 16 && len <= 8) {
        out[o++] = static_cast<uint8_t>(16 * len + static_cast<size_t>(m.candidate) - 17);
      } else {
        len = std::min(len, kLongestCode);
        extendable = o;
        out[o++] = static_cast<uint8_t>(125 + len);
        out[o++] = static_cast<uint8_t>(m.candidate - 1);
      }
      c += len;
      literals = c;
    }
    emit_literals(n);
  }
  if (o % 2 != 0) out[o++] = 0;
  return o;
}

}  // namespace zodader::record_coder
