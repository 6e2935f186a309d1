// What the scenario listing adds to the catalogue, held as data: one row per
// opcode and sub-opcode range (checked at compile time against the catalogue)
// with its comment and its shape, and the comments of the inner lines
// (expression elements, choice items, the items of 0x0B 0x22 / 0x0B 0x24, the
// addends of 0x5F 0x01). Operands print by their decoded kinds
// (OperandFormat); the few rows that print them otherwise say so.
//
// Formats are printf-like strings over a list of arguments (see FormatInto): a
// comment (written behind "\t\t;") takes the instruction's printed operands
// in order from the first, unless a placeholder names its argument ("%2$d").
// Japanese texts are Shift-JIS bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "scenario/catalogue.h"

namespace zodader::listing {

// One argument of a format: a number (printed by %d as signed 32-bit, by %x as
// unsigned), a text (%s), or a constant-string reference (%s prints "@%04x").
struct FormatArg {
  enum Kind : uint8_t { kNumber, kText, kReference } kind = kNumber;
  uint32_t number = 0;
  std::string_view text;
};

// Appends `format` with `args` to `out`. Conversions: %d, %x with an optional
// 0 flag and width, %s, and %%; "%N$..." takes argument N (from 1), otherwise
// arguments are taken in order from the first. Returns false when a
// placeholder has no argument of its kind (it then prints nothing for it).
bool FormatInto(std::string& out, std::string_view format, std::span<const FormatArg> args);

// Number of placeholders in `format` (%% not counted).
int CountPlaceholders(std::string_view format);

// How an entry is laid out beyond its operands and comment. The "lead" of the
// line shapes is the operands before the first one of their lines.
enum class Shape : uint8_t {
  kPlain,         // operands, comment
  kBare,          // the operands read are not printed; comment only
  kJump,          // 0x16: the comment takes the sub-opcode as its first argument
  kText,          // 0xFE / 0xFF: `alt_comment` when the key wait 0x01 was taken with the text
  kSetting,       // 0x73: setting names as extra arguments; `alt_comment` for odd sub-opcodes
  kExpression,    // 0x15: comment, then one line per element and the address line
  kChoice,        // 0x58: the lead, comment, then one line per choice item
  kItems,         // 0x0B 0x22 / 0x24: the lead, comment, one line per item
  kAddressTable,  // 0x1D / 0x1E: the lead, comment, one line per address
  kPairs,         // 0x6A 0x10..0x44: the lead, comment, one line per text pair
  kAddend,        // 0x5F 0x01: operands, then the comment of the addend kind
};

struct EntryFormat {
  uint8_t opcode = 0;
  uint8_t first_sub = 0;  // sub-opcode range of the row (opcodes with a sub-opcode)
  uint8_t last_sub = 0;
  Shape shape = Shape::kPlain;
  std::string_view comment;  // empty: no comment
  // A fixed format for the operands (the lead of the line shapes) where they
  // print otherwise than their kinds say; empty: by their kinds.
  std::string_view operands;
  std::string_view after;  // printed behind the operands
  std::string_view alt_comment;
  std::string_view name_x;  // kSetting: fixed names (else the setting table)
  std::string_view name_y;
};

// The row of a known instruction; nullptr when there is none.
const EntryFormat* FindEntryFormat(uint8_t opcode, bool has_sub, uint8_t sub);
// The row of an unknown sub-opcode of `opcode` (a default row for most opcodes).
const EntryFormat& UnknownSubFormat(uint8_t opcode);
// Every row, for checks over the whole table.
std::span<const EntryFormat> EntryFormats();

// Setting name of opcode 0x73 for sub-opcodes 0x10..0x31 ((sub - 0x10) / 2).
std::string_view SettingName(uint8_t sub);

// The comment of an inner line, over the line's own operands (which print by
// their kinds); `known` is false for a kind the decoder does not know.
struct LineFormat {
  bool known = false;
  std::string_view comment;
};

// How an operand of `kind` prints in an entry or an inner line; empty for the
// kinds that never print (the unused field of 0xFF, list ends, the passes'
// opening brace) and for those that start a line of their own.
std::string_view OperandFormat(OperandKind kind);

const LineFormat& ElementFormat(uint8_t element);
const LineFormat& ChoiceItemFormat(uint8_t item);
const LineFormat& NumberKindFormat(uint8_t kind);  // after choice item 0x10
const LineFormat& ItemKindFormat(uint8_t kind);    // items of 0x0B 0x22 / 0x24
// 0x5F 0x01: the comment takes the whole instruction (flag, kind, values).
const LineFormat& AddendFormat(uint8_t kind);

// Fixed parts of the listing.
inline constexpr std::string_view kHeaderFormat{
    "\n;%s(0x63+%06x)\n;\tfxxxx is flag.\n;\tbxxxx is bit flag.\n;\tvxxxx is variable length "
    "value.\n;\t@xxxx is constant string.\n"};
inline constexpr std::string_view kEntryFormat{"%06x\t%02x"};
inline constexpr std::string_view kSubOpcodeFormat{",%02x"};
inline constexpr std::string_view kCommentStart{"\t\t;"};
inline constexpr std::string_view kElementLine{"\n\t   %02x"};
inline constexpr std::string_view kExpressionEndLine{"\n\t   %08x"};
inline constexpr std::string_view kChoiceItemLine{"\n\t%02x"};
inline constexpr std::string_view kItemLine{"\n\t\t%02x"};
inline constexpr std::string_view kAddressLine{"\n\t%08x"};
inline constexpr std::string_view kPairLine{"\n\t\"%s\",v%d"};

// Comments used by the walk itself.
std::string_view TerminatorComment();      // "終端\n"
std::string_view UnknownCommandComment();  // "未知のコマンド"
std::string_view ExpressionEndComment();   // "式の評価終了"

}  // namespace zodader::listing
