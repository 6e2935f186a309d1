/*
 * Decodes packed values, little-endian fields and zero-terminated texts by moving one position
 * through a byte span. Numeric reads take their bytes through Byte(), whose bounds check covers
 * them, while CopyText searches just the bytes left. Nothing here clears the overrun mark, so it
 * can be tested after several reads.
 */
#include "scenario/reader.h"

#include <cstring>

namespace zodader {

uint32_t EntryCount(std::span<const uint8_t> file) {
  uint32_t h = 0;
  for (size_t i = 0; i < 4; ++i) {
    const size_t at = kEntryCountOffset + i;
    if (at < file.size()) h |= static_cast<uint32_t>(file[at]) << (8 * i);
  }
  return h;
}

uint64_t CodeStart(std::span<const uint8_t> file) {
  return kScenarioHeaderBytes + 4ull * EntryCount(file);
}

uint8_t Cursor::Byte() {
  if (pos_ >= data_.size()) {
    overrun_ = true;
    return 0;
  }
  return data_[pos_++];
}

uint32_t Cursor::ReadValue(bool* side_flag) {
  const uint8_t b = Byte();
  if (side_flag != nullptr) *side_flag = (b & 0x80) != 0;
  uint64_t value = b & 0x0F;
  const int length = (b >> 4) & 7;
  // Lengths 0 and 1 both add no bytes. For 0x25 0x01 the length is 2, giving 5 | (1 << 4) = 21.
  // Length 7 shifts by up to 44, hence the 64-bit accumulator.
  for (int i = 0; i + 1 < length; ++i) {
    value |= static_cast<uint64_t>(Byte()) << (4 + 8 * i);
  }
  return static_cast<uint32_t>(value);
}

TextSpan Cursor::CopyText() {
  TextSpan text{static_cast<uint32_t>(pos_), 0};
  const size_t left = data_.size() - pos_;
  const void* nul = left != 0 ? std::memchr(data_.data() + pos_, 0, left) : nullptr;
  if (nul != nullptr) {
    text.len = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (data_.data() + pos_));
    pos_ += text.len + 1;  // and the terminating 0x00
  } else {
    text.len = static_cast<uint32_t>(left);
    pos_ = data_.size();
    overrun_ = true;
  }
  return text;
}

bool Cursor::ReadString(TextSpan& text, uint32_t& index) {
  if (Peek() == 0x40 && !at_end()) {
    ++pos_;
    index = ReadValue();
    // A reference carries no text, so the span is empty and sits just after the value.
    text = TextSpan{static_cast<uint32_t>(pos_), 0};
    return true;
  }
  index = 0;
  text = CopyText();
  return false;
}

uint32_t Cursor::ReadU32() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
  return v;
}

uint32_t ValueAt(std::span<const uint8_t> data, size_t pos) {
  Cursor c(data, pos);
  return c.ReadValue();
}

}  // namespace zodader
