// The straightforward unpacker, for the tests, benchmarks and fuzz targets only.
#include "scenario/archive_reference.h"

#include <algorithm>

namespace zodader {
namespace {

uint32_t LittleEndian32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

UnpackResult UnpackBlockReference(std::span<const uint8_t> block, std::span<uint8_t> output) {
  // The header: the unpacked size at 8, the packed size (header included) at 12.
  if (block.size() < kBlockHeaderSize) return {ArchiveRefusal::kBlockOutside, 0};
  const uint32_t unpacked = LittleEndian32(block, 8);
  const auto packed = static_cast<int32_t>(LittleEndian32(block, 12));
  if (unpacked > kMaxUnpackedSize) return {ArchiveRefusal::kUnpackedTooLarge, 0};
  if (packed > 0 && static_cast<size_t>(packed) > block.size()) {
    return {ArchiveRefusal::kPackedSizeOutside, 0};
  }
  if (output.size() < static_cast<size_t>(unpacked) + kUnpackSlack - 1) {
    return {ArchiveRefusal::kOutputTooSmall, 0};
  }

  const uint8_t* in = block.data() + kBlockHeaderSize;
  const uint8_t* const in_end = block.data() + block.size();
  uint8_t* const out_begin = output.data();
  uint8_t* out = out_begin;
  uint8_t* const out_goal = out_begin + unpacked;
  // Signed: a packed size below the header size gives an empty stream.
  int64_t remaining = static_cast<int64_t>(packed) - static_cast<int64_t>(kBlockHeaderSize);
  unsigned flags = 0;
  int flag_bits = 0;

  while (remaining > 0) {
    if (out >= out_goal) break;
    if (flag_bits == 0) {
      if (in == in_end) break;
      flags = *in++;
      --remaining;
      flag_bits = 8;
    }
    if (flags & 0x80) {
      if (in == in_end) break;
      *out++ = *in++;
      --remaining;
    } else {
      if (in_end - in < 2) break;
      const unsigned w = static_cast<unsigned>(in[0]) | static_cast<unsigned>(in[1]) << 8;
      in += 2;
      remaining -= 2;
      const size_t length = (w & 0xF) + 2;
      const size_t distance = (w >> 4) + 1;
      if (distance > static_cast<size_t>(out - out_begin)) {
        return {ArchiveRefusal::kReferenceBeforeStart, 0};
      }
      // out < out_goal here, so out + 17 stays within unpacked + 16 bytes.
      const uint8_t* from = out - distance;
      for (size_t i = 0; i < length; ++i) *out++ = *from++;
    }
    flags = (flags << 1) & 0xFF;
    --flag_bits;
  }

  if (out < out_goal) std::fill(out, out_goal, uint8_t{0});
  return {ArchiveRefusal::kNone, unpacked};
}

}  // namespace zodader
