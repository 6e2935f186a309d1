/*
 * Maps scenario opcodes, sub-opcodes and the bytes nested inside instructions to the comment and
 * layout the listing prints, and fills those comments with operands through a small printf-like
 * formatter. A lookup takes the opcode to its run of neighbouring rows, then the sub-opcode to the
 * row whose range holds it; a separate table serves unknown sub-opcodes. The tables are built at
 * compile time, and static assertions compare them with the scenario catalogue, so an opcode or
 * expression element added on one side alone stops the build. Nothing here is mutable, and the
 * formatter writes only to the string it is given.
 */
#include "listing/formats.h"

#include <array>
#include <cstdio>
#include <iterator>

#include "listing/comments.h"
#include "scenario/catalogue_table.h"

namespace zodader::listing {
namespace {

using S = Shape;

// A row for opcodes without a sub-opcode.
constexpr EntryFormat Plain(uint8_t op, std::string_view comment, Shape shape = S::kPlain) {
  // The sub-opcode range keeps the defaults of the type; lookups for an opcode without a
  // sub-opcode do not look at it.
  EntryFormat f;
  f.opcode = op;
  f.shape = shape;
  f.comment = comment;
  return f;
}

// A row for the sub-opcodes first..last of an opcode.
constexpr EntryFormat Sub(uint8_t op, uint8_t first, uint8_t last, std::string_view comment,
                          Shape shape = S::kPlain) {
  EntryFormat f = Plain(op, comment, shape);
  // Both ends belong to the range: first 0x50 and last 0x54 cover five sub-opcodes, and a single
  // one is given as first == last.
  f.first_sub = first;
  f.last_sub = last;
  return f;
}

// The few rows whose operands print otherwise than their kinds say.
constexpr EntryFormat WithOperands(EntryFormat f, std::string_view operands) {
  f.operands = operands;
  return f;
}

constexpr EntryFormat WithAfter(EntryFormat f, std::string_view after) {
  f.after = after;
  return f;
}

constexpr EntryFormat WithAlt(EntryFormat f, std::string_view comment) {
  // A second wording for rows that cover two forms of an instruction: showing text with a key
  // wait, or writing a 0x73 setting instead of reading it.
  f.alt_comment = comment;
  return f;
}

constexpr EntryFormat WithNames(EntryFormat f, std::string_view x, std::string_view y) {
  // The two names fill the places behind the two operands, which is why the 0x73 comments refer to
  // them as %3$s and %4$s.
  f.name_x = x;
  f.name_y = y;
  return f;
}

constexpr std::string_view kQ{"???"};
constexpr std::string_view kNone{};

// Opcodes without a sub-opcode (the first rows) and with one. Rows for opcodes
// with a sub-opcode are looked up by the sub-opcode range. The operands print
// by their decoded kinds (OperandFormat) unless a row says otherwise.
constexpr EntryFormat kEntryFormats[] = {
    Plain(0x00, kTerminator),
    Plain(0x01, kKeyWait),
    Plain(0x02, kQ),
    Plain(0x03, kQ),
    Plain(0x04, kQ),
    Plain(0x05, kQ),
    Plain(0x06, kQ),
    Plain(0x15, kEvaluate, S::kExpression),
    Plain(0x1B, kSubroutineCall),
    Plain(0x1C, kJump),
    Plain(0x1D, kIndirectCall, S::kAddressTable),
    Plain(0x1E, kIndirectJump, S::kAddressTable),
    Plain(0x37, "b%04x = %d"),
    Plain(0x39, "b%04x = b%04x"),
    Plain(0x3B, "f%04x = %d"),
    Plain(0x3C, "f%04x += %d"),
    Plain(0x3D, "f%04x -= %d"),
    Plain(0x3E, "f%04x *= %d"),
    Plain(0x3F, "f%04x /= %d"),
    Plain(0x40, "f%04x %%= %d"),
    Plain(0x41, "f%04x &= %d"),
    Plain(0x42, "f%04x |= %d"),
    Plain(0x43, "f%04x ^= %d"),
    Plain(0x49, "f%04x = f%04x"),
    Plain(0x4A, "f%04x += f%04x"),
    Plain(0x4B, "f%04x -= f%04x"),
    Plain(0x4C, "f%04x *= f%04x"),
    Plain(0x4D, "f%04x /= f%04x"),
    Plain(0x4E, "f%04x %%= f%04x"),
    Plain(0x4F, "f%04x &= f%04x"),
    Plain(0x50, "f%04x |= f%04x"),
    Plain(0x51, "f%04x ^= f%04x"),
    Plain(0x56, kRandom),
    Plain(0x57, kRandom),
    Plain(0x69, kNone),
    Plain(0x76, "#NVL_SYSTEM=%d"),
    WithAlt(Plain(0xFE, kShow, S::kText), kShowKeyWait),
    // 0xFF: the 32-bit field before the text is not printed.
    WithAlt(Plain(0xFF, kShow, S::kText), kShowKeyWait),

    Sub(0x0B, 0x01, 0x01, kQ),
    Sub(0x0B, 0x03, 0x03, kQ),
    Sub(0x0B, 0x05, 0x05, kQ),
    Sub(0x0B, 0x10, 0x10, kQ),
    Sub(0x0B, 0x02, 0x02, kQ),
    Sub(0x0B, 0x04, 0x04, kQ),
    Sub(0x0B, 0x06, 0x06, kQ),
    WithOperands(Sub(0x0B, 0x22, 0x22, kQ, S::kItems), ",%d,\"%s\",v%d"),
    WithOperands(Sub(0x0B, 0x24, 0x24, kQ, S::kItems), ",%d,v%d,v%d"),
    Sub(0x0B, 0x23, 0x23, kQ),
    Sub(0x0B, 0x25, 0x25, kQ),
    Sub(0x0B, 0x30, 0x30, kQ),
    Sub(0x0B, 0x50, 0x54, kQ),
    Sub(0x0B, 0x31, 0x33, kQ),

    Sub(0x0C, 0x10, 0x10, kQ),
    // The ending 0x00 of the value list is not printed.
    Sub(0x0C, 0x11, 0x12, kQ),
    Sub(0x0C, 0x17, 0x18, kQ),
    Sub(0x0C, 0x1A, 0x1A, kQ),
    Sub(0x0C, 0x20, 0x20, kQ),
    Sub(0x0C, 0x24, 0x24, kQ),
    Sub(0x0C, 0x30, 0x30, kQ),
    Sub(0x0C, 0x13, 0x13, kQ),
    Sub(0x0C, 0x19, 0x19, kQ),
    Sub(0x0C, 0x16, 0x16, kQ),
    Sub(0x0C, 0x21, 0x21, kQ),
    Sub(0x0C, 0x25, 0x25, kQ),

    Sub(0x0E, 0x01, 0x03, kBgm),
    Sub(0x0E, 0x05, 0x07, kBgm),
    Sub(0x0E, 0x10, 0x10, kQ),
    Sub(0x0E, 0x11, 0x14, kNone),
    Sub(0x0E, 0x20, 0x21, kNone),
    Sub(0x0E, 0x36, 0x36, kNone),
    Sub(0x0E, 0x38, 0x38, kNone),
    Sub(0x0E, 0x3A, 0x3A, kNone),
    Sub(0x0E, 0x53, 0x57, kNone),
    Sub(0x0E, 0x78, 0x78, kNone),
    Sub(0x0E, 0x30, 0x30, kWavQuoted),
    Sub(0x0E, 0x31, 0x31, kWavQuoted),
    Sub(0x0E, 0x32, 0x32, "\"???\""),
    Sub(0x0E, 0x33, 0x33, "\"???\""),
    Sub(0x0E, 0x34, 0x34, "\"???\""),
    Sub(0x0E, 0x35, 0x35, "\"???\""),
    Sub(0x0E, 0x37, 0x37, kNone),
    Sub(0x0E, 0x39, 0x39, kNone),
    Sub(0x0E, 0x44, 0x44, kNone),
    Sub(0x0E, 0x50, 0x50, kAvi),
    Sub(0x0E, 0x51, 0x51, kAvi),
    Sub(0x0E, 0x52, 0x52, kNone),
    Sub(0x0E, 0x60, 0x60, "MCI_STOP & MCI_CLOSE"),
    Sub(0x0E, 0x61, 0x61, "MCI_PAUSE"),
    Sub(0x0E, 0x62, 0x62, "MCI_RESUME"),
    Sub(0x0E, 0x70, 0x70, kMpg),
    Sub(0x0E, 0x71, 0x73, kMpg),

    Sub(0x10, 0x01, 0x01, kFlagDecimal),
    Sub(0x10, 0x02, 0x02, kFlagDigits),
    Sub(0x10, 0x03, 0x03, "@%04x"),

    Sub(0x13, 0x01, 0x01, kQ),
    Sub(0x13, 0x10, 0x10, kQ),
    Sub(0x13, 0x02, 0x02, kQ),
    Sub(0x13, 0x03, 0x03, kQ),
    Sub(0x13, 0x11, 0x11, kQ),
    Sub(0x13, 0x04, 0x04, kQ),

    // The comments of 0x16 take the sub-opcode as their first argument.
    Sub(0x16, 0x01, 0x01, kJumpScenario, S::kJump),
    Sub(0x16, 0x02, 0x02, kCallScenario, S::kJump),

    Sub(0x17, 0x01, 0x01, kQ),
    Sub(0x18, 0x01, 0x01, "#MOJI_COLOR=%d"),
    Sub(0x2C, 0x01, 0x01, kQ),

    Sub(0x19, 0x01, 0x01, kWait),
    Sub(0x19, 0x02, 0x02, kWaitThenFlag),
    Sub(0x19, 0x03, 0x03, kSaveTimer),
    Sub(0x19, 0x04, 0x04, kWaitSaved),
    Sub(0x19, 0x05, 0x05, kWaitSavedThenFlag),
    Sub(0x19, 0x06, 0x06, kElapsed),
    Sub(0x19, 0x10, 0x10, "#FF_MODE_MENU=1"),
    Sub(0x19, 0x11, 0x11, "#FF_MODE_MENU=0"),
    Sub(0x19, 0x12, 0x12, kUnknownOn),
    Sub(0x19, 0x13, 0x13, kUnknownOff),

    Sub(0x20, 0x01, 0x06, kQ),

    Sub(0x58, 0x01, 0x02, kChoiceStart, S::kChoice),
    Sub(0x58, 0x03, 0x03, kChoiceStart, S::kChoice),
    Sub(0x58, 0x04, 0x05, kNone),

    Sub(0x59, 0x01, 0x01, "@%04x = \"%s\""),
    Sub(0x59, 0x02, 0x02, "f%04x = strlen(@%04x)"),
    Sub(0x59, 0x03, 0x03, "f%04x = lstrcmp(@%04x, @%04x)"),
    Sub(0x59, 0x04, 0x04, "strcat(@%04x, @%04x)"),
    Sub(0x59, 0x05, 0x05, "strcpy(@%04x, @%04x)"),
    Sub(0x59, 0x06, 0x06, kQ),
    Sub(0x59, 0x07, 0x07, kQ),
    WithOperands(Sub(0x59, 0x08, 0x08, kQ), ",v%d, v%d"),

    // ",0" stands for the 0x00 that ends the list.
    WithAfter(Sub(0x5B, 0x01, 0x01, kFlagSeries), ",0"),
    WithAfter(Sub(0x5B, 0x02, 0x02, kBitSeries), ",0"),

    Sub(0x5C, 0x01, 0x01, kFlagRangeSet),
    Sub(0x5C, 0x02, 0x02, kBitRangeSet),
    Sub(0x5D, 0x01, 0x01, kFlagRangeCopy),
    Sub(0x5D, 0x02, 0x02, kBitRangeCopy),

    Sub(0x5F, 0x01, 0x01, kNone, S::kAddend),
    Sub(0x5F, 0x10, 0x10, "??? f%08x = (%d * 100) / %d"),
    Sub(0x5F, 0x20, 0x20, kQ),

    Sub(0x60, 0x01, 0x01, kQ),
    Sub(0x60, 0x05, 0x05, kQ),
    Sub(0x60, 0x20, 0x20, kQ),
    Sub(0x60, 0x02, 0x03, kQ),
    // The first byte, the text and the byte after the text, in decimal.
    WithOperands(Sub(0x60, 0x04, 0x04, kTitleBar), ",%02x,\"%s\",%d"),
    Sub(0x60, 0x10, 0x10, kVolumeSerial),
    Sub(0x60, 0x11, 0x11, kQ),
    Sub(0x60, 0x14, 0x14, kMciStatus),
    Sub(0x60, 0x15, 0x15, kMciCommand),
    Sub(0x60, 0x30, 0x30, kQ),
    Sub(0x60, 0x35, 0x35, kQ),
    Sub(0x60, 0x31, 0x31, kQ),
    Sub(0x60, 0x36, 0x37, kQ),

    Sub(0x63, 0x01, 0x01, kQ),
    Sub(0x63, 0x02, 0x02, kQ),
    Sub(0x63, 0x10, 0x10, kQ),
    Sub(0x63, 0x20, 0x20, kQ),

    // Every known sub-opcode of 0x64, 0x67 and 0x68: its values, each ",v%d".
    Sub(0x64, 0x00, 0xFF, kQ),
    Sub(0x67, 0x00, 0xFF, kNone),
    Sub(0x68, 0x00, 0xFF, kQ),

    Sub(0x6A, 0x01, 0x01, kQ),
    Sub(0x6A, 0x03, 0x04, kQ),
    Sub(0x6A, 0x05, 0x05, kQ),
    Sub(0x6A, 0x10, 0x14, kQ, S::kPairs),
    Sub(0x6A, 0x20, 0x24, kQ, S::kPairs),
    Sub(0x6A, 0x30, 0x34, kQ, S::kPairs),
    Sub(0x6A, 0x40, 0x44, kQ, S::kPairs),

    Sub(0x6D, 0x01, 0x02, kQ),
    Sub(0x6D, 0x03, 0x03, kQ),
    Sub(0x6D, 0x20, 0x21, kQ),

    Sub(0x70, 0x01, 0x02, kQ),
    Sub(0x70, 0x03, 0x03, "f%04x = #WINDOW_MOVE"),
    Sub(0x70, 0x04, 0x04, "#WINDOW_MOVE = %d"),
    Sub(0x70, 0x05, 0x05, "f%04x = #WINDOW_CLEAR_BOX"),
    Sub(0x70, 0x06, 0x06, "#WINDOW_CLEAR_BOX = %d"),
    Sub(0x70, 0x10, 0x11, kQ),

    // 0x73: the setting names are arguments behind the operands.
    WithNames(Sub(0x73, 0x01, 0x01, "f%1$04x = %3$s, f%2$04x = %4$s", S::kSetting),
              "#MESSAGE_SIZE:x", "#MESSAGE_SIZE:y"),
    WithNames(Sub(0x73, 0x02, 0x02, "%3$s = %1$d, %4$s = %2$d", S::kSetting), "#MESSAGE_SIZE:x",
              "#MESSAGE_SIZE:y"),
    WithNames(Sub(0x73, 0x05, 0x05, "f%1$04x = %3$s, f%2$04x = %4$s", S::kSetting),
              "#MSG_MOJI_SIZE:x", "#MSG_MOJI_SIZE:y"),
    WithNames(Sub(0x73, 0x06, 0x06, "%3$s = %1$d, %4$s = %2$d", S::kSetting), "#MSG_MOJI_SIZE:x",
              "#MSG_MOJI_SIZE:y"),
    // Even sub-opcodes read the setting into a flag, odd ones set it.
    WithAlt(Sub(0x73, 0x10, 0x13, "f%04x = %s", S::kSetting), "%2$s = %1$d"),
    WithAlt(Sub(0x73, 0x16, 0x29, "f%04x = %s", S::kSetting), "%2$s = %1$d"),
    WithAlt(Sub(0x73, 0x2C, 0x30, "f%04x = %s", S::kSetting), "%2$s = %1$d"),

    Sub(0x74, 0x01, 0x01, "f%04x = #SYSCOM"),
    Sub(0x74, 0x02, 0x02, "#SYSCOM = %d"),
    Sub(0x74, 0x03, 0x04, kQ),

    Sub(0x75, 0x01, 0x04, kQ),
    Sub(0x75, 0x11, 0x14, kQ),
    Sub(0x75, 0x21, 0x24, kQ),
};

// Unknown sub-opcodes: most print only the comment; 0x16, 0x5C and 0x5D print
// the operands they read; 0x59 reads its first value without printing it.
constexpr EntryFormat kUnknownSubDefault = Sub(0, 0, 0xFF, kUnknown, S::kBare);
// UnknownSubFormat matches these rows by opcode alone, so the range 0x00..0xFF is never tested.
// Opcodes missing here fall back to the default row above, whose opcode 0 is not compared either.
constexpr EntryFormat kUnknownSubFormats[] = {
    Sub(0x16, 0x00, 0xFF, kUnknownScenario, S::kJump),
    Sub(0x59, 0x00, 0xFF, kUnknown, S::kBare),
    Sub(0x5C, 0x00, 0xFF, kUnknown),
    Sub(0x5D, 0x00, 0xFF, kUnknown),
};

// Settings of 0x73 by (sub-opcode - 0x10) / 2; the entries of 0x14/0x15 and
// 0x2A/0x2B belong to sub-opcodes that are not instructions.
constexpr std::string_view kSettingNames[] = {
    "#MOJI_COLOR",   "#MSG_CANCEL",      "???",        "#MOJI_KAGE", "#KAGE_COLOR",
    "#SEL_CANCEL",   "#CTRL_KEY",        "#SAVESTART", "???",        "#FADE_TIME",
    "#CURSOR_MONO",  "#COPY_WIND_SW",    "#MSG_SPEED", "???",        "#RETURN_KEY_WAIT",
    "#KOETEXT_TYPE", "#GAME_SPECK_INIT",
};

// The known flag is what the compile-time check compares with the decoder; the comment text itself
// is not checked, so a wording can change freely.
constexpr LineFormat Known(std::string_view comment) {
  return LineFormat{true, comment};
}
// This line and the silent one both count as not known and differ only in what they print.
constexpr LineFormat kUnknownLine{false, kUnknown};
constexpr LineFormat kSilentLine{false, ""};

// The comments of the expression elements the decoder knows.
constexpr std::array<LineFormat, 256> BuildElements() {
  std::array<LineFormat, 256> t{};
  // The fill has to come first: the assignments below then overwrite the known elements, and
  // whatever they leave out stays an unknown command.
  for (auto& row : t) row = kUnknownLine;
  t[0x28] = Known("{");
  t[0x29] = Known("}");
  t[0x26] = Known(kAndOr);
  t[0x27] = Known(kAndOr);
  t[0x2A] = Known("skip");
  t[0x36] = Known("b%04x != %d");
  t[0x37] = Known("b%04x == %d");
  t[0x38] = Known("b%04x != b%04x");
  t[0x39] = Known("b%04x == b%04x");
  t[0x3A] = Known("f%04x != %d");
  t[0x3B] = Known("f%04x == %d");
  // Both ends are included, so 0x3C to 0x40 are five elements; the flag-to-flag block 0x4A to 0x4E
  // below repeats the pattern.
  for (int e = 0x3C; e <= 0x40; ++e) t[e] = Known(kNeverTrue);
  t[0x41] = Known("f%04x & %d");
  t[0x42] = Known("f%04x & %d");
  t[0x43] = Known("f%04x ^ %d");
  t[0x44] = Known("f%04x <= %d");
  t[0x45] = Known("f%04x >= %d");
  t[0x46] = Known("f%04x < %d");
  t[0x47] = Known("f%04x > %d");
  t[0x48] = Known("f%04x != f%04x");
  t[0x49] = Known("f%04x == f%04x");
  for (int e = 0x4A; e <= 0x4E; ++e) t[e] = Known(kNeverTrue);
  t[0x4F] = Known("f%04x & f%04x");
  t[0x50] = Known("f%04x & f%04x");
  t[0x51] = Known("f%04x ^ f%04x");
  t[0x52] = Known("f%04x <= f%04x");
  t[0x53] = Known("f%04x >= f%04x");
  t[0x54] = Known("f%04x < f%04x");
  t[0x55] = Known("f%04x > f%04x");
  return t;
}

// Bytes not listed get the silent line here, where the element table gives the unknown one. The
// decoder check below does not read this table, so a change to the choice items is carried over by
// hand.
constexpr std::array<LineFormat, 256> BuildChoiceItems() {
  std::array<LineFormat, 256> t{};
  for (auto& row : t) row = kSilentLine;  // a byte without meaning prints nothing more
  t[0x00] = Known("skip");
  t[0x22] = Known("skip");
  t[0x28] = Known(kQ);
  t[0xFF] = Known(kSubstituted);
  t[0xFE] = Known(kNotSubstituted);
  t[0x10] = Known("");  // the number kind's comment follows
  t[0x23] = Known(kChoiceEnd);
  return t;
}

// Both tables have 256 entries, so a uint8_t index is in range without a check. Being constexpr,
// they can also be read by the static assertions.
constexpr std::array<LineFormat, 256> kElementFormats = BuildElements();
constexpr std::array<LineFormat, 256> kChoiceItemFormats = BuildChoiceItems();

// The comments of the number kinds 0x01..0x03 after choice item 0x10.
constexpr LineFormat kNumberKinds[] = {
    Known(kDecimal), Known(kDigitsDecimal),
    Known(kConstString),  // the index again in decimal
};

// The addend kinds 0x01, 0x02, 0x11, 0x12 of 0x5F 0x01: the comment names the
// first flag and then the addend.
constexpr LineFormat kAddendFlag = Known("f%1$04x += f%3$04x");
// The positions skip the second argument. With the arguments 0x10, 0x02, 0x20 and 0x2F the text
// reads f0010 += {f0020 ～ f002f}.
constexpr LineFormat kAddendFlagRange = Known(kAddFlagRange);
constexpr LineFormat kAddendBit = Known("f%1$04x += b%3$04x");
constexpr LineFormat kAddendBitRange = Known(kAddBitRange);

// Returns references to constants at namespace scope, so a caller may keep them. Kinds outside the
// four cases share the unknown line, whose known flag is false.
constexpr const LineFormat& AddendRow(uint8_t kind) {
  switch (kind) {
    case 0x01:
      return kAddendFlag;
    case 0x02:
      return kAddendFlagRange;
    case 0x11:
      return kAddendBit;
    case 0x12:
      return kAddendBitRange;
    default:
      return kUnknownLine;
  }
}

constexpr const LineFormat& NumberKindRow(uint8_t kind) {
  // Kinds count from 1 and the array from 0: 0x01 takes row 0 and 0x03 takes row 2. The range test
  // must come first, because kind 0 would index row -1.
  return (kind >= 0x01 && kind <= 0x03) ? kNumberKinds[kind - 1] : kUnknownLine;
}

// The inner tables name exactly the kinds the decoder reads.
constexpr bool InnerTablesMatchTheDecoder() {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int k = 0; k < 256; ++k) {
    const auto b = static_cast<uint8_t>(k);
    if (kElementFormats[b].known != catalogue::IsKnownElement(b)) return false;
    // A layout that starts with its terminating NUL means the decoder does not read that kind, so
    // the row must then be an unknown one. The addend kinds are compared in the same way.
    if (NumberKindRow(b).known != (catalogue::NumberKindLayout(b)[0] != '\0')) return false;
    if (AddendRow(b).known != (catalogue::AddendLayout(b)[0] != '\0')) return false;
  }
  return true;
}
static_assert(InnerTablesMatchTheDecoder());

// The rows of each opcode, which stand together in kEntryFormats.
struct RowRange {
  // Index into kEntryFormats, meaningful only when count is not 0; an opcode without rows keeps 0
  // and 0.
  uint16_t first = 0;
  uint16_t count = 0;
};

// One pass over the rows notes where each opcode starts and how many rows it has. Opcode 0x0B, for
// example, starts behind the 38 rows without a sub-opcode and has 14 rows, so it gets first 38 and
// count 14. The result describes a run only if those rows are neighbours, which
// RowsGroupedByOpcode proves.
constexpr std::array<RowRange, 256> BuildRowIndex() {
  std::array<RowRange, 256> index{};
  for (size_t i = 0; i < std::size(kEntryFormats); ++i) {
    RowRange& r = index[kEntryFormats[i].opcode];
    // The start is taken while the count is still 0, so this test has to stand before the
    // increment; later rows of the same opcode leave it alone.
    if (r.count == 0) r.first = static_cast<uint16_t>(i);
    ++r.count;
  }
  return index;
}

constexpr std::array<RowRange, 256> kRowsByOpcode = BuildRowIndex();

// Rows of one opcode must stand together for the index.
constexpr bool RowsGroupedByOpcode() {
  // Rows in the order A, B, A would give A first 0 and count 2, a run that takes in B; the
  // comparison finds that foreign row. New rows therefore go next to the others of their opcode,
  // in whatever order of sub-opcodes.
  for (const RowRange& r : kRowsByOpcode) {
    for (size_t i = r.first; i < size_t{r.first} + r.count; ++i) {
      if (kEntryFormats[i].opcode != kEntryFormats[r.first].opcode) return false;
    }
  }
  return true;
}
static_assert(RowsGroupedByOpcode());

// Counts instead of stopping at the first hit, so that the caller can tell a missing row (0) from
// overlapping ones (2 or more). Without a sub-opcode each row of the opcode counts, which also
// exposes a duplicate Plain row.
constexpr size_t CountRowsCovering(uint8_t opcode, bool has_sub, uint8_t sub) {
  const RowRange r = kRowsByOpcode[opcode];
  size_t n = 0;
  for (size_t i = r.first; i < size_t{r.first} + r.count; ++i) {
    const EntryFormat& f = kEntryFormats[i];
    if (!has_sub || (sub >= f.first_sub && sub <= f.last_sub)) ++n;
  }
  return n;
}

// Is `sub` in one of the catalogue's sub-opcode rows of `row`? (Written without
// pointer comparisons, which the sanitizer builds cannot evaluate at compile time.)
constexpr bool CatalogueHasSub(const catalogue::OpcodeRow& row, int sub) {
  for (const catalogue::SubRow& s : row.subs) {
    if (sub >= s.first && sub <= s.last) return true;
  }
  return false;
}

// Every instruction of the catalogue (as the listing reads it: every known
// opcode) has exactly one row, and every row belongs to a catalogue instruction.
constexpr bool RowsMatchTheCatalogue() {
  // Checks in two directions. From the catalogue, an unknown opcode must have no rows, an opcode
  // without a sub-opcode exactly one, and each listed sub-opcode exactly one row covering it. From
  // the table, each row of an opcode with sub-opcodes must cover something the catalogue lists.
  // The first direction finds gaps and overlaps, the second rows left over after a sub-opcode was
  // removed.
  for (int op = 0; op < 256; ++op) {
    const auto opcode = static_cast<uint8_t>(op);
    const catalogue::OpcodeRow& row = catalogue::kCatalogue[opcode];
    if (!row.known) {
      if (kRowsByOpcode[opcode].count != 0) return false;
      continue;
    }
    if (!row.has_sub) {
      if (CountRowsCovering(opcode, false, 0) != 1) return false;
      continue;
    }
    for (const catalogue::SubRow& s : row.subs) {
      // An int counter lets a range that ends at 0xFF finish; a uint8_t could not pass it.
      for (int sub = s.first; sub <= s.last; ++sub) {
        if (CountRowsCovering(opcode, true, static_cast<uint8_t>(sub)) != 1) return false;
      }
    }
    const RowRange r = kRowsByOpcode[opcode];
    for (size_t i = r.first; i < size_t{r.first} + r.count; ++i) {
      // One listed sub-opcode is enough. That is what allows rows such as 0x64 with 0x00..0xFF,
      // which may be wider than the catalogue's own ranges.
      bool covers_one = false;
      for (int sub = kEntryFormats[i].first_sub; sub <= kEntryFormats[i].last_sub; ++sub) {
        covers_one = covers_one || CatalogueHasSub(row, sub);
      }
      if (!covers_one) return false;
    }
  }
  return true;
}
static_assert(RowsMatchTheCatalogue());

// Prints one number, signed for 'd' and unsigned hexadecimal otherwise: 0xFFFFFFFF comes out as -1
// or as ffffffff. Width 0 adds no padding, so a bare %d takes the same path as %04x, which turns
// 0x1a into 001a.
void AppendNumber(std::string& out, char conversion, bool zero, int width, uint32_t number) {
  char buf[40];
  int n;
  if (conversion == 'd') {
    n = zero ? std::snprintf(buf, sizeof buf, "%0*d", width, static_cast<int32_t>(number))
             : std::snprintf(buf, sizeof buf, "%*d", width, static_cast<int32_t>(number));
  } else {
    n = zero ? std::snprintf(buf, sizeof buf, "%0*x", width, number)
             : std::snprintf(buf, sizeof buf, "%*x", width, number);
  }
  if (n > 0) out.append(buf, static_cast<size_t>(n));
}

}  // namespace

