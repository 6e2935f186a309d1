// A reader of the scenario database's output code, as the player sees it: it
// decodes the instruction stream of one scenario file's code records (the
// opcodes, packed values, text references, code addresses, picture and
// scenario references, choice items and the split marker) from the bytes alone.
// Every read is checked against the end of its record.
//
// The output format leaves three things to the player's knowledge of the
// program rather than to its bytes:
//   - the values of 0x5B 0x01 / 0x5B 0x02 have no count and no end mark;
//   - a choice (0x58) gives only the number of its texts; its number items
//     (kind 0x01 to 0x03 with packed values, other kinds alone) are told apart
//     from text references by the text records (an item is a text reference
//     when its three bytes name the start of a text there), and number items
//     after the last text have no count;
//   - 0x58 written alone (a choice sub-opcode without a list) cannot be told
//     from a choice.
// DecodeOutputFile settles them through callbacks (a caller that knows the
// input program); ParseOutputFile settles them by the bytes that follow: it
// finds every way the records decode whole to their ends, preferring readings
// whose references are all in range (FieldsInRange) and taking any reading
// only when no such decoding exists, keeps the one that takes the shortest
// list, the fewest trailing items and a bare 0x58 first, and it reports every
// offset at which some whole decoding has an instruction.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "seendb/instructions.h"

namespace zodader {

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

using TextRecords = std::vector<std::span<const uint8_t>>;

struct OutputDecodeOptions {
  // The text records of the database, record 0 first.
  TextRecords text_records;
  // The number of values of the next 0x5B 0x01 / 0x5B 0x02 list (after its
  // first operand); nullopt (or no callback) stops decoding with an error.
  std::function<std::optional<size_t>()> list_length;
  // The shape of the next choice; when not set, choices are read by the text
  // records and end with their last text.
  std::function<std::optional<ChoiceShape>()> choice_shape;
};

struct DecodedFile {
  std::vector<OutInstruction> instructions;
  uint32_t length = 0;             // file-relative bytes decoded, pads and marker included
  std::optional<uint32_t> marker;  // the split marker's value, when a second record has one
  std::vector<uint32_t> pads;      // offsets of pad bytes
  std::string error;               // empty when the stream decoded cleanly
  uint32_t error_offset = 0;       // file-relative offset the error names
  size_t error_record = 0;         // which of the given records it lies in
  bool ok() const { return error.empty(); }
};

// Is `ref` (record in bits 16-23, offset in bits 0-15) the first byte of a
// NUL-terminated text in the text records? Text record 0 begins with two zero
// bytes that hold no text; within a record every text starts right behind the
// NUL of the one before it.
bool IsTextStart(const TextRecords& text_records, uint32_t ref);
// The text a reference names (without its NUL); nullopt when it names none.
std::optional<std::string> TextAt(const TextRecords& text_records, uint32_t ref);

// Decodes the output code of one file from its code records in order (one, or
// two for a split file; the second begins with the split marker unless it is
// empty). Instructions never straddle records; a record may end with one pad
// byte that brings it to an even file-relative offset.
DecodedFile DecodeOutputFile(std::span<const std::span<const uint8_t>> records,
                             const OutputDecodeOptions& options);

// Each instruction as it is decoded, in order; the result's `instructions` stay
// empty, so the memory needed does not grow with the code.
using InstructionVisitor = std::function<void(const OutInstruction&)>;
DecodedFile DecodeOutputFile(std::span<const std::span<const uint8_t>> records,
                             const OutputDecodeOptions& options, const InstructionVisitor& visit);

// Whether picture field `field` of the instruction may hold 0x8000 + a
// constant-string index (the first picture of 0x0B 0x10 and of 0x0B 0x22).
bool PictureFieldMayNameString(const OutInstruction& ins, size_t field);
// Every picture reference 0 .. 995 (or a constant string where one may
// stand), every scenario reference 0 .. 77, every text reference a text start.
bool FieldsInRange(const OutInstruction& ins, const TextRecords& text_records);

// Caps on the readings ParseOutputFile tries; a longer list or choice is
// reported as not decoding.
inline constexpr size_t kMaxListValues = 4096;
inline constexpr size_t kMaxChoiceItems = 1024;
// The readings tried for one record: this many per byte and a base.
inline constexpr size_t kReadingsPerByte = 32;
inline constexpr size_t kReadingsBase = size_t{1} << 20;

struct ParsedFile {
  DecodedFile file;  // the decoding kept (see the top of this file)
  // Sorted file-relative offsets at which some whole decoding has an
  // instruction: a code address naming one of them names an instruction start
  // whatever the unwritten lengths were.
  std::vector<uint32_t> starts;
};

// `wanted`, when given, changes the decoding kept: at an instruction with
// several readings that lead on to the end, the first one that references a
// text `wanted` names is taken before the first one (a caller that knows
// which texts nothing else references settles a choice with them).
ParsedFile ParseOutputFile(std::span<const std::span<const uint8_t>> records,
                           const TextRecords& text_records,
                           const std::function<bool(uint32_t)>& wanted = {});

// The same with the decoding kept handed to `visit` instruction by instruction
// (the result's `instructions` stay empty) and the starts as a bitmap over the
// file-relative offsets: memory in proportion to the records' length, not to
// the instructions.
struct InstructionStarts {
  std::vector<bool> at;  // at[offset]: some whole decoding has an instruction there
  bool contains(uint32_t offset) const { return offset < at.size() && at[offset]; }
};
DecodedFile ParseOutputFile(std::span<const std::span<const uint8_t>> records,
                            const TextRecords& text_records, const InstructionVisitor& visit,
                            InstructionStarts& starts,
                            const std::function<bool(uint32_t)>& wanted = {});

}  // namespace zodader
