/*
 * Builds a scenario file in one growing byte vector: the constructor lays down a zeroed header and
 * entry table, and the chained calls append instruction heads and operands behind them. A label
 * operand leaves four zero bytes and a patch record, and Finish fills in the code offsets on a
 * copy of the bytes. The first misuse is latched in error_; later calls still run, but Finish then
 * returns an empty vector.
 */
#include "samples/scenario_assembler.h"

#include <string>

namespace zodader::samples {
namespace {

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

int ShortestValueLength(uint32_t value) {
  if (value < 0x10u) return 1;
  if (value < 0x1000u) return 2;
  if (value < 0x100000u) return 3;
  if (value < 0x10000000u) return 4;
  // Five bytes carry 4 + 32 bits, so the length chosen here always passes ValueFitsLength.
  return 5;
}

bool ValueFitsLength(uint32_t value, int length) {
  if (length < 0 || length > 7) return false;
  if (length <= 1) return value < 0x10u;
  // Length 3 gives 20 bits: 0xFFFFF fits, 0x100000 does not. From length 5 on there are 32 bits or
  // more, and that test must come first because shifting a 32-bit value by 32 or more is
  // undefined.
  const int bits = 4 + 8 * (length - 1);
  return bits >= 32 || (value >> bits) == 0;
}

std::vector<uint8_t> EncodeValue(uint32_t value, int length, bool side_flag) {
  // Empty means failure without ambiguity, since even length 0 produces the first byte.
  if (!ValueFitsLength(value, length)) return {};
  std::vector<uint8_t> out;
  // 0x1234 with length 3 becomes 34 23 01 (hex). A length of at most 7 stays in bits 4 to 6, clear
  // of the side flag.
  out.push_back(static_cast<uint8_t>((value & 0xF) | static_cast<unsigned>(length) << 4 |
                                     (side_flag ? 0x80u : 0u)));
  for (int i = 0; i + 1 < length; ++i) {
    const int shift = 4 + 8 * i;
    // Lengths 6 and 7 reach shifts 36 and 44, beyond the width of the value.
    out.push_back(shift < 32 ? static_cast<uint8_t>(value >> shift) : uint8_t{0});
  }
  return out;
}

// code_start_ reads bytes_.size(), which works only because bytes_ is declared before it and so is
// built first. With two entries the code starts at 0x63 + 8 = 0x6B.
ScenarioAssembler::ScenarioAssembler(uint32_t entry_count)
    : bytes_(kScenarioHeaderSize + 4 * static_cast<size_t>(entry_count), 0),
      code_start_(bytes_.size()) {
  PutU32(bytes_, kScenarioEntryCountOffset, entry_count);
}

void ScenarioAssembler::SetEntry(size_t index, uint32_t value) {
  const size_t at = kScenarioHeaderSize + 4 * index;
  if (at + 4 > code_start_) return Fail(AssemblerError::kEntryOutsideTable);
  PutU32(bytes_, at, value);
}

void ScenarioAssembler::SetHeaderByte(size_t offset, uint8_t value) {
  if (offset >= kScenarioHeaderSize) return Fail(AssemblerError::kOffsetOutsideHeader);
  bytes_[offset] = value;
}

ScenarioAssembler& ScenarioAssembler::Op(uint8_t opcode) {
  return N(opcode);
}

ScenarioAssembler& ScenarioAssembler::Op(uint8_t opcode, uint8_t sub) {
  bytes_.push_back(opcode);
  bytes_.push_back(sub);
  return *this;
}

ScenarioAssembler& ScenarioAssembler::N(uint8_t byte) {
  bytes_.push_back(byte);
  return *this;
}

ScenarioAssembler& ScenarioAssembler::V(uint32_t value) {
  return V(value, ShortestValueLength(value));
}

ScenarioAssembler& ScenarioAssembler::V(uint32_t value, int length, bool side_flag) {
  const std::vector<uint8_t> encoded = EncodeValue(value, length, side_flag);
  if (encoded.empty()) {
    Fail(AssemblerError::kValueTooLong);
    return *this;
  }
  return Raw(encoded);
}

ScenarioAssembler& ScenarioAssembler::Vs(std::initializer_list<uint32_t> values) {
  for (uint32_t v : values) V(v);
  return *this;
}

ScenarioAssembler& ScenarioAssembler::Vs(std::span<const uint32_t> values) {
  for (uint32_t v : values) V(v);
  return *this;
}

ScenarioAssembler& ScenarioAssembler::S(std::string_view text) {
  return T(text);
}

ScenarioAssembler& ScenarioAssembler::SRef(uint32_t index) {
  return SRef(index, ShortestValueLength(index));
}

ScenarioAssembler& ScenarioAssembler::SRef(uint32_t index, int length, bool side_flag) {
  bytes_.push_back(0x40);
  return V(index, length, side_flag);
}

ScenarioAssembler& ScenarioAssembler::T(std::string_view text) {
  Raw(text);
  bytes_.push_back(0x00);
  return *this;
}

ScenarioAssembler& ScenarioAssembler::A(Label label) {
  // Finish indexes labels_ with the recorded id unchecked; this test keeps it in range, as labels_
  // never shrinks.
  if (label.id >= labels_.size()) {
    Fail(AssemblerError::kForeignLabel);
    return *this;
  }
  // The position is taken before the placeholder is appended, so it names the first of the four
  // bytes. It counts from the start of the file, while the value patched in counts from
  // code_start_.
  patches_.push_back({bytes_.size(), label.id});
  AppendU32(bytes_, 0);
  return *this;
}

ScenarioAssembler& ScenarioAssembler::A(uint32_t code_offset) {
  return X(code_offset);
}

ScenarioAssembler& ScenarioAssembler::X(uint32_t field) {
  AppendU32(bytes_, field);
  return *this;
}

ScenarioAssembler& ScenarioAssembler::Raw(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

ScenarioAssembler& ScenarioAssembler::Raw(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

ScenarioAssembler& ScenarioAssembler::Raw(std::string_view bytes) {
  for (char c : bytes) bytes_.push_back(static_cast<uint8_t>(c));
  return *this;
}

// A label is an index into labels_, whose slot stays empty until Bind; it may be used by A before
// or after that.
Label ScenarioAssembler::NewLabel() {
  labels_.emplace_back();
  return Label{static_cast<uint32_t>(labels_.size() - 1)};
}

void ScenarioAssembler::Bind(Label label) {
  if (label.id >= labels_.size()) return Fail(AssemblerError::kForeignLabel);
  if (labels_[label.id]) return Fail(AssemblerError::kLabelBoundTwice);
  labels_[label.id] = Here();
}

std::optional<uint32_t> ScenarioAssembler::BoundOffset(Label label) const {
  if (label.id >= labels_.size()) return std::nullopt;
  return labels_[label.id];
}

std::vector<uint8_t> ScenarioAssembler::Finish(bool terminator) {
  if (!ok()) return {};
  // Patching a copy leaves the placeholders in bytes_, so more code can be appended and Finish
  // called again.
  std::vector<uint8_t> out = bytes_;
  for (const Patch& patch : patches_) {
    const std::optional<uint32_t>& target = labels_[patch.label];
    if (!target) {
      // Only labels used by A get here. The error stays set, so binding the label afterwards does
      // not make a later Finish succeed.
      Fail(AssemblerError::kLabelNeverBound);
      return {};
    }
    PutU32(out, patch.at, *target);
  }
  if (terminator) out.push_back(0x00);
  return out;
}

}  // namespace zodader::samples
