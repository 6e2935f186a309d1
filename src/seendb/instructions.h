// The output instructions of the scenario database as data: every opcode the
// converter writes, its mnemonic and the kinds of the fields behind it. The
// output-code reader decodes by this table; the writer's rules are tested
// against it (every row must be what some rule writes, and what every rule
// writes must decode by it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "scenario/catalogue_table.h"

namespace zodader {

// What a field of an output instruction holds.
enum class OutKind : uint8_t {
  kByte,      // a sub-opcode, count, kind, expression element or small number
  kValue,     // a packed value
  kPicture,   // 16-bit picture reference (0x8000 + i for a constant string)
  kScenario,  // 16-bit scenario reference
  kTextRef,   // 24-bit text reference
  kAddress,   // 24-bit code address
};

namespace seendb {

// Field layouts, one character per field (after the opcode and, for a row with
// sub-opcodes, the sub-opcode byte, which is a kByte field of its own):
//   b  a byte                    v  a packed value
//   p  a picture reference       s  a scenario reference
//   t  a text reference          a  a code address
//   n  a count byte, the number of the repeated fields that follow:
//   A  n code addresses
//   I  n picture items: a kind byte, a picture reference after kind 0x02
//   E  the condition: elements to the closing brace of the level the
//      instruction opens, then its code address (none when an element is unknown)
//   C  the choice: a count of texts, then texts and number items
//   L  the values of a 0x5B list: as many as the input had, not written
//   K  the addend kind of 0x5F 0x01 and a value per operand of that kind
struct OutSubRow {
  uint8_t first;
  uint8_t last;
  const char* layout;
};

struct OutRow {
  uint8_t first;  // the opcodes the row describes
  uint8_t last;
  const char* mnemonic;
  bool has_sub;
  // Without a sub-opcode: the fields. With one: the fields of a sub-opcode
  // that has no row; nullptr when such a sub-opcode is never written.
  const char* layout;
  std::span<const OutSubRow> subs;
};

// The music sub-opcodes kept are the catalogue's first three rows of 0x0E:
// the music files by name (their number written as one byte) and the volume.
inline constexpr const catalogue::SubRow& kMusicByName = catalogue::kSub0E[0];
inline constexpr const catalogue::SubRow& kMusicByNameToo = catalogue::kSub0E[1];
inline constexpr const catalogue::SubRow& kMusicVolume = catalogue::kSub0E[2];
constexpr bool SameLayout(const char* a, std::string_view b) {
  return std::string_view(a) == b;
}
static_assert(SameLayout(kMusicByName.layout, "s") && SameLayout(kMusicByNameToo.layout, "s") &&
                  SameLayout(kMusicVolume.layout, "v"),
              "the catalogue's first rows of 0x0E are the music by name and the volume");

inline constexpr OutSubRow kOutSub0B[] = {
    {0x01, 0x01, "p"},  {0x03, 0x03, "p"},   {0x05, 0x05, "p"},
    {0x10, 0x10, "pv"}, {0x22, 0x22, "npI"}, {0x24, 0x24, "nI"},
};
inline constexpr OutSubRow kOutSub0E[] = {
    {kMusicByName.first, kMusicByName.last, "b"},
    {kMusicByNameToo.first, kMusicByNameToo.last, "b"},
    {kMusicVolume.first, kMusicVolume.last, "b"},
};
inline constexpr OutSubRow kOutSub18[] = {{0x01, 0x01, "v"}};
inline constexpr OutSubRow kOutSub19[] = {
    {0x01, 0x01, "v"}, {0x02, 0x02, "vv"}, {0x04, 0x04, "v"}, {0x05, 0x05, "vv"}, {0x06, 0x06, "v"},
};
inline constexpr OutSubRow kOutSub59[] = {
    {0x01, 0x01, "vp"}, {0x02, 0x02, "vv"}, {0x03, 0x03, "vvv"}, {0x04, 0x05, "vv"}};
inline constexpr OutSubRow kOutSub5B[] = {{0x01, 0x02, "vL"}};
inline constexpr OutSubRow kOutSub5F[] = {{0x01, 0x01, "vK"}, {0x10, 0x10, "vvv"}};

inline constexpr OutRow kOutputInstructions[] = {
    {0x01, 0x01, "wait-key", false, "", {}},
    {0x0B, 0x0B, "picture", true, "", kOutSub0B},
    {0x0E, 0x0E, "music", true, nullptr, kOutSub0E},
    {0x15, 0x15, "if", false, "E", {}},
    {0x16, 0x16, "scenario", true, "s", {}},
    {0x18, 0x18, "text-colour", true, "", kOutSub18},
    {0x19, 0x19, "wait", true, "", kOutSub19},
    {0x1B, 0x1B, "call", false, "a", {}},
    {0x1C, 0x1C, "jump", false, "a", {}},
    {0x1D, 0x1D, "call-table", false, "nA", {}},
    {0x1E, 0x1E, "jump-table", false, "nA", {}},
    {0x37, 0x37, "bit-set", false, "vv", {}},
    {0x39, 0x39, "bit-copy", false, "vv", {}},
    {catalogue::kFlagValueFirst, catalogue::kFlagValueLast, "flag-op", false, "vv", {}},
    {catalogue::kFlagFlagFirst, catalogue::kFlagFlagLast, "flag-flag-op", false, "vv", {}},
    {0x56, 0x56, "random", false, "v", {}},
    {0x57, 0x57, "random-range", false, "vvv", {}},
    {0x58, 0x58, "choice", false, "C", {}},
    {0x59, 0x59, "string", true, "v", kOutSub59},
    {0x5B, 0x5B, "flags-set", true, "", kOutSub5B},
    {0x5C, 0x5C, "flags-range", true, "vvv", {}},
    {0x5D, 0x5D, "bits-range", true, "vvv", {}},
    {0x5F, 0x5F, "sum", true, "", kOutSub5F},
    {0xFC, 0xFC, "text-wait", false, "t", {}},
    {0xFD, 0xFD, "name-text-wait", false, "t", {}},
    {0xFE, 0xFE, "text", false, "t", {}},
    {0xFF, 0xFF, "name-text", false, "t", {}},
};

// Opcodes that the writer and the readers name.
inline constexpr uint8_t kOutJump = 0x1C;
inline constexpr uint8_t kOutChoice = 0x58;
inline constexpr uint8_t kOutPicture = 0x0B;
inline constexpr uint8_t kOutMusic = 0x0E;

namespace detail {
// Position of each opcode's row in kOutputInstructions, -1 for none.
constexpr std::array<int16_t, 256> BuildIndex() {
  std::array<int16_t, 256> index{};
  index.fill(-1);
  for (size_t i = 0; i < std::size(kOutputInstructions); ++i) {
    for (int op = kOutputInstructions[i].first; op <= kOutputInstructions[i].last; ++op) {
      index[static_cast<size_t>(op)] = static_cast<int16_t>(i);
    }
  }
  return index;
}
inline constexpr std::array<int16_t, 256> kIndex = BuildIndex();

constexpr bool RowsApart() {
  size_t covered = 0;
  for (const OutRow& row : kOutputInstructions) covered += row.last - row.first + 1u;
  size_t distinct = 0;
  for (const int16_t row : kIndex) distinct += row >= 0 ? 1 : 0;
  return covered == distinct;
}
static_assert(RowsApart(), "two rows of the output table describe one opcode");

// A list of unwritten length comes last, behind values only.
constexpr bool ListsLast(const char* layout) {
  const std::string_view fields(layout != nullptr ? layout : "");
  const size_t list = fields.find('L');
  if (list == std::string_view::npos) return true;
  return list + 1 == fields.size() &&
         fields.substr(0, list).find_first_not_of('v') == std::string_view::npos;
}
constexpr bool EveryListLast() {
  for (const OutRow& row : kOutputInstructions) {
    if (!ListsLast(row.layout)) return false;
    for (const OutSubRow& sub : row.subs) {
      if (!ListsLast(sub.layout)) return false;
    }
  }
  return true;
}
static_assert(EveryListLast(), "a list of unwritten length must end its layout");
}  // namespace detail

// The row of `opcode`; nullptr when the output never holds it.
constexpr const OutRow* OutputRowFor(uint8_t opcode) {
  const int16_t row = detail::kIndex[opcode];
  return row >= 0 ? &kOutputInstructions[static_cast<size_t>(row)] : nullptr;
}

// The fields behind the sub-opcode `sub` of `row` (a row with sub-opcodes);
// nullptr when that sub-opcode is never written.
constexpr const char* OutputSubLayout(const OutRow& row, uint8_t sub) {
  for (const OutSubRow& s : row.subs) {
    if (sub >= s.first && sub <= s.last) return s.layout;
  }
  return row.layout;
}

// Is (opcode, sub) something the output holds?
constexpr bool IsWrittenSub(uint8_t opcode, uint8_t sub) {
  const OutRow* row = OutputRowFor(opcode);
  return row != nullptr && row->has_sub && OutputSubLayout(*row, sub) != nullptr;
}

// The packed values behind a choice's number item of `kind` (its operands
// in the input, each written as one value).
constexpr size_t NumberItemValues(uint8_t kind) {
  return std::string_view(catalogue::NumberKindLayout(kind)).size();
}
// The packed values behind the addend kind of 0x5F 0x01.
constexpr size_t AddendValues(uint8_t kind) {
  return std::string_view(catalogue::AddendLayout(kind)).size();
}

// A packed value as read from `bytes` at `pos`: prefix bytes have bit 6 set,
// the last byte has it clear; at most three bytes, and the flag (bit 7) is
// never set in the output.
struct PackedRead {
  enum class Fault : uint8_t { kNone, kCut, kFlagSet, kTooLong };
  uint32_t value = 0;
  size_t size = 0;  // bytes read, the one at fault included
  Fault fault = Fault::kNone;
  uint8_t byte = 0;  // the last byte read
  bool ok() const { return fault == Fault::kNone; }
};
PackedRead ReadPackedValue(std::span<const uint8_t> bytes, size_t pos);

}  // namespace seendb
}  // namespace zodader
