// The fixed formats of the scenario listing, held as data: one row per opcode
// and sub-opcode range, and the tables of the inner lines (expression elements,
// choice items, the items of 0x0B 0x22 / 0x0B 0x24, the addends of 0x5F 0x01).
//
// Formats are printf-like strings over a list of arguments (see FormatInto):
// the operand part takes the instruction's printed operands in order; the
// comment (written behind "\t\t;") takes them again from the first, unless a
// placeholder names its argument ("%2$d"). Japanese texts are Shift-JIS bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// How an entry is laid out beyond its operand part and comment.
enum class Shape : uint8_t {
  kPlain,         // operands, comment
  kBare,          // the operands read are not printed; comment only
  kJump,          // 0x16: the sub-opcode is the first argument of the format
  kText,          // 0xFE / 0xFF: `alt_*` when the key wait 0x01 was taken with the text
  kValueList,     // `lead` operands, then ",v%d" per further value, then `after`, comment
  kSetting,       // 0x73: setting names as extra arguments; `alt_*` for odd sub-opcodes
  kExpression,    // 0x15: comment, then one line per element and the address line
  kChoice,        // 0x58: `lead` operands, comment, then one line per choice item
  kItems,         // 0x0B 0x22 / 0x24: `lead` operands, comment, one line per item
  kAddressTable,  // 0x1D / 0x1E: `lead` operands, comment, one line per address
  kPairs,         // 0x6A 0x10..0x44: `lead` operands, comment, one line per text pair
  kAddend,        // 0x5F 0x01: `lead` operands, then the addend row of the kind byte
};

struct EntryFormat {
  uint8_t opcode = 0;
  uint8_t first_sub = 0;  // sub-opcode range of the row (opcodes with a sub-opcode)
  uint8_t last_sub = 0;
  Shape shape = Shape::kPlain;
  std::string_view operands;
  std::string_view comment;  // empty: no comment
  uint8_t lead = 0;          // operands taken by `operands` in the list shapes
  std::string_view after;    // kValueList: printed behind the values
  std::string_view alt_operands;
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

// An inner line's tail: operands and comment over the line's own operands.
struct LineFormat {
  bool known = false;
  std::string_view operands;
  std::string_view comment;
};

const LineFormat& ElementFormat(uint8_t element);
const LineFormat& ChoiceItemFormat(uint8_t item);
const LineFormat& NumberKindFormat(uint8_t kind);  // after choice item 0x10
const LineFormat& ItemKindFormat(uint8_t kind);    // items of 0x0B 0x22 / 0x24
// 0x5F 0x01: the operands take the values after the kind byte; the comment
// takes the whole instruction (flag, kind, values).
const LineFormat& AddendFormat(uint8_t kind);

// Fixed parts of the listing.
inline constexpr std::string_view kHeaderFormat{
    "\n;%s(0x63+%06x)\n;\tfxxxx is flag.\n;\tbxxxx is bit flag.\n;\tvxxxx is variable length "
    "value.\n;\t@xxxx is constant string.\n"};
inline constexpr std::string_view kEntryFormat{"%06x\t%02x"};
inline constexpr std::string_view kSubOpcodeFormat{",%02x"};
inline constexpr std::string_view kCommentStart{"\t\t;"};
inline constexpr std::string_view kValueFormat{",v%d"};
inline constexpr std::string_view kElementLine{"\n\t   %02x"};
inline constexpr std::string_view kExpressionEndLine{"\n\t   %08x"};
inline constexpr std::string_view kChoiceItemLine{"\n\t%02x"};
inline constexpr std::string_view kNumberKindFormat{",%02x"};
inline constexpr std::string_view kItemLine{"\n\t\t%02x"};
inline constexpr std::string_view kAddressLine{"\n\t%08x"};
inline constexpr std::string_view kPairLine{"\n\t\"%s\",v%d"};

// Comments used by the walk itself.
std::string_view TerminatorComment();      // "終端\n"
std::string_view UnknownCommandComment();  // "未知のコマンド"
std::string_view ExpressionEndComment();   // "式の評価終了"

}  // namespace zodader::listing
