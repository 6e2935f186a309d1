// The instruction catalogue as data: the operand layout of every opcode and
// sub-opcode, and the inner tables of the decoder (comparison operands, choice
// number kinds, item kinds, addend kinds). catalogue.cpp decodes by these
// tables; the listing checks its own tables against them at compile time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "scenario/catalogue.h"

namespace zodader::catalogue {

// Operand layouts, one character per operand:
//   n v f b @ s t a x   the operand kinds of the language
//   k                   a count byte; [ ... ] repeats the group that many times
//   Z                   values up to an ending 0x00 (v*0)
//   E                   the condition expression and its address (0x15)
//   C                   the choice list (0x58)
//   I                   one item of 0x0B 0x22 / 0x0B 0x24
//   J                   the addend kind of 0x5F 0x01 and its operands
//   P                   the title-bar pairs of 0x60 0x04
struct SubRow {
  uint8_t first;
  uint8_t last;
  const char* layout;  // for every sub-opcode of the range (the even ones when odd_layout is set)
  const char* odd_layout;  // nullptr: the same layout for odd sub-opcodes
};

struct OpcodeRow {
  bool known = false;
  bool listing_only = false;
  bool has_sub = false;
  const char* layout = "";              // no sub-opcode
  std::span<const SubRow> subs;         // with a sub-opcode
  const char* unknown_sub_layout = "";  // read for a sub-opcode that has no row
};

// The flag assignments and arithmetic without a sub-opcode: f = v, f += v, ...
// f ^= v (layout fv), and the same between two flags (ff).
inline constexpr uint8_t kFlagValueFirst = 0x3B;
inline constexpr uint8_t kFlagValueLast = 0x43;
inline constexpr uint8_t kFlagFlagFirst = 0x49;
inline constexpr uint8_t kFlagFlagLast = 0x51;

constexpr bool IsFlagArithmetic(uint8_t opcode) {
  return (opcode >= kFlagValueFirst && opcode <= kFlagValueLast) ||
         (opcode >= kFlagFlagFirst && opcode <= kFlagFlagLast);
}

inline constexpr const char* kV8 = "vvvvvvvv";
inline constexpr const char* kV15 = "vvvvvvvvvvvvvvv";

inline constexpr SubRow kSub0B[] = {
    {0x01, 0x01, "sv", nullptr},
    {0x03, 0x03, "sv", nullptr},
    {0x05, 0x05, "sv", nullptr},
    {0x02, 0x02, "svvvvvvvvvvvvvvv", nullptr},
    {0x04, 0x04, "svvvvvvvvvvvvvvv", nullptr},
    {0x06, 0x06, "svvvvvvvvvvvvvvv", nullptr},
    {0x10, 0x10, "sv", nullptr},
    {0x22, 0x22, "ksv[I]", nullptr},
    {0x24, 0x24, "kvv[I]", nullptr},
    {0x23, 0x23, "nv", nullptr},
    {0x25, 0x25, "nv", nullptr},
    {0x30, 0x30, "", nullptr},
    {0x50, 0x54, "", nullptr},
    {0x31, 0x33, "v", nullptr},
};
inline constexpr SubRow kSub0C[] = {
    {0x10, 0x10, "sv", nullptr},   {0x11, 0x12, "sZ", nullptr},    {0x17, 0x18, "sZ", nullptr},
    {0x1A, 0x1A, "sZ", nullptr},   {0x20, 0x20, "sZ", nullptr},    {0x24, 0x24, "sZ", nullptr},
    {0x30, 0x30, "sZ", nullptr},   {0x13, 0x13, "svvvv", nullptr}, {0x19, 0x19, "svvvv", nullptr},
    {0x16, 0x16, "svvv", nullptr}, {0x21, 0x21, "", nullptr},      {0x25, 0x25, "", nullptr},
};
inline constexpr SubRow kSub0E[] = {
    {0x01, 0x03, "s", nullptr},    {0x05, 0x07, "s", nullptr},     {0x10, 0x10, "v", nullptr},
    {0x11, 0x14, "", nullptr},     {0x20, 0x21, "", nullptr},      {0x36, 0x36, "", nullptr},
    {0x38, 0x38, "", nullptr},     {0x3A, 0x3A, "", nullptr},      {0x53, 0x57, "", nullptr},
    {0x78, 0x78, "", nullptr},     {0x30, 0x30, "s", nullptr},     {0x31, 0x31, "sv", nullptr},
    {0x32, 0x32, "s", nullptr},    {0x34, 0x34, "s", nullptr},     {0x33, 0x33, "sv", nullptr},
    {0x35, 0x35, "sv", nullptr},   {0x37, 0x37, "v", nullptr},     {0x39, 0x39, "v", nullptr},
    {0x44, 0x44, "v", nullptr},    {0x50, 0x50, "tvvvv", nullptr}, {0x51, 0x51, "vvvv", nullptr},
    {0x52, 0x52, "t", nullptr},    {0x60, 0x62, "", nullptr},      {0x70, 0x70, "tvvvv", nullptr},
    {0x71, 0x73, "vvvv", nullptr},
};
inline constexpr SubRow kSub10[] = {
    {0x01, 0x01, "f", nullptr}, {0x02, 0x02, "fv", nullptr}, {0x03, 0x03, "@", nullptr}};
inline constexpr SubRow kSub13[] = {
    {0x01, 0x01, "v", nullptr},   {0x10, 0x10, "v", nullptr},   {0x02, 0x02, "vv", nullptr},
    {0x03, 0x03, "vvv", nullptr}, {0x11, 0x11, "vvv", nullptr}, {0x04, 0x04, "vvvv", nullptr},
};
inline constexpr SubRow kSub16[] = {{0x01, 0x02, "v", nullptr}};
inline constexpr SubRow kSubV01[] = {{0x01, 0x01, "v", nullptr}};  // 0x17, 0x18, 0x2C
inline constexpr SubRow kSub19[] = {
    {0x01, 0x01, "v", nullptr}, {0x02, 0x02, "vf", nullptr}, {0x03, 0x03, "", nullptr},
    {0x04, 0x04, "v", nullptr}, {0x05, 0x05, "vf", nullptr}, {0x06, 0x06, "f", nullptr},
    {0x10, 0x13, "", nullptr},
};
inline constexpr SubRow kSub20[] = {{0x01, 0x06, "", nullptr}};
inline constexpr SubRow kSub58[] = {
    {0x01, 0x02, "fC", nullptr}, {0x03, 0x03, "fvC", nullptr}, {0x04, 0x05, "", nullptr}};
inline constexpr SubRow kSub59[] = {
    {0x01, 0x01, "@t", nullptr}, {0x02, 0x02, "f@", nullptr},  {0x03, 0x03, "f@@", nullptr},
    {0x04, 0x05, "@@", nullptr}, {0x06, 0x06, "vvv", nullptr}, {0x07, 0x07, "@", nullptr},
    {0x08, 0x08, "vv", nullptr},
};
inline constexpr SubRow kSub5B[] = {{0x01, 0x01, "fZ", nullptr}, {0x02, 0x02, "bZ", nullptr}};
inline constexpr SubRow kSub5C[] = {{0x01, 0x01, "ffv", nullptr}, {0x02, 0x02, "bbv", nullptr}};
inline constexpr SubRow kSub5F[] = {
    {0x01, 0x01, "fJ", nullptr}, {0x10, 0x10, "fvv", nullptr}, {0x20, 0x20, "kff[v]", nullptr}};
inline constexpr SubRow kSub60[] = {
    {0x01, 0x01, "", nullptr},   {0x05, 0x05, "", nullptr},   {0x20, 0x20, "", nullptr},
    {0x02, 0x03, "v", nullptr},  {0x04, 0x04, "P", nullptr},  {0x10, 0x10, "f", nullptr},
    {0x11, 0x11, "@", nullptr},  {0x14, 0x14, "f", nullptr},  {0x15, 0x15, "vf", nullptr},
    {0x30, 0x30, "v@", nullptr}, {0x35, 0x35, "v@", nullptr}, {0x31, 0x31, "vf", nullptr},
    {0x36, 0x37, "vf", nullptr},
};
inline constexpr SubRow kSub63[] = {
    {0x01, 0x01, "vvvvv", nullptr},
    {0x02, 0x02, "vvv", nullptr},
    {0x10, 0x10, "", nullptr},
    {0x20, 0x20, "v", nullptr},
};
inline constexpr SubRow kSub64[] = {
    {0x02, 0x02, kV8, nullptr},          {0x04, 0x04, kV8, nullptr},
    {0x10, 0x10, kV8, nullptr},          {0x06, 0x06, "vvvvvvvvvvv", nullptr},
    {0x07, 0x07, "vvvvv", nullptr},      {0x11, 0x12, "vvvvv", nullptr},
    {0x20, 0x20, "vvvvv", nullptr},      {0x15, 0x15, "vvvvvvvvv", nullptr},
    {0x30, 0x30, "vvvvvvvvvv", nullptr}, {0x32, 0x32, "vvvvvvvvvvvvvvvv", nullptr},
};
inline constexpr SubRow kSub67[] = {
    {0x01, 0x01, kV8, nullptr},
    {0x05, 0x05, kV8, nullptr},
    {0x02, 0x02, "vvvvvvvvv", nullptr},
    {0x08, 0x08, "vvvvvvvvv", nullptr},
    {0x03, 0x03, "vvvvvvvvvvvv", nullptr},
    {0x11, 0x11, "vv", nullptr},
    {0x15, 0x15, "vv", nullptr},
    {0x12, 0x12, "vvv", nullptr},
    {0x18, 0x18, "vvv", nullptr},
    {0x13, 0x13, "vvvvv", nullptr},
    {0x20, 0x20, kV15, nullptr},
    {0x21, 0x21, "vvvvvvvvvvvvvvvv", nullptr},
    {0x22, 0x22, "vvvvvvvvvvvvvvvvvv", nullptr},
};
inline constexpr SubRow kSub68[] = {{0x01, 0x01, "vvvv", nullptr}, {0x10, 0x10, "vvvvv", nullptr}};
inline constexpr SubRow kSub6A[] = {
    {0x01, 0x01, "vvv", nullptr},       {0x03, 0x04, "vvtv", nullptr},
    {0x05, 0x05, "", nullptr},          {0x10, 0x14, "nkvvv[tv]", nullptr},
    {0x20, 0x24, "nkvvv[tv]", nullptr}, {0x30, 0x34, "nkvvv[tv]", nullptr},
    {0x40, 0x44, "nkvvv[tv]", nullptr},
};
inline constexpr SubRow kSub6D[] = {
    {0x01, 0x02, "vvv", nullptr}, {0x03, 0x03, "", nullptr}, {0x20, 0x21, "", nullptr}};
inline constexpr SubRow kSub70[] = {
    {0x01, 0x02, "vvvv", nullptr}, {0x03, 0x03, "f", nullptr}, {0x04, 0x04, "v", nullptr},
    {0x05, 0x05, "f", nullptr},    {0x06, 0x06, "v", nullptr}, {0x10, 0x11, "v", nullptr},
};
inline constexpr SubRow kSub73[] = {
    {0x01, 0x01, "ff", nullptr}, {0x02, 0x02, "vv", nullptr}, {0x05, 0x05, "ff", nullptr},
    {0x06, 0x06, "vv", nullptr}, {0x10, 0x13, "f", "v"},      {0x16, 0x29, "f", "v"},
    {0x2C, 0x30, "f", "v"},
};
inline constexpr SubRow kSub74[] = {
    {0x01, 0x01, "f", nullptr}, {0x02, 0x02, "v", nullptr}, {0x03, 0x04, "vv", nullptr}};
inline constexpr SubRow kSub75[] = {
    {0x01, 0x04, "v", nullptr}, {0x11, 0x14, "v", nullptr}, {0x21, 0x24, "v", nullptr}};

constexpr std::array<OpcodeRow, 256> BuildCatalogue() {
  std::array<OpcodeRow, 256> t{};
  auto plain = [&t](int op, const char* layout) {
    t[op].known = true;
    t[op].layout = layout;
  };
  auto subbed = [&t](int op, std::span<const SubRow> subs, const char* unknown = "") {
    t[op].known = true;
    t[op].has_sub = true;
    t[op].subs = subs;
    t[op].unknown_sub_layout = unknown;
  };
  plain(0x00, "");
  plain(0x01, "");
  plain(0x02, "n");
  plain(0x03, "");
  plain(0x04, "n");
  plain(0x05, "v");
  plain(0x06, "v");
  subbed(0x0B, kSub0B);
  subbed(0x0C, kSub0C);
  subbed(0x0E, kSub0E);
  subbed(0x10, kSub10);
  t[0x10].listing_only = true;
  subbed(0x13, kSub13);
  plain(0x15, "E");
  subbed(0x16, kSub16, "v");
  subbed(0x17, kSubV01);
  subbed(0x18, kSubV01);
  subbed(0x19, kSub19);
  plain(0x1B, "a");
  plain(0x1C, "a");
  plain(0x1D, "kf[a]");
  plain(0x1E, "kf[a]");
  subbed(0x20, kSub20);
  subbed(0x2C, kSubV01);
  plain(0x37, "bv");
  plain(0x39, "bb");
  for (int op = kFlagValueFirst; op <= kFlagValueLast; ++op) plain(op, "fv");
  for (int op = kFlagFlagFirst; op <= kFlagFlagLast; ++op) plain(op, "ff");
  plain(0x56, "v");
  plain(0x57, "vvv");
  subbed(0x58, kSub58);
  // 0x59 reads its first value before the sub-opcode matters: every row starts
  // with one value, and an unknown sub-opcode reads that value alone.
  subbed(0x59, kSub59, "v");
  subbed(0x5B, kSub5B);
  subbed(0x5C, kSub5C, "vvv");
  subbed(0x5D, kSub5C, "vvv");
  subbed(0x5F, kSub5F);
  subbed(0x60, kSub60);
  subbed(0x63, kSub63);
  subbed(0x64, kSub64);
  subbed(0x67, kSub67);
  subbed(0x68, kSub68);
  plain(0x69, "vvvvvv");
  subbed(0x6A, kSub6A);
  subbed(0x6D, kSub6D);
  subbed(0x70, kSub70);
  subbed(0x73, kSub73);
  subbed(0x74, kSub74);
  subbed(0x75, kSub75);
  plain(0x76, "v");
  plain(0xFE, "t");
  plain(0xFF, "xt");
  return t;
}

inline constexpr std::array<OpcodeRow, 256> kCatalogue = BuildCatalogue();

// The row of `opcode` as `flavor` reads it; nullptr for an unknown opcode.
constexpr const OpcodeRow* RowFor(uint8_t opcode, Flavor flavor) {
  const OpcodeRow& row = kCatalogue[opcode];
  if (!row.known || (row.listing_only && flavor != Flavor::kListing)) return nullptr;
  return &row;
}

// The sub-opcode row of `sub` in `row`; nullptr when the sub-opcode has none.
constexpr const SubRow* SubRowFor(const OpcodeRow& row, uint8_t sub) {
  for (const SubRow& s : row.subs) {
    if (sub >= s.first && sub <= s.last) return &s;
  }
  return nullptr;
}

// The layout of `sub` in `row`; nullptr when the sub-opcode has no row.
constexpr const char* SubLayout(const OpcodeRow& row, uint8_t sub) {
  const SubRow* s = SubRowFor(row, sub);
  if (s == nullptr) return nullptr;
  return (s->odd_layout != nullptr && (sub & 1) != 0) ? s->odd_layout : s->layout;
}

// Expression elements: 0x28 opens a brace, 0x29 closes one, 0x26, 0x27 and
// 0x2A stand alone, the comparisons (IsComparison) take two values.
constexpr bool IsKnownElement(uint8_t e) {
  return e == 0x26 || e == 0x27 || e == 0x28 || e == 0x29 || e == 0x2A || IsComparison(e);
}

// Kinds of the two values of a comparison element.
struct ComparisonKinds {
  OperandKind first;
  OperandKind second;
};
constexpr ComparisonKinds ComparisonOperandKinds(uint8_t e) {
  if (e == 0x36 || e == 0x37) return {OperandKind::kBit, OperandKind::kValue};
  if (e == 0x38 || e == 0x39) return {OperandKind::kBit, OperandKind::kBit};
  if (e == 0x3A || e == 0x3B) return {OperandKind::kFlag, OperandKind::kValue};
  if ((e >= 0x3C && e <= 0x40) || (e >= 0x4A && e <= 0x4E)) {
    return {OperandKind::kValue, OperandKind::kValue};
  }
  if (e >= 0x41 && e <= 0x47) return {OperandKind::kFlag, OperandKind::kValue};
  return {OperandKind::kFlag, OperandKind::kFlag};  // 0x48, 0x49, 0x4F..0x55
}

// The operands after the kind byte of choice item 0x10, in the layout
// characters; empty for an unknown kind.
constexpr const char* NumberKindLayout(uint8_t kind) {
  switch (kind) {
    case 0x01:
      return "v";
    case 0x02:
      return "vv";
    case 0x03:
      return "@";
    default:
      return "";
  }
}

// The values after the item text of an item of 0x0B 0x22 / 0x0B 0x24; -1 for
// an unknown kind (no text, no values).
constexpr int ItemKindValues(uint8_t kind) {
  switch (kind) {
    case 0x01:
      return 0;
    case 0x02:
      return 1;
    case 0x03:
      return 6;
    case 0x04:
      return 7;
    default:
      return -1;
  }
}

// The operands after the kind byte of 0x5F 0x01; empty for an unknown kind.
constexpr const char* AddendLayout(uint8_t kind) {
  switch (kind) {
    case 0x01:
      return "f";
    case 0x02:
      return "ff";
    case 0x11:
      return "b";
    case 0x12:
      return "bb";
    default:
      return "";
  }
}

}  // namespace zodader::catalogue
