// The scenario file reader: where the code lies, and the operand readers
// (`ReadValue`, `ReadString`, `CopyText`, the 32-bit fields) over a loaded file.
//
// A `Cursor` never reads outside its data: a read that would run past the end
// returns what it has (zero bytes for the missing part), leaves the position at
// the end and marks the cursor overrun, and the walkers stop there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zodader {

inline constexpr size_t kScenarioFileBytes = 262144;  // files are read up to this size
inline constexpr size_t kScenarioHeaderBytes = 0x63;  // the listing starts here
inline constexpr size_t kEntryCountOffset = 0x18;

// The 32-bit entry count h at offset 0x18 (bytes past the data read as zero).
uint32_t EntryCount(std::span<const uint8_t> file);
// Code start C = 0x63 + 4 * h, computed without overflow; may lie past the data.
uint64_t CodeStart(std::span<const uint8_t> file);

// A text as it lies in the file: the bytes before its terminating 0x00.
struct TextSpan {
  uint32_t pos = 0;
  uint32_t len = 0;
  std::string_view View(std::span<const uint8_t> data) const {
    return {reinterpret_cast<const char*>(data.data()) + pos, len};
  }
};

class Cursor {
 public:
  Cursor(std::span<const uint8_t> data, size_t pos) : data_(data), pos_(pos) {
    if (pos_ > data_.size()) {
      pos_ = data_.size();
      overrun_ = true;
    }
  }

  size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= data_.size(); }
  bool overrun() const { return overrun_; }
  std::span<const uint8_t> data() const { return data_; }

  // One byte; 0 (and overrun) at the end.
  uint8_t Byte();
  // The byte at the position, without consuming it; 0 at the end (not an overrun).
  uint8_t Peek() const { return pos_ < data_.size() ? data_[pos_] : 0; }

  // A variable-length value: bits 0-3 from the first byte B, L = (B >> 4) & 7
  // bytes in all, the i-th following byte shifted left by 4 + 8 i; bits past 31
  // are dropped. `side_flag` receives bit 7 of B.
  uint32_t ReadValue(bool* side_flag = nullptr);

  // A plain text: the bytes up to and including a 0x00. A text without its 0x00
  // before the end of the data runs to the end and marks the cursor overrun.
  TextSpan CopyText();

  // A string operand: a constant-string reference (0x40 and a value) or a plain
  // text. Returns true for a reference, with its index in `index`.
  bool ReadString(TextSpan& text, uint32_t& index);

  // A 32-bit little-endian field (kinds `a` and `x`).
  uint32_t ReadU32();

 private:
  std::span<const uint8_t> data_;
  size_t pos_;
  bool overrun_ = false;
};

// Decodes a value at `pos` without a cursor (used for the size rule of packed values).
uint32_t ValueAt(std::span<const uint8_t> data, size_t pos);

}  // namespace zodader
