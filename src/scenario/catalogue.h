// The instruction catalogue of the scenario language and the one decoder that
// every walker uses (conversion passes 1, 2 and 3, and the listing).
//
// Each opcode and sub-opcode has an operand layout, held once as data in
// catalogue.cpp. `DecodeInstruction` reads one instruction by its layout into a
// flat list of operands; how far an instruction reaches is decided here and
// nowhere else. The walkers differ only where the language's two readings
// differ, chosen by `Flavor`:
//   - opcode 0x10 is known to the listing only (one unknown byte to the passes);
//   - the title-bar instruction 0x60 0x04: the passes read its pairs up to the
//     ending 0x00, the listing one pair and the byte after it;
//   - the item texts of 0x0B 0x22 / 0x0B 0x24: string operands to the passes,
//     plain texts to the listing;
//   - the expression of 0x15: the passes step over its first byte as the opening
//     brace and start at level 1; the listing reads it as an element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scenario/reader.h"

namespace zodader {

// Operand kinds of decoded instructions. The first nine are the kinds of the
// layouts; the others mark the inner structure.
enum class OperandKind : uint8_t {
  kByte,        // n: value = the byte
  kValue,       // v
  kFlag,        // f
  kBit,         // b
  kConstStr,    // @: value = the index
  kString,      // s: text, or const_ref with value = the index
  kText,        // t
  kAddress,     // a: value = the code address
  kField,       // x: value = the field
  kCount,       // a count byte k that repeats a group; value = k
  kListEnd,     // the 0x00 that ends a value list or the title pairs
  kExprOpen,    // the expression's first byte, stepped over by the passes
  kElement,     // an expression element byte; comparisons are followed by two values
  kChoiceItem,  // an item byte of a choice list; 0xFE/0xFF are followed by a kText
  kNumberKind,  // the kind byte after choice item 0x10, followed by its values
  kItemKind,    // the kind byte of an item of 0x0B 0x22 / 0x0B 0x24
  kAddendKind,  // the kind byte of 0x5F 0x01
  kKeyWait,     // the 0x01 merged into a preceding 0xFE / 0xFF
};

struct Operand {
  OperandKind kind = OperandKind::kByte;
  bool const_ref = false;  // kString: a constant-string reference
  uint32_t pos = 0;        // file offset of the operand's first byte
  uint32_t value = 0;      // number, byte, index or address
  TextSpan text;           // kString (plain), kText
};

enum class Flavor : uint8_t { kConversion, kListing };

enum class InstrStatus : uint8_t {
  kKnown,          // opcode (and sub-opcode) in the catalogue
  kUnknownOpcode,  // one byte
  kUnknownSub,     // opcode, sub-opcode and the operands read before the sub-opcode matters
};

enum class ExprEnd : uint8_t {
  kNone,            // not an expression
  kLevelZero,       // the braces closed; the address follows
  kUnknownElement,  // abandoned at an unknown element byte (the last kElement)
  kNegativeLevel,   // more closing than opening braces (listing reading only)
};

// A decoded instruction but for its operands.
struct InstructionHead {
  uint32_t pos = 0;  // file offset of the opcode
  uint32_t end = 0;  // file offset of the next instruction
  uint8_t opcode = 0;
  bool has_sub = false;
  uint8_t sub = 0;
  InstrStatus status = InstrStatus::kKnown;
  ExprEnd expr_end = ExprEnd::kNone;
  bool key_wait = false;      // 0xFE / 0xFF took the following 0x01 with it
  uint32_t key_wait_pos = 0;  // its offset
  bool truncated = false;     // an operand ran past the end of the data
};

struct Instruction : InstructionHead {
  std::vector<Operand> ops;  // reused from one instruction to the next
};

struct DecodeOptions {
  Flavor flavor = Flavor::kConversion;
  // Take a 0x01 right after the text of 0xFE / 0xFF into the instruction.
  bool merge_key_wait = true;
};

// Decodes the instruction whose opcode is at `pos` (< data.size()).
void DecodeInstruction(std::span<const uint8_t> data, size_t pos, const DecodeOptions& options,
                       Instruction& out);
// The same with the operands appended to `ops` (what it held before stays).
void DecodeInstructionInto(std::span<const uint8_t> data, size_t pos, const DecodeOptions& options,
                           InstructionHead& out, std::vector<Operand>& ops);

// The end of the code: a 0x00 opcode in the last byte of the `loaded` bytes, or
// a position past the data.
inline bool IsEndOfCode(std::span<const uint8_t> data, size_t loaded, size_t pos) {
  return pos >= data.size() || (data[pos] == 0x00 && pos + 1 >= loaded);
}

// Walks the code from `start`, calling `visit(const Instruction&)` for every
// instruction, until the end of the code. An instruction whose operands run past
// the end of the data is not visited: the walk stops at the end of the data.
// `data` is what the walker may read (the listing passes its zero-filled
// buffer), `loaded` the number of bytes read from the file.
template <typename Visit>
void WalkCode(std::span<const uint8_t> data, size_t loaded, uint64_t start,
              const DecodeOptions& options, Visit&& visit) {
  Instruction ins;
  ins.ops.reserve(64);
  uint64_t pos = start;
  while (pos < data.size() && !IsEndOfCode(data, loaded, static_cast<size_t>(pos))) {
    DecodeInstruction(data, static_cast<size_t>(pos), options, ins);
    if (ins.truncated) break;
    visit(static_cast<const Instruction&>(ins));
    pos = ins.end;
  }
}

// Catalogue queries.
bool IsKnownOpcode(uint8_t opcode, Flavor flavor);
bool HasSubOpcode(uint8_t opcode, Flavor flavor);
bool IsKnownSubOpcode(uint8_t opcode, uint8_t sub, Flavor flavor);
// Does the decoded instruction carry a choice list (its layout has one)?
bool HasChoiceList(const InstructionHead& ins);
// Expression element bytes 0x36..0x55 are comparisons with two values.
inline constexpr bool IsComparison(uint8_t element) {
  return element >= 0x36 && element <= 0x55;
}

}  // namespace zodader
