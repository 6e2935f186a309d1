// Decodes arbitrary bytes as a picture file the way the image builder does: the
// file read into the head of a 1 MiB input buffer, pixel and mask buffers of the
// builder's sizes. The bytes behind the file must not matter (the builder does
// not clear its reused input buffer), and a decoded picture must come back from
// its record unchanged, and the banded decoding and reduction (ReducePicture) must
// give what decoding the whole picture and then reducing it gives. The
// sanitizers catch any access outside the buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "image/pdt.h"
#include "image/record.h"
#include "image/record_decoder.h"
#include "image/reduce.h"
#include "image/scale.h"

namespace {

using zodader::PdtImage;
using zodader::PdtResult;

struct Buffers {
  std::vector<uint8_t> input = std::vector<uint8_t>(zodader::kPdtInputBytes);
  std::vector<uint8_t> pixels = std::vector<uint8_t>(zodader::kPixelBufferBytes);
  std::vector<uint8_t> mask = std::vector<uint8_t>(zodader::kMaskBufferBytes);
};

// The file in the buffer's head, `stale` in the rest of it.
PdtImage Decode(Buffers& b, const uint8_t* data, size_t size, uint8_t stale, PdtResult& result) {
  std::fill(b.input.begin() + static_cast<std::ptrdiff_t>(size), b.input.end(), stale);
  if (size > 0) std::memcpy(b.input.data(), data, size);
  std::fill(b.pixels.begin(), b.pixels.end(), 0);
  std::fill(b.mask.begin(), b.mask.end(), 0);
  PdtImage image;
  image.file = std::span<const uint8_t>(b.input.data(), size);
  image.pixels = b.pixels;
  image.mask = b.mask;
  result = zodader::DecodePdt(image);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size = std::min(size, zodader::kPdtInputBytes);
  static Buffers clean;
  static Buffers dirty;
  PdtResult result;
  PdtResult dirty_result;
  PdtImage image = Decode(clean, data, size, 0x00, result);
  const PdtImage other = Decode(dirty, data, size, 0xA5, dirty_result);
  if (result != dirty_result) __builtin_trap();
  static Buffers banded;
  static zodader::BandBuffers bands;
  PdtImage reduced;
  reduced.file = image.file;
  reduced.pixels = banded.pixels;
  reduced.mask = banded.mask;
  if (zodader::ReducePicture(reduced, (size & 1) != 0 ? 144 : 16, bands) != result) {
    __builtin_trap();
  }
  if (result != PdtResult::kOk) {
    if (image.width != 0 || image.height != 0 || image.has_mask != 0) __builtin_trap();
    return 0;
  }
  if (image.width != other.width || image.height != other.height ||
      image.has_mask != other.has_mask) {
    __builtin_trap();
  }
  if (image.width < 0 || image.height < 0) __builtin_trap();
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (pixels > zodader::kMaxPixels) __builtin_trap();
  if (!std::equal(clean.pixels.begin(), clean.pixels.begin() + 3 * pixels, dirty.pixels.begin()) ||
      (image.has_mask != 0 &&
       !std::equal(clean.mask.begin(), clean.mask.begin() + pixels, dirty.mask.begin()))) {
    __builtin_trap();  // the bytes behind the file changed the picture
  }

  // Reduce and compress as the builder does, for one of the two modes.
  const int32_t mode = (size & 1) != 0 ? 144 : 16;
  const int factor = zodader::ScaleFactor(mode);
  if (zodader::ReducedWidth(image.width, factor) > 510 ||
      zodader::ReducedHeight(image.height, factor) > 255) {
    return 0;  // the builder writes a placeholder for these
  }
  zodader::ClearUnwrittenUnits(image);  // as the builder does
  zodader::ScaleImage(image, mode);
  const size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (reduced.width != image.width || reduced.height != image.height ||
      !std::equal(clean.pixels.begin(), clean.pixels.begin() + static_cast<std::ptrdiff_t>(n),
                  banded.pixels.begin())) {
    __builtin_trap();  // the banded path differs from the whole-picture one
  }
  std::vector<uint8_t> record(zodader::MaxRecordSize(n));
  const size_t length = zodader::CompressImage(image, mode, record);
  if (length % 2 != 0 || length > record.size()) __builtin_trap();
  const auto decoded = zodader::DecodeImageRecord(std::span(record.data(), length));
  if (!decoded || decoded->width != image.width || decoded->height != image.height ||
      !std::equal(decoded->bitmap.begin(), decoded->bitmap.end(), clean.pixels.begin())) {
    __builtin_trap();
  }
  return 0;
}
