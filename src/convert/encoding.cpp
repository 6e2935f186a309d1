/*
 * Looks up output offsets for a writing sink, with 0 standing for no address, and sizes packed
 * values straight from file data.
 */
#include "convert/encoding.h"

#include "scenario/reader.h"

namespace zodader {

uint32_t CodeSink::MappedAddress(uint32_t input_offset) const {
  if (code_ == nullptr || input_offset >= map_.size()) return 0;
  const uint32_t entry = map_[input_offset];
  return entry == kNoAddress ? 0 : entry;
}

uint32_t PackedValueSize(std::span<const uint8_t> data, size_t pos) {
  return PackedValueSize(ValueAt(data, pos));
}

}  // namespace zodader
