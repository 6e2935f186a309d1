// The output encoding of the scenario conversion: the fixed-width fields, the
// packed value and the code address, written into a `CodeSink`.
//
// A sink either counts (pass 2: it only advances its offset) or writes (pass 3:
// it appends the bytes to the code and reads the address map). Every instruction
// rule is written once against a sink, so the two passes cannot disagree on a
// length. All multi-byte fields are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zodader {

class CodeSink {
 public:
  // A counting sink: nothing is written, only the offset advances.
  CodeSink() = default;
  // A writing sink: appends to `code`; offsets count from the size `code` has
  // now (the first byte of this file's output). `map` is the address map that
  // `PutAddress` reads.
  CodeSink(std::vector<uint8_t>& code, std::span<const uint32_t> map)
      : code_(&code), base_(code.size()), map_(map) {}

  bool writing() const { return code_ != nullptr; }
  // Output code offset of the next byte, from the start of this file's output.
  uint32_t offset() const { return offset_; }

  void Put(uint8_t byte) {
    if (code_ != nullptr) code_->push_back(byte);
    ++offset_;
  }

  // Overwrites the byte already put at output offset `at`; a counting sink
  // ignores it.
  void Patch(uint32_t at, uint8_t byte) {
    if (code_ != nullptr && base_ + at < code_->size()) (*code_)[base_ + at] = byte;
  }

  // The map entry of an input code offset: 0 when the offset is not covered or
  // its entry is empty; always 0 for a counting sink.
  uint32_t MappedAddress(uint32_t input_offset) const;

 private:
  std::vector<uint8_t>* code_ = nullptr;
  size_t base_ = 0;
  std::span<const uint32_t> map_;
  uint32_t offset_ = 0;
};

// The empty entry of the address map.
inline constexpr uint32_t kNoAddress = 0xFFFFFFFF;

// Bits 0-7 of `value`.
inline void PutByte(CodeSink& sink, uint32_t value) {
  sink.Put(static_cast<uint8_t>(value));
}

// Bits 8-15, then 0-7.
inline void PutWord(CodeSink& sink, uint32_t value) {
  PutByte(sink, value >> 8);
  PutByte(sink, value);
}

// Bits 16-23, 8-15, then 0-7.
inline void PutTriple(CodeSink& sink, uint32_t value) {
  PutByte(sink, value >> 16);
  PutByte(sink, value >> 8);
  PutByte(sink, value);
}

// The output offset of the instruction at `input_offset`, 3 bytes (0 when the
// map has no entry for it).
inline void PutAddress(CodeSink& sink, uint32_t input_offset) {
  PutTriple(sink, sink.MappedAddress(input_offset));
}

// The packed value: a prefix 0x40 + bits 12-17 when v > 4095, a prefix 0x40 +
// bits 6-11 when v > 63, then the flag in bit 7 and bits 0-5. Bits 18-31 are
// not written.
inline void PutValue(CodeSink& sink, uint32_t v, uint32_t flag) {
  if (v > 4095) PutByte(sink, 0x40 + ((v >> 12) & 0x3F));
  if (v > 63) PutByte(sink, 0x40 + ((v >> 6) & 0x3F));
  PutByte(sink, (flag != 0 ? 0x80 : 0) + (v & 0x3F));
}

// Bytes that `PutValue` writes for `v`: 1, 2 or 3.
inline constexpr uint32_t PackedValueSize(uint32_t v) {
  return v < 64 ? 1 : v < 4096 ? 2 : 3;
}

// Bytes that `PutValue` writes for the variable-length value that starts at
// `pos` in the loaded file (bytes past the data read as 0).
uint32_t PackedValueSize(std::span<const uint8_t> data, size_t pos);

// The marker that opens a split file's second code record, due once the output
// has reached `limit`: a pad byte 0 when the offset is odd (the limit moving one
// on), then m = limit + 4 as two 16-bit halves, high half first. m is the output
// offset of the byte after the marker.
inline void PutSplitMarker(CodeSink& sink, uint32_t limit) {
  if (sink.offset() % 2 != 0) {
    PutByte(sink, 0);
    ++limit;
  }
  const uint32_t m = limit + 4;
  PutWord(sink, m >> 16);
  PutWord(sink, m & 0xFFFF);
}

}  // namespace zodader
