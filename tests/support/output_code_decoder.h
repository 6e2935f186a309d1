// A reader of the scenario database's output code, as the player sees it: it
// decodes the instruction stream of one scenario file's code records (the
// opcodes, packed values, text references, code addresses, picture and
// scenario references, choice items and the split marker) from the output
// format alone, independently of the converter's emitter.
//
// The output format leaves three things to the reader's knowledge of the
// program rather than to its bytes, and this decoder settles them so:
//   - the values of 0x5B 0x01 / 0x5B 0x02 have no count and no end mark: the
//     caller supplies the count of each list (`list_length`);
//   - a choice (0x58) gives only the number of its texts; its number items
//     (kind 0x01 to 0x03 with packed values, other kinds alone) are told apart
//     from text references by the text records: an item is a text reference
//     when its three bytes name the start of a text there. Items after the
//     last text cannot be found this way and are read as the next instruction;
//   - 0x58 written alone (a choice sub-opcode without a list) cannot be told
//     from a choice; every 0x58 is read as a choice.
// A caller that knows the program (the input the code was made from) can
// settle the last two through `choice_shape` instead.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zodader::testing {

enum class OutKind : uint8_t {
  kByte,      // a sub-opcode, count, kind, expression element or small number
  kValue,     // a packed value
  kPicture,   // 16-bit picture reference (0x8000 + i for a constant string)
  kScenario,  // 16-bit scenario reference
  kTextRef,   // 24-bit text reference
  kAddress,   // 24-bit code address
};

struct OutField {
  OutKind kind;
  uint32_t value;
  uint32_t offset;  // file-relative output offset of the field
};

struct OutInstruction {
  uint32_t offset = 0;  // file-relative output offset of the opcode
  uint32_t size = 0;
  uint8_t opcode = 0;
  std::vector<OutField> fields;  // in stream order
};

// One item of a choice as the program has it: a text, or a number item of
// `kind` (0x01 and 0x03 with one packed value, 0x02 with two, others alone).
struct ChoiceItem {
  bool text = false;
  uint8_t kind = 0;
};
struct ChoiceShape {
  bool bare = false;  // 0x58 alone
  std::vector<ChoiceItem> items;
};

struct OutputDecodeOptions {
  // The text records of the database, record 0 first.
  std::vector<std::span<const uint8_t>> text_records;
  // The number of values of the next 0x5B 0x01 / 0x5B 0x02 list (after its
  // first operand); nullopt stops decoding with an error.
  std::function<std::optional<size_t>()> list_length;
  // The shape of the next choice; when not set, choices are read by the text
  // records as described above.
  std::function<std::optional<ChoiceShape>()> choice_shape;
};

struct DecodedFile {
  std::vector<OutInstruction> instructions;
  uint32_t length = 0;             // file-relative bytes decoded, pads and marker included
  std::optional<uint32_t> marker;  // the split marker's value, when a second record has one
  std::vector<uint32_t> pads;      // offsets of pad bytes
  std::string error;               // empty when the stream decoded cleanly
  bool ok() const { return error.empty(); }
};

// Is `ref` (record in bits 16-23, offset in bits 0-15) the first byte of a
// NUL-terminated text in the text records?
bool IsTextStart(const std::vector<std::span<const uint8_t>>& text_records, uint32_t ref);
// The text a reference names (without its NUL); nullopt when it names none.
std::optional<std::string> TextAt(const std::vector<std::span<const uint8_t>>& text_records,
                                  uint32_t ref);

// Decodes the output code of one file from its code records in order (one, or
// two for a split file; the second begins with the split marker unless it is
// empty). Instructions never straddle records; a record may end with one pad
// byte 0x00 that brings it to an even file-relative offset.
DecodedFile DecodeOutputFile(std::span<const std::span<const uint8_t>> records,
                             const OutputDecodeOptions& options);

}  // namespace zodader::testing
