/*
 * Decodes one packed value, six bits per byte with the highest first, and reports malformed input
 * in the result's fault.
 */
#include "seendb/instructions.h"

namespace zodader::seendb {

PackedRead ReadPackedValue(std::span<const uint8_t> bytes, size_t pos) {
  PackedRead r;
  for (int i = 0; i < 3; ++i) {
    if (pos + r.size >= bytes.size()) {
      r.fault = PackedRead::Fault::kCut;
      return r;
    }
    const uint8_t b = bytes[pos + r.size];
    ++r.size;
    r.byte = b;
    if ((b & 0x80) != 0) {
      r.fault = PackedRead::Fault::kFlagSet;
      return r;
    }
    // 0x41 0x02 gives 1 * 64 + 2 = 66.
    r.value = r.value * 64 + (b & 0x3Fu);
    if ((b & 0x40) == 0) return r;
  }
  r.fault = PackedRead::Fault::kTooLong;
  return r;
}

}  // namespace zodader::seendb