// Appends the filled-in format to `out` without clearing it. A placeholder whose argument is
// missing or of the wrong kind prints nothing and makes the result false, but the rest of the text
// still follows. Scanning byte by byte suits the Shift-JIS comments, because the second byte of a
// character is 0x40 or higher and so cannot be taken for '%', a digit or '$'.
bool FormatInto(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  bool ok = true;
  // Argument for the next placeholder without a position; placeholders of the form N$ leave it
  // where it is.
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i++];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    // A doubled percent sign prints one and uses no argument: "f%04x %%= %d" with 5 and 3 gives
    // "f0005 %= 3".
    if (i < format.size() && format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    // Optional "N$", the 0 flag, the width, the conversion.
    size_t index = next;
    bool positional = false;
    // Digits after '%' may be a position or a flag and width, and only a following '$' tells
    // which, so they are read ahead with j while i stays put. In "%3$04x" the 3 is followed by
    // '$', which selects the third argument and moves i behind it. In "%04x" no '$' follows, and
    // the same digits are read again below as the 0 flag and width 4.
    size_t j = i;
    size_t number = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
      number = number * 10 + static_cast<size_t>(format[j] - '0');
      ++j;
    }
    // Positions count from 1, so 0 is not accepted as one; number - 1 would wrap around.
    if (j < format.size() && format[j] == '$' && j > i && number > 0) {
      index = number - 1;
      positional = true;
      i = j + 1;
    }
    bool zero = false;
    if (i < format.size() && format[i] == '0') {
      zero = true;
      ++i;
    }
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      width = width * 10 + (format[i] - '0');
      ++i;
    }
    // The format ended inside a placeholder. What was appended so far stays in `out`.
    if (i >= format.size()) return false;
    const char conversion = format[i++];
    // Advances even when the argument turns out to be missing or unsuitable, so the placeholders
    // after it keep their own arguments.
    if (!positional) ++next;
    if (index >= args.size()) {
      ok = false;
      continue;
    }
    const FormatArg& arg = args[index];
    switch (conversion) {
      case 'd':
      case 'x':
        if (arg.kind != FormatArg::kNumber) {
          ok = false;
          // Leaves only the switch; the loop goes on with the text behind the placeholder.
          break;
        }
        AppendNumber(out, conversion, zero, width, arg.number);
        break;
      case 's':
        if (arg.kind == FormatArg::kText) {
          // The text goes in as it stands and is not scanned for placeholders, so a '%' in a
          // scenario string is harmless to the parsing.
          out.append(arg.text);
        } else if (arg.kind == FormatArg::kReference) {
          // A reference takes the place of a text as '@' and four hexadecimal digits: 0x1a prints
          // as @001a.
          out.push_back('@');
          AppendNumber(out, 'x', true, 4, arg.number);
        } else {
          ok = false;
        }
        break;
      default:
        ok = false;
        break;
    }
  }
  return ok;
}

