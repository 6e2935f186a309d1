// Round trip of the image record: a bitmap made from arbitrary bytes is compressed
// in both display modes and must come back from the independent record decoder
// unchanged; the fast match search must write what the straightforward one writes.
//
// Input: byte 0 gives W2 / 2 (1-255), byte 1 the height (1-255), byte 2 how the
// bitmap is filled from the rest: repeated as it is, or with runs and copies of
// earlier rows so that the row candidates find matches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/pdt.h"
#include "image/record.h"
#include "image/record_decoder.h"

namespace {

std::vector<uint8_t> MakeBitmap(size_t width, size_t height, uint8_t style,
                                std::span<const uint8_t> seed) {
  std::vector<uint8_t> bm(width * height);
  if (seed.empty()) return bm;
  size_t s = 0;
  const auto next = [&] { return seed[s++ % seed.size()]; };
  for (size_t i = 0; i < bm.size();) {
    const uint8_t b = next();
    if ((style & 1) == 0 || b < 0xC0) {
      bm[i++] = b;
    } else if (b < 0xE0) {  // a run of the previous byte
      const size_t run = std::min<size_t>(b - 0xBF, bm.size() - i);
      for (size_t k = 0; k < run; ++k, ++i) bm[i] = i > 0 ? bm[i - 1] : 0;
    } else {  // a piece of an earlier row, shifted
      const size_t up = 1 + (b & 7) % 4;
      const size_t run = std::min<size_t>(8 + (b & 0x18), bm.size() - i);
      for (size_t k = 0; k < run; ++k, ++i) {
        const size_t back = up * width + (style >> 4) % 5;
        bm[i] = i >= back ? bm[i - back] : next();
      }
    }
  }
  return bm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t width = 2 * std::max<size_t>(1, data[0]);
  const size_t height = std::max<size_t>(1, data[1]);
  const std::vector<uint8_t> bitmap = MakeBitmap(width, height, data[2], {data + 3, size - 3});
  for (const int32_t mode : {16, 144}) {
    // The compressor may scale nothing in place, but takes a mutable picture.
    std::vector<uint8_t> pixels = bitmap;
    zodader::PdtImage image;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.pixels = pixels;
    std::vector<uint8_t> record(zodader::MaxRecordSize(bitmap.size()));
    const size_t length = zodader::CompressImage(image, mode, record);
    if (length % 2 != 0 || length > record.size()) __builtin_trap();
    if (!std::equal(pixels.begin(), pixels.end(), bitmap.begin())) __builtin_trap();
    const auto decoded = zodader::DecodeImageRecord(std::span(record.data(), length));
    if (!decoded || decoded->mode_byte != (mode == 16 ? 18 : 146) ||
        static_cast<size_t>(decoded->width) != width ||
        static_cast<size_t>(decoded->height) != height || decoded->bitmap != bitmap) {
      __builtin_trap();
    }
    // The portable path (CompressImage takes the widest one) gives the same bytes.
    std::vector<uint8_t> portable(record.size());
    const size_t portable_length =
        zodader::CompressImageOn(zodader::SimdPath::kPortable, image, mode, portable);
    if (portable_length != length ||
        !std::equal(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length),
                    portable.begin())) {
      __builtin_trap();
    }
    if (bitmap.size() <= 4096) {
      std::vector<uint8_t> reference(record.size());
      const size_t ref_length = zodader::CompressImageReference(image, mode, reference);
      if (ref_length != length ||
          !std::equal(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length),
                      reference.begin())) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
