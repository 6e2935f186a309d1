#include "samples/sample_scenarios.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "common/files.h"
#include "image/image_names.h"
#include "samples/archive_packer.h"
#include "samples/rng.h"
#include "samples/sample_vocabulary.h"
#include "samples/scenario_assembler.h"
#include "scenario/scenario_names.h"

namespace zodader::samples {
namespace {

namespace voc = vocabulary;

// ---------------------------------------------------------------------------
// The instruction set as the sample writes it: one row per opcode and
// sub-opcode range, with the operands in a small layout language:
//   n v f b @ x a t   the operand kinds (t a plain text)
//   s   a string operand: a text or a constant-string reference
//   S   a picture named by a plain string operand
//   R   a picture named by a string operand, or a constant-string reference
//   M   a music name (string operand)
//   P   a picture name as a plain text
//   m   a message text
//   G   a scenario number
//   E   a condition expression and its address
//   C   a choice list
//   Z   values ended by 0x00
//   J   the addend kind of 0x5F 0x01 and its operands
//   I   one item of 0x0B 0x22 / 0x0B 0x24
//   T   the title pairs of 0x60 0x04
//   k   a count byte; [ ... ] repeats its group that many times
constexpr int kNoSub = -1;
struct Row {
  uint8_t opcode;
  int first;  // kNoSub: no sub-opcode
  int last;
  const char* layout;
  const char* odd_layout = nullptr;  // odd sub-opcodes, where they differ
};

constexpr const char* kV4 = "vvvv";
constexpr const char* kV5 = "vvvvv";
constexpr const char* kV8 = "vvvvvvvv";
constexpr const char* kV9 = "vvvvvvvvv";

constexpr Row kRows[] = {
    {0x00, kNoSub, kNoSub, ""},
    {0x01, kNoSub, kNoSub, ""},
    {0x02, kNoSub, kNoSub, "n"},
    {0x03, kNoSub, kNoSub, ""},
    {0x04, kNoSub, kNoSub, "n"},
    {0x05, kNoSub, kNoSub, "v"},
    {0x06, kNoSub, kNoSub, "v"},
    // Pictures.
    {0x0B, 0x01, 0x01, "Sv"},
    {0x0B, 0x03, 0x03, "Sv"},
    {0x0B, 0x05, 0x05, "Sv"},
    {0x0B, 0x02, 0x02, "svvvvvvvvvvvvvvv"},
    {0x0B, 0x04, 0x04, "svvvvvvvvvvvvvvv"},
    {0x0B, 0x06, 0x06, "svvvvvvvvvvvvvvv"},
    {0x0B, 0x10, 0x10, "Rv"},
    {0x0B, 0x22, 0x22, "kRv[I]"},
    {0x0B, 0x24, 0x24, "kvv[I]"},
    {0x0B, 0x23, 0x23, "nv"},
    {0x0B, 0x25, 0x25, "nv"},
    {0x0B, 0x30, 0x30, ""},
    {0x0B, 0x50, 0x54, ""},
    {0x0B, 0x31, 0x33, "v"},
    {0x0C, 0x10, 0x10, "sv"},
    {0x0C, 0x11, 0x12, "sZ"},
    {0x0C, 0x17, 0x18, "sZ"},
    {0x0C, 0x1A, 0x1A, "sZ"},
    {0x0C, 0x20, 0x20, "sZ"},
    {0x0C, 0x24, 0x24, "sZ"},
    {0x0C, 0x30, 0x30, "sZ"},
    {0x0C, 0x13, 0x13, "svvvv"},
    {0x0C, 0x19, 0x19, "svvvv"},
    {0x0C, 0x16, 0x16, "svvv"},
    {0x0C, 0x21, 0x21, ""},
    {0x0C, 0x25, 0x25, ""},
    // Sound and movies.
    {0x0E, 0x01, 0x03, "M"},
    {0x0E, 0x05, 0x07, "M"},
    {0x0E, 0x10, 0x10, "v"},
    {0x0E, 0x11, 0x14, ""},
    {0x0E, 0x20, 0x21, ""},
    {0x0E, 0x36, 0x36, ""},
    {0x0E, 0x38, 0x38, ""},
    {0x0E, 0x3A, 0x3A, ""},
    {0x0E, 0x53, 0x57, ""},
    {0x0E, 0x78, 0x78, ""},
    {0x0E, 0x30, 0x30, "s"},
    {0x0E, 0x31, 0x31, "sv"},
    {0x0E, 0x32, 0x32, "s"},
    {0x0E, 0x34, 0x34, "s"},
    {0x0E, 0x33, 0x33, "sv"},
    {0x0E, 0x35, 0x35, "sv"},
    {0x0E, 0x37, 0x37, "v"},
    {0x0E, 0x39, 0x39, "v"},
    {0x0E, 0x44, 0x44, "v"},
    {0x0E, 0x50, 0x50, "tvvvv"},
    {0x0E, 0x51, 0x51, kV4},
    {0x0E, 0x52, 0x52, "t"},
    {0x0E, 0x60, 0x62, ""},
    {0x0E, 0x70, 0x70, "tvvvv"},
    {0x0E, 0x71, 0x73, kV4},
    {0x13, 0x01, 0x01, "v"},
    {0x13, 0x10, 0x10, "v"},
    {0x13, 0x02, 0x02, "vv"},
    {0x13, 0x03, 0x03, "vvv"},
    {0x13, 0x11, 0x11, "vvv"},
    {0x13, 0x04, 0x04, kV4},
    // Program flow.
    {0x15, kNoSub, kNoSub, "E"},
    {0x16, 0x01, 0x02, "G"},
    {0x17, 0x01, 0x01, "v"},
    {0x18, 0x01, 0x01, "v"},
    {0x19, 0x01, 0x01, "v"},
    {0x19, 0x02, 0x02, "vf"},
    {0x19, 0x03, 0x03, ""},
    {0x19, 0x04, 0x04, "v"},
    {0x19, 0x05, 0x05, "vf"},
    {0x19, 0x06, 0x06, "f"},
    {0x19, 0x10, 0x13, ""},
    {0x1B, kNoSub, kNoSub, "a"},
    {0x1C, kNoSub, kNoSub, "a"},
    {0x1D, kNoSub, kNoSub, "kf[a]"},
    {0x1E, kNoSub, kNoSub, "kf[a]"},
    {0x20, 0x01, 0x06, ""},
    {0x2C, 0x01, 0x01, "v"},
    // Flags.
    {0x37, kNoSub, kNoSub, "bv"},
    {0x39, kNoSub, kNoSub, "bb"},
    {0x3B, kNoSub, kNoSub, "fv"},
    {0x3C, kNoSub, kNoSub, "fv"},
    {0x3D, kNoSub, kNoSub, "fv"},
    {0x3E, kNoSub, kNoSub, "fv"},
    {0x3F, kNoSub, kNoSub, "fv"},
    {0x40, kNoSub, kNoSub, "fv"},
    {0x41, kNoSub, kNoSub, "fv"},
    {0x42, kNoSub, kNoSub, "fv"},
    {0x43, kNoSub, kNoSub, "fv"},
    {0x49, kNoSub, kNoSub, "ff"},
    {0x4A, kNoSub, kNoSub, "ff"},
    {0x4B, kNoSub, kNoSub, "ff"},
    {0x4C, kNoSub, kNoSub, "ff"},
    {0x4D, kNoSub, kNoSub, "ff"},
    {0x4E, kNoSub, kNoSub, "ff"},
    {0x4F, kNoSub, kNoSub, "ff"},
    {0x50, kNoSub, kNoSub, "ff"},
    {0x51, kNoSub, kNoSub, "ff"},
    {0x56, kNoSub, kNoSub, "v"},
    {0x57, kNoSub, kNoSub, "vvv"},
    // Choices and constant strings.
    {0x58, 0x01, 0x02, "fC"},
    {0x58, 0x03, 0x03, "fvC"},
    {0x58, 0x04, 0x05, ""},
    {0x59, 0x01, 0x01, "@P"},
    {0x59, 0x02, 0x02, "f@"},
    {0x59, 0x03, 0x03, "f@@"},
    {0x59, 0x04, 0x05, "@@"},
    {0x59, 0x06, 0x06, "vvv"},
    {0x59, 0x07, 0x07, "@"},
    {0x59, 0x08, 0x08, "vv"},
    {0x5B, 0x01, 0x01, "fZ"},
    {0x5B, 0x02, 0x02, "bZ"},
    {0x5C, 0x01, 0x01, "ffv"},
    {0x5C, 0x02, 0x02, "bbv"},
    {0x5D, 0x01, 0x01, "ffv"},
    {0x5D, 0x02, 0x02, "bbv"},
    {0x5F, 0x01, 0x01, "fJ"},
    {0x5F, 0x10, 0x10, "fvv"},
    {0x5F, 0x20, 0x20, "kff[v]"},
    // The host system.
    {0x60, 0x01, 0x01, ""},
    {0x60, 0x05, 0x05, ""},
    {0x60, 0x20, 0x20, ""},
    {0x60, 0x02, 0x03, "v"},
    {0x60, 0x04, 0x04, "T"},
    {0x60, 0x10, 0x10, "f"},
    {0x60, 0x11, 0x11, "@"},
    {0x60, 0x14, 0x14, "f"},
    {0x60, 0x15, 0x15, "vf"},
    {0x60, 0x30, 0x30, "v@"},
    {0x60, 0x35, 0x35, "v@"},
    {0x60, 0x31, 0x31, "vf"},
    {0x60, 0x36, 0x37, "vf"},
    {0x63, 0x01, 0x01, kV5},
    {0x63, 0x02, 0x02, "vvv"},
    {0x63, 0x10, 0x10, ""},
    {0x63, 0x20, 0x20, "v"},
    {0x64, 0x02, 0x02, kV8},
    {0x64, 0x04, 0x04, kV8},
    {0x64, 0x10, 0x10, kV8},
    {0x64, 0x06, 0x06, "vvvvvvvvvvv"},
    {0x64, 0x07, 0x07, kV5},
    {0x64, 0x11, 0x12, kV5},
    {0x64, 0x20, 0x20, kV5},
    {0x64, 0x15, 0x15, kV9},
    {0x64, 0x30, 0x30, "vvvvvvvvvv"},
    {0x64, 0x32, 0x32, "vvvvvvvvvvvvvvvv"},
    {0x67, 0x01, 0x01, kV8},
    {0x67, 0x05, 0x05, kV8},
    {0x67, 0x02, 0x02, kV9},
    {0x67, 0x08, 0x08, kV9},
    {0x67, 0x03, 0x03, "vvvvvvvvvvvv"},
    {0x67, 0x11, 0x11, "vv"},
    {0x67, 0x15, 0x15, "vv"},
    {0x67, 0x12, 0x12, "vvv"},
    {0x67, 0x18, 0x18, "vvv"},
    {0x67, 0x13, 0x13, kV5},
    {0x67, 0x20, 0x20, "vvvvvvvvvvvvvvv"},
    {0x67, 0x21, 0x21, "vvvvvvvvvvvvvvvv"},
    {0x67, 0x22, 0x22, "vvvvvvvvvvvvvvvvvv"},
    {0x68, 0x01, 0x01, kV4},
    {0x68, 0x10, 0x10, kV5},
    {0x69, kNoSub, kNoSub, "vvvvvv"},
    {0x6A, 0x01, 0x01, "vvv"},
    {0x6A, 0x03, 0x04, "vvtv"},
    {0x6A, 0x05, 0x05, ""},
    {0x6A, 0x10, 0x14, "nkvvv[tv]"},
    {0x6A, 0x20, 0x24, "nkvvv[tv]"},
    {0x6A, 0x30, 0x34, "nkvvv[tv]"},
    {0x6A, 0x40, 0x44, "nkvvv[tv]"},
    {0x6D, 0x01, 0x02, "vvv"},
    {0x6D, 0x03, 0x03, ""},
    {0x6D, 0x20, 0x21, ""},
    // Engine settings.
    {0x70, 0x01, 0x02, kV4},
    {0x70, 0x03, 0x03, "f"},
    {0x70, 0x04, 0x04, "v"},
    {0x70, 0x05, 0x05, "f"},
    {0x70, 0x06, 0x06, "v"},
    {0x70, 0x10, 0x11, "v"},
    {0x73, 0x01, 0x01, "ff"},
    {0x73, 0x02, 0x02, "vv"},
    {0x73, 0x05, 0x05, "ff"},
    {0x73, 0x06, 0x06, "vv"},
    {0x73, 0x10, 0x13, "f", "v"},
    {0x73, 0x16, 0x29, "f", "v"},
    {0x73, 0x2C, 0x30, "f", "v"},
    {0x74, 0x01, 0x01, "f"},
    {0x74, 0x02, 0x02, "v"},
    {0x74, 0x03, 0x04, "vv"},
    {0x75, 0x01, 0x04, "v"},
    {0x75, 0x11, 0x14, "v"},
    {0x75, 0x21, 0x24, "v"},
    {0x76, kNoSub, kNoSub, "v"},
    // Texts.
    {0xFE, kNoSub, kNoSub, "m"},
    {0xFF, kNoSub, kNoSub, "xm"},
};

// Sub-opcodes that no row names, with what is read after them all the same.
struct UnknownSubs {
  uint8_t opcode;
  const char* layout;
  std::array<int, 5> subs;  // -1 ends the list
};
constexpr UnknownSubs kUnknownSubs[] = {
    {0x0B, "", {0x00, 0x07, 0x40, -1, -1}},     {0x0C, "", {0x14, 0x22, -1, -1, -1}},
    {0x0E, "", {0x04, 0x77, 0x79, -1, -1}},     {0x13, "", {0x05, -1, -1, -1, -1}},
    {0x16, "G", {0x00, 0x05, -1, -1, -1}},      {0x17, "", {0x02, -1, -1, -1, -1}},
    {0x18, "", {0x02, -1, -1, -1, -1}},         {0x19, "", {0x07, 0x14, -1, -1, -1}},
    {0x20, "", {0x07, -1, -1, -1, -1}},         {0x2C, "", {0x02, -1, -1, -1, -1}},
    {0x58, "", {0x00, 0x06, -1, -1, -1}},       {0x59, "v", {0x00, 0x09, -1, -1, -1}},
    {0x5B, "", {0x03, -1, -1, -1, -1}},         {0x5C, "vvv", {0x77, -1, -1, -1, -1}},
    {0x5D, "vvv", {0x03, -1, -1, -1, -1}},      {0x5F, "", {0x02, 0x11, -1, -1, -1}},
    {0x60, "", {0x06, 0x12, -1, -1, -1}},       {0x63, "", {0x03, -1, -1, -1, -1}},
    {0x64, "", {0x01, -1, -1, -1, -1}},         {0x67, "", {0x04, -1, -1, -1, -1}},
    {0x68, "", {0x02, -1, -1, -1, -1}},         {0x6A, "", {0x02, 0x15, -1, -1, -1}},
    {0x6D, "", {0x04, -1, -1, -1, -1}},         {0x70, "", {0x07, -1, -1, -1, -1}},
    {0x73, "", {0x14, 0x15, 0x2A, 0x2B, 0x31}}, {0x74, "", {0x05, -1, -1, -1, -1}},
    {0x75, "", {0x05, 0x10, -1, -1, -1}},
};

// The opcode that only the listing decodes; the passes read each byte alone.
constexpr uint8_t kListingOnlyOpcode = 0x10;
// Forced choice items: kChoiceNumber + kind for a number item, kChoiceNoText for
// a list without texts; other values are an item byte that is passed over.
constexpr int kChoiceNumber = 0x100;
constexpr int kChoiceNoText = 0x200;

// One instruction to write: a row instance, an unknown opcode or sub-opcode,
// or one of the forms that need care.
struct Instance {
  enum Kind {
    kRow,                  // opcode (+ sub) and layout
    kUnknownOpcode,        // one byte
    kListingOnly,          // 0x10 with sub-opcode `sub`, laid out so the passes stay in step
    kAbandonedExpression,  // 0x15 whose expression meets the unknown element `sub`
  } type;
  uint8_t opcode = 0;
  int sub = kNoSub;
  const char* layout = "";
  int count = -1;  // a forced count byte (k), or the number of title pairs
  int kind = -1;   // a forced inner kind: item, addend, element, choice item
};

bool HasRow(uint8_t opcode) {
  for (const Row& r : kRows) {
    if (r.opcode == opcode) return true;
  }
  return false;
}

// Every instance the files must hold at least once.
std::vector<Instance> CoverageInstances() {
  std::vector<Instance> out;
  for (const Row& r : kRows) {
    if (r.first == kNoSub) {
      out.push_back({Instance::kRow, r.opcode, kNoSub, r.layout});
      continue;
    }
    for (int sub = r.first; sub <= r.last; ++sub) {
      const char* layout = (r.odd_layout != nullptr && (sub & 1) != 0) ? r.odd_layout : r.layout;
      out.push_back({Instance::kRow, r.opcode, sub, layout});
    }
  }
  for (const UnknownSubs& u : kUnknownSubs) {
    for (int sub : u.subs) {
      if (sub >= 0) out.push_back({Instance::kRow, u.opcode, sub, u.layout});
    }
  }
  for (int op = 0; op < 256; ++op) {
    const auto b = static_cast<uint8_t>(op);
    if (!HasRow(b) && b != kListingOnlyOpcode) out.push_back({Instance::kUnknownOpcode, b});
  }
  for (int sub : {0x01, 0x02, 0x03, 0x07}) {
    out.push_back({Instance::kListingOnly, kListingOnlyOpcode, sub});
  }
  // The inner kinds and counts, each forced once.
  for (int kind : {0x01, 0x02, 0x03, 0x04, 0x00, 0x07}) {
    out.push_back({Instance::kRow, 0x0B, 0x22, "kRv[I]", 2, kind});
    out.push_back({Instance::kRow, 0x0B, 0x24, "kvv[I]", 2, kind});
  }
  out.push_back({Instance::kRow, 0x0B, 0x22, "kRv[I]", 0});
  out.push_back({Instance::kRow, 0x0B, 0x24, "kvv[I]", 0});
  for (int kind : {0x01, 0x02, 0x11, 0x12, 0x00, 0x05}) {
    out.push_back({Instance::kRow, 0x5F, 0x01, "fJ", -1, kind});
  }
  for (int count : {0, 1, 3}) {
    out.push_back({Instance::kRow, 0x1D, kNoSub, "kf[a]", count});
    out.push_back({Instance::kRow, 0x1E, kNoSub, "kf[a]", count});
    out.push_back({Instance::kRow, 0x5F, 0x20, "kff[v]", count});
    out.push_back({Instance::kRow, 0x6A, 0x10, "nkvvv[tv]", count});
  }
  // Every element of an expression: the comparisons, the operators, skip, a brace.
  for (int e = 0x36; e <= 0x55; ++e) out.push_back({Instance::kRow, 0x15, kNoSub, "E", -1, e});
  for (int e : {0x26, 0x27, 0x2A, 0x28}) out.push_back({Instance::kRow, 0x15, kNoSub, "E", -1, e});
  // Every kind of choice item: numbers of each kind, the skipped bytes, no text.
  for (int k : {kChoiceNumber + 1, kChoiceNumber + 2, kChoiceNumber + 3, kChoiceNumber + 4, 0x00,
                0x22, 0x28, 0x05, kChoiceNoText}) {
    out.push_back({Instance::kRow, 0x58, 0x01, "fC", -1, k});
  }
  // Expressions meeting an unknown element (the listing stops at each with a message).
  out.push_back({Instance::kAbandonedExpression, 0x15, 0x77});
  out.push_back({Instance::kAbandonedExpression, 0x15, 0x2B});
  for (int pairs : {1, 2, 3}) out.push_back({Instance::kRow, 0x60, 0x04, "T", pairs});
  return out;
}

// Weighted choice of the everyday instructions between the coverage ones.
enum class Filler { kMessage, kFlags, kCondition, kFlow, kPicture, kChoice, kTiming, kAnyRow };

// ---------------------------------------------------------------------------
// Texts.

template <size_t N>
std::string_view Pick(Rng& rng, const std::array<std::string_view, N>& words) {
  return words[rng.Below(static_cast<uint32_t>(N))];
}

std::string Word(Rng& rng) {
  switch (rng.Below(10)) {
    case 0:
    case 1:
    case 2:
    case 3:
      return std::string(Pick(rng, voc::kHiragana));
    case 4:
    case 5:
      return std::string(Pick(rng, voc::kKatakana));
    case 6:
    case 7:
      return std::string(Pick(rng, voc::kKanji));
    case 8:
      return std::string(Pick(rng, voc::kWide));
    default:
      return rng.Chance(50) ? std::string(Pick(rng, voc::kPlaceholders))
                            : std::string(Pick(rng, voc::kAscii));
  }
}

std::string Sentence(Rng& rng) {
  std::string s;
  const uint32_t clauses = 1 + rng.Below(3);
  for (uint32_t c = 0; c < clauses; ++c) {
    const uint32_t words = 1 + rng.Below(4);
    for (uint32_t w = 0; w < words; ++w) s += Word(rng);
    if (c + 1 < clauses) s += rng.Chance(80) ? voc::kComma : voc::kSpace;
  }
  static constexpr std::array<std::string_view, 5> kEnds = {voc::kPeriod, voc::kBang, voc::kQuery,
                                                            voc::kEllipsis, voc::kDash};
  s += Pick(rng, kEnds);
  return s;
}

std::string MakeMessageOnce(Rng& rng) {
  std::string m;
  switch (rng.Below(8)) {
    case 0:
    case 1:
    case 2: {  // a speaker and a line
      m += voc::kNameOpen;
      m += rng.Chance(60) ? Pick(rng, voc::kPlaceholders) : Pick(rng, voc::kKatakana);
      m += voc::kNameClose;
      m += voc::kQuoteOpen;
      m += Sentence(rng);
      m += voc::kQuoteClose;
      break;
    }
    case 3:  // a title in the narration
      m += voc::kTitleOpen;
      m += Pick(rng, voc::kKanji);
      m += voc::kTitleClose;
      m += Sentence(rng);
      break;
    case 4:  // ASCII first shifts the byte pairs of everything after it
      m += Pick(rng, voc::kAscii);
      m += Sentence(rng);
      break;
    default:
      m += Sentence(rng);
      if (rng.Chance(30)) m += Sentence(rng);
      break;
  }
  return m;
}

// A message text of at most 200 bytes.
std::string MakeMessage(Rng& rng) {
  std::string m = MakeMessageOnce(rng);
  while (m.size() > 200) m = Sentence(rng);
  return m;
}

// A short plain operand text that does not begin with '@'.
std::string OperandText(Rng& rng) {
  static constexpr std::array<std::string_view, 8> kStems = {"SE",  "WIN", "MOV", "KOE",
                                                             "CUR", "EFF", "SYS", "TTL"};
  std::string s(Pick(rng, kStems));
  s += '_';
  s += std::to_string(rng.Below(100));
  if (rng.Chance(20)) s += std::string(Pick(rng, voc::kKanji));
  return s;
}

std::string PlainText(Rng& rng) {
  if (rng.Chance(5)) {  // a leading '@' is a plain character here
    std::string s(1, '@');
    s += OperandText(rng);
    return s;
  }
  if (rng.Chance(50)) return OperandText(rng);
  std::string s;
  const uint32_t words = 1 + rng.Below(3);
  for (uint32_t i = 0; i < words; ++i) s += Word(rng);
  return s;
}

std::string PictureName(Rng& rng) {
  if (rng.Chance(4)) return "?";
  std::string name(StripImageMarker(ImageNameTable[rng.Below(kImageNameCount)]));
  if (rng.Chance(20)) {
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

// Text and number appended in place (an operator+ chain trips a false
// -Wrestrict of g++ 12).
std::string Join(std::string_view text, uint32_t number, std::string_view tail = {}) {
  std::string s(text);
  s += std::to_string(number);
  s += tail;
  return s;
}

std::string MusicName(Rng& rng) {
  switch (rng.Below(6)) {
    case 0:
      return Join("M", rng.Below(40));
    case 1:
      return Join("", rng.Below(400));  // 300 spells 44 in one byte
    case 2:
      return Join("BGM", rng.Below(10), "x");  // no digits at the end
    default:
      return Join("BGM", 10 + rng.Below(30));
  }
}

uint32_t ScenarioNumber(Rng& rng) {
  const uint32_t r = rng.Below(100);
  if (r < 90) {
    const std::string_view name = ScenarioNameTable[rng.Below(ScenarioNameTable.size())];
    uint32_t n = 0;
    for (char c : name.substr(4)) n = n * 10 + static_cast<uint32_t>(c - '0');
    return n;  // 501 and above are in the table and still refused
  }
  static constexpr std::array<uint32_t, 5> kOthers = {7, 999, 0, 164, 0xFFFFFFFF};
  return kOthers[rng.Below(kOthers.size())];
}

// Writes one scenario file instruction by instruction and records where every
// instruction starts for the two ways of walking it.
class FileWriter {
 public:
  FileWriter(Rng& rng, std::vector<std::string>& common, uint32_t entry_count)
      : rng_(rng), common_(common), a_(entry_count) {
    // Entries whose bytes the listing, which starts at 0x63, walks as one-byte
    // instructions: 0x00 or an unknown opcode.
    for (uint32_t i = 0; i < entry_count; ++i) {
      uint32_t v = 0;
      for (int b = 0; b < 4; ++b) {
        const uint32_t byte = rng_.Chance(50) ? 0u : 0x80u + rng_.Below(0x7E);
        v |= byte << (8 * b);
      }
      a_.SetEntry(i, v);
    }
    for (size_t at = kScenarioHeaderSize; at < a_.code_start(); ++at) {
      listing_.push_back(static_cast<uint32_t>(at));
    }
  }

  void Emit(const Instance& in) {
    switch (in.type) {
      case Instance::kUnknownOpcode:
        Begin();
        a_.Op(in.opcode);
        break;
      case Instance::kListingOnly:
        ListingOnly(static_cast<uint8_t>(in.sub));
        break;
      case Instance::kAbandonedExpression:
        Begin();
        a_.Op(0x15).N(0x28);
        Comparison(static_cast<uint8_t>(0x36 + rng_.Below(0x20)));
        a_.N(0x26).N(static_cast<uint8_t>(in.sub));  // the walk goes on behind this byte
        break;
      case Instance::kRow:
        Begin();
        if (in.sub == kNoSub) {
          a_.Op(in.opcode);
        } else {
          a_.Op(in.opcode, static_cast<uint8_t>(in.sub));
        }
        Layout(in.layout, in, 0);
        if ((in.opcode == 0xFE || in.opcode == 0xFF) && rng_.Chance(55)) {
          Begin();
          a_.Op(0x01);
        }
        break;
    }
  }

  // One of the everyday instructions.
  void Filler(const std::vector<Instance>& rows) {
    const uint32_t r = rng_.Below(100);
    if (r < 40) {
      const bool plain = rng_.Chance(80);
      Emit({Instance::kRow, plain ? uint8_t{0xFE} : uint8_t{0xFF}, kNoSub, plain ? "m" : "xm"});
    } else if (r < 55) {
      static constexpr std::array<uint8_t, 9> kOps = {0x3B, 0x3C, 0x37, 0x39, 0x49,
                                                      0x4A, 0x56, 0x57, 0x41};
      const uint8_t op = kOps[rng_.Below(kOps.size())];
      const char* layout = op == 0x37                   ? "bv"
                           : op == 0x39                 ? "bb"
                           : (op == 0x49 || op == 0x4A) ? "ff"
                           : op == 0x56                 ? "v"
                           : op == 0x57                 ? "vvv"
                                                        : "fv";
      Emit({Instance::kRow, op, kNoSub, layout});
    } else if (r < 62) {
      Emit({Instance::kRow, 0x15, kNoSub, "E"});
    } else if (r < 67) {
      Flow();
    } else if (r < 75) {
      static constexpr std::array<std::pair<int, const char*>, 5> kPictures = {
          {{0x01, "Sv"}, {0x03, "Sv"}, {0x05, "Sv"}, {0x10, "Rv"}, {0x22, "kRv[I]"}}};
      const auto& [sub, layout] = kPictures[rng_.Below(kPictures.size())];
      Emit({Instance::kRow, 0x0B, sub, layout});
    } else if (r < 78) {
      const bool one_value = rng_.Chance(70);
      Emit({Instance::kRow, 0x58, one_value ? 0x01 : 0x03, one_value ? "fC" : "fvC"});
    } else if (r < 83) {
      static constexpr std::array<std::pair<uint8_t, int>, 5> kTiming = {
          {{0x19, 0x01}, {0x19, 0x02}, {0x18, 0x01}, {0x0E, 0x01}, {0x19, 0x03}}};
      const auto& [op, sub] = kTiming[rng_.Below(kTiming.size())];
      const char* layout = op == 0x0E ? "M" : sub == 0x02 ? "vf" : sub == 0x03 ? "" : "v";
      Emit({Instance::kRow, op, sub, layout});
    } else {
      Emit(rows[rng_.Below(static_cast<uint32_t>(rows.size()))]);
    }
  }

  // Many short instructions with jumps spread through them: `big` instructions
  // 0x56 with a value of 4,096 to 262,143 (four bytes of converted code each)
  // among flag settings, messages, jumps and conditions, then `tail` more.
  void DenseSection(size_t big, size_t tail) {
    size_t written = 0;
    for (size_t after = 0; after < tail;) {
      const uint32_t r = rng_.Below(100);
      if (written >= big) ++after;
      if (r < 60) {
        Begin();
        a_.Op(0x56).V(0x1000 + rng_.Below(0x3F000));
        ++written;
      } else if (r < 82) {
        Begin();
        a_.Op(0x3B).F(rng_.Below(2000));
        Value(AnyValue());
      } else if (r < 87) {
        Begin();
        a_.Op(0xFE).T(Sentence(rng_));
        if (rng_.Chance(40)) {
          Begin();
          a_.Op(0x01);
        }
      } else if (r < 96) {
        Begin();
        a_.Op(0x1C);
        Address();
      } else {
        Emit({Instance::kRow, 0x15, kNoSub, "E"});
      }
    }
  }

  SampleScenarioFile Finish(std::string name) {
    bind_all_ = true;
    Emit({Instance::kRow, 0xFE, kNoSub, "m"});
    SampleScenarioFile file;
    file.name = std::move(name);
    file.bytes = a_.Finish();
    file.conversion_starts = std::move(conversion_);
    file.listing_starts = std::move(listing_);
    return file;
  }

  size_t size() const { return a_.size(); }

 private:
  uint32_t FileOffset() const { return static_cast<uint32_t>(a_.code_start() + a_.Here()); }

  // The start of an instruction that both walks see.
  void Begin() {
    if (bind_next_) {
      a_.Bind(*bind_next_);
      bind_next_.reset();
    }
    while (!pending_.empty() && (bind_all_ || rng_.Chance(30))) {
      const size_t i = rng_.Below(static_cast<uint32_t>(pending_.size()));
      a_.Bind(pending_[i]);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      if (!bind_all_ && rng_.Chance(50)) break;
    }
    const uint32_t at = FileOffset();
    conversion_.push_back(at);
    listing_.push_back(at);
    targets_.push_back(a_.Here());
  }

  // A code address: an earlier instruction start or a later one.
  void Address() {
    if (!targets_.empty() && rng_.Chance(45)) {
      a_.A(targets_[rng_.Below(static_cast<uint32_t>(targets_.size()))]);
      return;
    }
    const Label l = a_.NewLabel();
    a_.A(l);
    pending_.push_back(l);
  }

  void Flow() {
    const uint32_t r = rng_.Below(100);
    if (r < 55) {
      Begin();
      a_.Op(0x1C);
      if (rng_.Chance(15) && !bind_next_) {  // to the next instruction: dropped
        const Label l = a_.NewLabel();
        a_.A(l);
        bind_next_ = l;
      } else {
        Address();
      }
    } else if (r < 80) {
      Emit({Instance::kRow, 0x1B, kNoSub, "a"});
    } else if (r < 92) {
      Emit({Instance::kRow, 0x16, rng_.Chance(60) ? 0x01 : 0x02, "G"});
    } else {
      Emit({Instance::kRow, rng_.Chance(50) ? uint8_t{0x1D} : uint8_t{0x1E}, kNoSub, "kf[a]"});
    }
  }

  // A value in a random valid encoding: mostly the shortest, sometimes longer,
  // with the side flag, in the one-byte form with L = 0, or with L = 6 or 7.
  void Value(uint32_t v, bool in_list = false) {
    const int shortest = ShortestValueLength(v);
    const uint32_t r = rng_.Below(100);
    if (r < 78) {
      a_.V(v);
    } else if (r < 88) {
      a_.V(v, shortest + static_cast<int>(rng_.Below(static_cast<uint32_t>(6 - shortest))));
    } else if (r < 93 && v < 16 && !in_list) {
      a_.V(v, 0);
    } else if (r < 98) {
      a_.V(v, shortest, true);
    } else {
      a_.V(v, 6 + static_cast<int>(rng_.Below(2)));  // the bytes past bit 31 are zero
    }
  }

  uint32_t AnyValue() {
    const uint32_t r = rng_.Below(100);
    if (r < 40) return rng_.Below(16);
    if (r < 70) return rng_.Below(0x1000);
    if (r < 90) return rng_.Below(0x100000);
    return static_cast<uint32_t>(rng_.Next());
  }
  uint32_t FlagIndex() { return rng_.Chance(95) ? rng_.Below(2000) : rng_.Below(0x40000); }
  uint32_t BitIndex() { return rng_.Below(4000); }
  uint32_t ConstIndex() { return rng_.Below(0x100); }

  void ConstRef() {
    a_.N(0x40);
    Value(ConstIndex());
  }

  std::string Message() {
    const uint32_t r = rng_.Below(100);
    if (r < 20 && !history_.empty())
      return history_[rng_.Below(static_cast<uint32_t>(history_.size()))];
    if (r < 30 && !common_.empty())
      return common_[rng_.Below(static_cast<uint32_t>(common_.size()))];
    std::string m = MakeMessage(rng_);
    history_.push_back(m);
    if (rng_.Chance(3)) common_.push_back(m);
    return m;
  }

  void Comparison(uint8_t element) {
    a_.N(element);
    auto operand = [this](char k) {
      Value(k == 'b' ? BitIndex() : k == 'f' ? FlagIndex() : AnyValue());
    };
    char first = 'f';
    char second = 'f';
    if (element == 0x36 || element == 0x37) {
      first = 'b', second = 'v';
    } else if (element == 0x38 || element == 0x39) {
      first = 'b', second = 'b';
    } else if ((element >= 0x3C && element <= 0x40) || (element >= 0x4A && element <= 0x4E)) {
      first = 'v', second = 'v';
    } else if (element <= 0x47) {
      second = 'v';  // 0x3A, 0x3B, 0x41 to 0x47
    }
    operand(first);
    operand(second);
  }

  // A braced expression; `forced` puts one element into it.
  void Expression(int depth, int forced) {
    a_.N(0x28);
    uint32_t terms = 1 + rng_.Below(depth == 0 ? 3 : 2);
    if (forced == 0x26 || forced == 0x27) terms = std::max<uint32_t>(terms, 2);
    for (uint32_t t = 0; t < terms; ++t) {
      if (t > 0) {
        a_.N(forced == 0x26 || forced == 0x27 ? static_cast<uint8_t>(forced)
                                              : (rng_.Chance(50) ? uint8_t{0x26} : uint8_t{0x27}));
      }
      const uint32_t r = rng_.Below(10);
      if (t == 0 && forced >= 0x36 && forced <= 0x55) {
        Comparison(static_cast<uint8_t>(forced));
      } else if (t == 0 && forced == 0x2A) {
        a_.N(0x2A);
      } else if ((t == 0 && forced == 0x28) || (r >= 7 && r < 9 && depth < 2)) {
        Expression(depth + 1, -1);
      } else if (r == 9) {
        a_.N(0x2A);
      } else {
        Comparison(static_cast<uint8_t>(0x36 + rng_.Below(0x20)));
      }
    }
    a_.N(0x29);
  }

  void ChoiceItemBeforeText() {
    const uint32_t r = rng_.Below(100);
    if (r < 15) {
      NumberItem(1 + rng_.Below(4));
    } else if (r < 22) {
      static constexpr std::array<uint8_t, 6> kPassed = {0x00, 0x22, 0x28, 0x05, 0x41, 0x7F};
      a_.N(kPassed[rng_.Below(kPassed.size())]);
    }
  }

  void NumberItem(uint32_t kind) {
    a_.N(0x10).N(static_cast<uint8_t>(kind));
    if (kind == 1) {
      Value(AnyValue());
    } else if (kind == 2) {
      Value(1 + rng_.Below(8));
      Value(AnyValue());
    } else if (kind == 3) {
      Value(ConstIndex());
    }
  }

  void ChoiceList(int forced) {
    uint32_t texts = 1 + rng_.Below(4);
    if (forced == kChoiceNoText) texts = 0;
    if (forced > kChoiceNumber && forced < kChoiceNoText) {
      NumberItem(static_cast<uint32_t>(forced - kChoiceNumber));
    } else if (forced >= 0 && forced < 0x100) {
      a_.N(static_cast<uint8_t>(forced));
    }
    for (uint32_t i = 0; i < texts; ++i) {
      ChoiceItemBeforeText();
      a_.N(rng_.Chance(50) ? 0xFF : 0xFE).T(Sentence(rng_));
    }
    a_.N(0x23);
  }

  void ValueList() {
    const uint32_t n = rng_.Below(5);
    for (uint32_t i = 0; i < n; ++i) Value(AnyValue(), true);
    a_.N(0x00);
  }

  void Addend(int forced) {
    static constexpr std::array<uint8_t, 5> kKinds = {0x01, 0x02, 0x11, 0x12, 0x05};
    const uint8_t kind = forced >= 0 ? static_cast<uint8_t>(forced) : kKinds[rng_.Below(5)];
    a_.N(kind);
    if (kind == 0x01 || kind == 0x02) Value(FlagIndex());
    if (kind == 0x02) Value(FlagIndex());
    if (kind == 0x11 || kind == 0x12) Value(BitIndex());
    if (kind == 0x12) Value(BitIndex());
  }

  // An item text: a plain text, or the constant-string reference 0x40 0x00 that
  // the listing's plain-text reading takes as the text "@" (the same two bytes).
  void ItemText() {
    if (rng_.Chance(10)) {
      a_.Raw({0x40, 0x00});
    } else {
      a_.S(OperandText(rng_));
    }
  }

  void Item(int forced) {
    static constexpr std::array<uint8_t, 7> kKinds = {0x01, 0x02, 0x03, 0x04, 0x02, 0x00, 0x09};
    const uint8_t kind = forced >= 0 ? static_cast<uint8_t>(forced) : kKinds[rng_.Below(7)];
    a_.N(kind);
    switch (kind) {
      case 0x01:
        ItemText();
        break;
      case 0x02:
        a_.S(PictureName(rng_));  // named pictures only: no reference here
        Value(AnyValue());
        break;
      case 0x03:
      case 0x04:
        ItemText();
        for (int i = 0; i < (kind == 0x03 ? 6 : 7); ++i) Value(AnyValue());
        break;
      default:
        break;
    }
  }

  // 0x60 0x04 pairs. The listing reads one pair and the byte after it and walks
  // the rest as instructions, so every later pair is made of bytes that are
  // one-byte instructions to it: its count byte (from the third pair on) an
  // unknown opcode, its text of the letters w to ~, the text's 0x00.
  void TitlePairs(int pairs) {
    for (int p = 0; p < pairs; ++p) {
      if (p == 0) {
        a_.N(static_cast<uint8_t>(1 + rng_.Below(0xFF)));
        a_.T(PlainText(rng_));
        continue;
      }
      if (p >= 2) {
        listing_.push_back(FileOffset());
        a_.N(static_cast<uint8_t>(0x80 + rng_.Below(0x7E)));
      } else {
        a_.N(static_cast<uint8_t>(1 + rng_.Below(0xFF)));
      }
      const uint32_t letters = 1 + rng_.Below(6);
      for (uint32_t i = 0; i < letters; ++i) {
        listing_.push_back(FileOffset());
        a_.N(static_cast<uint8_t>('w' + rng_.Below(8)));
      }
      listing_.push_back(FileOffset());
      a_.N(0x00);
    }
    if (pairs >= 2) listing_.push_back(FileOffset());
    a_.N(0x00);
  }

  // 0x10 with a sub-opcode, in bytes that the passes read as one-byte (or
  // self-contained) instructions.
  void ListingOnly(uint8_t sub) {
    static constexpr std::array<uint32_t, 6> kOneByte = {0, 1, 2, 4, 10, 15};  // 0x10..0x1F
    auto one_byte_value = [this] { a_.V(kOneByte[rng_.Below(kOneByte.size())], 1); };
    Begin();
    a_.Op(kListingOnlyOpcode);
    conversion_.push_back(FileOffset());
    a_.N(sub);
    switch (sub) {
      case 0x01:  // f: to the passes an unknown opcode
      case 0x03:  // @: the same, after the one-byte 0x03
        conversion_.push_back(FileOffset());
        one_byte_value();
        break;
      case 0x02:  // f v: 0x02 takes the flag byte as its n
        a_.V(rng_.Below(16), 1);
        conversion_.push_back(FileOffset());
        one_byte_value();
        break;
      default:  // an unknown sub-opcode that is an unknown opcode to the passes
        break;
    }
  }

  void Layout(std::string_view layout, const Instance& in, uint32_t repetition) {
    uint32_t count = 0;
    for (size_t i = 0; i < layout.size(); ++i) {
      const char c = layout[i];
      if (c == 'k') {
        count = in.count >= 0 ? static_cast<uint32_t>(in.count) : rng_.Below(4);
        a_.N(static_cast<uint8_t>(count));
        continue;
      }
      if (c == '[') {
        const size_t close = layout.find(']', i);
        const std::string_view group = layout.substr(i + 1, close - i - 1);
        for (uint32_t r = 0; r < count; ++r) Layout(group, in, r);
        i = close;
        continue;
      }
      Operand(c, in, repetition);
    }
  }

  void Operand(char c, const Instance& in, uint32_t repetition) {
    switch (c) {
      case 'n':
        a_.N(static_cast<uint8_t>(rng_.Below(256)));
        break;
      case 'v':
        Value(AnyValue());
        break;
      case 'f':
        Value(FlagIndex());
        break;
      case 'b':
        Value(BitIndex());
        break;
      case '@':
        Value(ConstIndex());
        break;
      case 'x':
        a_.X(static_cast<uint32_t>(rng_.Next()));
        break;
      case 'a':
        Address();
        break;
      case 's':
        if (rng_.Chance(20)) {
          ConstRef();
        } else {
          a_.S(OperandText(rng_));
        }
        break;
      case 'S':
        a_.S(PictureName(rng_));
        break;
      case 'R':
        if (rng_.Chance(25)) {
          ConstRef();
        } else {
          a_.S(PictureName(rng_));
        }
        break;
      case 'M':
        a_.S(MusicName(rng_));
        break;
      case 't':
        a_.T(PlainText(rng_));
        break;
      case 'P':
        a_.T(PictureName(rng_));
        break;
      case 'm':
        a_.T(Message());
        break;
      case 'G':
        Value(ScenarioNumber(rng_));
        break;
      case 'E':
        Expression(0, in.kind);
        Address();
        break;
      case 'C':
        ChoiceList(in.kind);
        break;
      case 'Z':
        ValueList();
        break;
      case 'J':
        Addend(in.kind);
        break;
      case 'I':
        Item(repetition == 0 ? in.kind : -1);
        break;
      case 'T':
        TitlePairs(in.count > 0 ? in.count
                                : (rng_.Chance(85) ? 1 : 2 + static_cast<int>(rng_.Below(2))));
        break;
      default:
        break;
    }
  }

  Rng& rng_;
  std::vector<std::string>& common_;
  ScenarioAssembler a_;
  std::vector<uint32_t> conversion_;
  std::vector<uint32_t> listing_;
  std::vector<uint32_t> targets_;  // code offsets of instruction starts
  std::vector<Label> pending_;     // forward addresses not yet bound
  std::optional<Label> bind_next_;
  bool bind_all_ = false;
  std::vector<std::string> history_;
};

}  // namespace

std::vector<SampleScenarioFile> MakeSampleScenarios(uint64_t seed) {
  Rng master(seed);
  std::vector<Instance> coverage = CoverageInstances();
  std::vector<Instance> rows;
  for (const Instance& in : coverage) {
    if (in.type == Instance::kRow && in.kind < 0 && in.count < 0) rows.push_back(in);
  }
  // Spread the coverage instances over the files in a seeded order.
  for (size_t i = coverage.size(); i > 1; --i) {
    std::swap(coverage[i - 1], coverage[master.Below(static_cast<uint32_t>(i))]);
  }

  std::vector<std::string> common;
  std::vector<SampleScenarioFile> files;
  const size_t n = ScenarioNameTable.size();
  for (size_t f = 0; f < n; ++f) {
    const std::string name = std::string(ScenarioNameTable[f]) + ".TXT";
    Rng rng(master.Next());
    const uint32_t entries = f == 0   ? 0
                             : f == 1 ? 3
                                      : (rng.Chance(70) ? rng.Below(4) : rng.Below(16));
    FileWriter w(rng, common, entries);

    std::vector<const Instance*> mine;
    for (size_t i = f; i < coverage.size(); i += n) mine.push_back(&coverage[i]);
    const bool split = name == kSampleSplitFile;
    const size_t fillers = split ? 150 : 300 + rng.Below(500);
    const size_t total = fillers + mine.size();
    size_t next = 0;
    for (size_t i = 0; i < total; ++i) {
      // Coverage instances at even spacing, fillers between them.
      if (next < mine.size() && i * mine.size() >= next * total) {
        w.Emit(*mine[next++]);
      } else {
        w.Filler(rows);
      }
    }
    while (next < mine.size()) w.Emit(*mine[next++]);
    if (split) w.DenseSection(16000, 400);
    files.push_back(w.Finish(name));
  }
  return files;
}

std::vector<uint8_t> PackSampleScenarioArchive(std::span<const SampleScenarioFile> files) {
  std::vector<ArchiveFile> entries;
  entries.reserve(files.size());
  for (const SampleScenarioFile& f : files) entries.push_back({f.name, f.bytes});
  return PackArchive(entries, PackMode::kGreedy);
}

bool WriteSampleScenarioArchive(const std::filesystem::path& game_folder, uint64_t seed) {
  std::error_code ec;
  std::filesystem::create_directories(game_folder / "dat", ec);
  const std::vector<SampleScenarioFile> files = MakeSampleScenarios(seed);
  return WriteWholeFile(game_folder / "dat" / "seen.txt", PackSampleScenarioArchive(files));
}

}  // namespace zodader::samples