// Counts occurrences, not distinct arguments: "%3$s = %1$d, %4$s = %2$d" gives 4, and a position
// used twice would count twice.
int CountPlaceholders(std::string_view format) {
  int count = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      // Steps over the second '%' as well; otherwise it would be seen as the start of a
      // placeholder of its own.
      ++i;
    } else {
      ++count;
    }
  }
  return count;
}

// Returns the first row that fits, which is enough because the compile-time check allows just one
// per catalogue instruction. For 0x0B, sub-opcode 0x52 finds the row 0x50..0x54, while 0x40 lies
// in no range and gives null, as does an opcode without rows. For 0x64, 0x67 and 0x68 each
// sub-opcode finds a row, so a hit there does not show that the catalogue lists it. The pointer
// refers to the constant table and must not be freed.
const EntryFormat* FindEntryFormat(uint8_t opcode, bool has_sub, uint8_t sub) {
  const RowRange range = kRowsByOpcode[opcode];
  for (size_t i = range.first; i < range.first + range.count; ++i) {
    const EntryFormat& f = kEntryFormats[i];
    if (!has_sub || (sub >= f.first_sub && sub <= f.last_sub)) return &f;
  }
  return nullptr;
}

// Gives a row for whatever opcode is passed, so the result needs no null test: 0x5C finds its own
// row, 0x0B gets the default.
const EntryFormat& UnknownSubFormat(uint8_t opcode) {
  for (const EntryFormat& f : kUnknownSubFormats) {
    if (f.opcode == opcode) return f;
  }
  return kUnknownSubDefault;
}

