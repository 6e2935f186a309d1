// Writes scenario files (SEENnnn.TXT) from instructions. It knows the byte
// encodings of the operand kinds, not the instruction catalogue: the caller
// names the opcode, the sub-opcode and every operand, so files built here are
// an independent reference for the catalogue and the converters.
//
// File layout: a 0x63-byte header with the entry count h at 0x18, h 32-bit
// entries, then the code; code addresses count from the start of the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zodader::samples {

inline constexpr size_t kScenarioHeaderSize = 0x63;
inline constexpr size_t kScenarioEntryCountOffset = 0x18;

// Length of the shortest encoding of `value` (1..5): 1 up to 15, 2 up to 0xFFF,
// 3 up to 0xFFFFF, 4 up to 0xFFFFFFF, else 5.
int ShortestValueLength(uint32_t value);

// Does `value` fit an encoding of length L (0..7)? L 0 and 1 carry 4 bits, L
// carries 4 + 8 * (L - 1) bits (32 at most).
bool ValueFitsLength(uint32_t value, int length);

// The variable-length encoding of `value`: first byte (value & 0xF) | L << 4,
// with bit 7 set for `side_flag`, then L - 1 bytes of the higher bits, lowest
// first (bytes past bit 31 are zero). L = 0 and L = 1 are one byte. An empty
// result when the value does not fit or L is outside 0..7.
std::vector<uint8_t> EncodeValue(uint32_t value, int length, bool side_flag = false);
inline std::vector<uint8_t> EncodeValue(uint32_t value) {
  return EncodeValue(value, ShortestValueLength(value));
}

struct Label {
  uint32_t id = 0;
};

// A misuse of the assembler. The first one is kept; the call that made it
// writes nothing, and Finish gives an empty file from then on.
enum class AssemblerError {
  kNone,
  kEntryOutsideTable,    // SetEntry past the entry table
  kOffsetOutsideHeader,  // SetHeaderByte past the header
  kValueTooLong,         // a value that does not fit the length asked for
  kForeignLabel,         // a label of another assembler
  kLabelBoundTwice,
  kLabelNeverBound,  // Finish with an address of a label that was never bound
};

class ScenarioAssembler {
 public:
  // A header with entry count h and h zero entries.
  explicit ScenarioAssembler(uint32_t entry_count = 0);

  void SetEntry(size_t index, uint32_t value);
  // Overwrites header byte `offset` (< 0x63) for tests of the unread fields.
  void SetHeaderByte(size_t offset, uint8_t value);

  size_t code_start() const { return code_start_; }
  // Code offset of the next byte written.
  uint32_t Here() const { return static_cast<uint32_t>(bytes_.size() - code_start_); }
  size_t size() const { return bytes_.size(); }

  // Instruction heads.
  ScenarioAssembler& Op(uint8_t opcode);
  ScenarioAssembler& Op(uint8_t opcode, uint8_t sub);

  // n: one byte.
  ScenarioAssembler& N(uint8_t byte);
  // v, f, b, @: a variable-length value, shortest or with length L (0..7;
  // fails on a value that does not fit) and the side flag.
  ScenarioAssembler& V(uint32_t value);
  ScenarioAssembler& V(uint32_t value, int length, bool side_flag = false);
  ScenarioAssembler& F(uint32_t index) { return V(index); }
  ScenarioAssembler& B(uint32_t index) { return V(index); }
  ScenarioAssembler& At(uint32_t index) { return V(index); }
  // v×k
  ScenarioAssembler& Vs(std::initializer_list<uint32_t> values);
  ScenarioAssembler& Vs(std::span<const uint32_t> values);
  // s: a plain text with its NUL (a text starting with '@' would read as a
  // reference; it is written as given).
  ScenarioAssembler& S(std::string_view text);
  // s: a constant-string reference, 0x40 and the index as a value.
  ScenarioAssembler& SRef(uint32_t index);
  ScenarioAssembler& SRef(uint32_t index, int length, bool side_flag = false);
  // t: a plain text and its NUL.
  ScenarioAssembler& T(std::string_view text);
  // a: a code address, a label (patched when it is bound) or a number.
  ScenarioAssembler& A(Label label);
  ScenarioAssembler& A(uint32_t code_offset);
  // x: four bytes, little-endian.
  ScenarioAssembler& X(uint32_t field);
  // Raw bytes.
  ScenarioAssembler& Raw(std::span<const uint8_t> bytes);
  ScenarioAssembler& Raw(std::initializer_list<uint8_t> bytes);
  ScenarioAssembler& Raw(std::string_view bytes);

  Label NewLabel();
  // Binds the label to Here(); a label is bound once.
  void Bind(Label label);
  Label Mark() {
    Label l = NewLabel();
    Bind(l);
    return l;
  }
  std::optional<uint32_t> BoundOffset(Label label) const;

  // The file: patches every address and appends the final 0x00 terminator
  // (unless `terminator` is false). Empty after a misuse, and when a label in
  // use was never bound (which error() then names).
  std::vector<uint8_t> Finish(bool terminator = true);

  bool ok() const { return error_ == AssemblerError::kNone; }
  AssemblerError error() const { return error_; }

 private:
  void Fail(AssemblerError error) {
    if (error_ == AssemblerError::kNone) error_ = error;
  }

  AssemblerError error_ = AssemblerError::kNone;
  std::vector<uint8_t> bytes_;
  size_t code_start_;
  std::vector<std::optional<uint32_t>> labels_;
  struct Patch {
    size_t at;
    uint32_t label;
  };
  std::vector<Patch> patches_;
};

}  // namespace zodader::samples