std::span<const EntryFormat> EntryFormats() {
  return kEntryFormats;
}

std::string_view SettingName(uint8_t sub) {
  if (sub < 0x10) return "???";
  const size_t index = static_cast<size_t>(sub - 0x10) / 2;
  return index < std::size(kSettingNames) ? kSettingNames[index] : std::string_view("???");
}

const LineFormat& ElementFormat(uint8_t element) {
  return kElementFormats[element];
}
const LineFormat& ChoiceItemFormat(uint8_t item) {
  return kChoiceItemFormats[item];
}

const LineFormat& NumberKindFormat(uint8_t kind) {
  return NumberKindRow(kind);
}

// A negative value count marks an item kind the catalogue does not know, so a kind with zero
// values still counts as known. The known line is static because a reference to it is returned.
const LineFormat& ItemKindFormat(uint8_t kind) {
  static constexpr LineFormat kKnownItem = Known(kQ);
  return catalogue::ItemKindValues(kind) >= 0 ? kKnownItem : kUnknownLine;
}

const LineFormat& AddendFormat(uint8_t kind) {
  return AddendRow(kind);
}

// Each piece brings its own leading comma, so the operands can be appended one after another. Flag
// 0x12 becomes ",f0012", and a value of 0xFFFFFFFF becomes ",v-1" because %d prints signed. The
// quoted form also takes a string reference, which then stands inside the quotes as "@001a".
std::string_view OperandFormat(OperandKind kind) {
  switch (kind) {
    case OperandKind::kByte:
    case OperandKind::kCount:
    case OperandKind::kNumberKind:
    case OperandKind::kAddendKind:
      return ",%02x";
    case OperandKind::kValue:
      return ",v%d";
    case OperandKind::kFlag:
      return ",f%04x";
    case OperandKind::kBit:
      return ",b%04x";
    case OperandKind::kConstStr:
      return ",@%04x";
    case OperandKind::kString:
    case OperandKind::kText:
      return ",\"%s\"";
    case OperandKind::kAddress:
      return ",%08x";
    case OperandKind::kKeyWait:
      return ",%d";
    default:
      // Operand kinds without a case print nothing, so a newly added kind stays out of the listing
      // until it gets a format here.
      return "";
  }
}

// This text ends in its own line feed, unlike the two comments returned below.
std::string_view TerminatorComment() {
  return kTerminator;
}
std::string_view UnknownCommandComment() {
  return kUnknown;
}
std::string_view ExpressionEndComment() {
  return kEvaluateEnd;
}

}  // namespace zodader::listing
