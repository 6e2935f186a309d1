/*
 * Checks the catalogue, which knows the layout of each instruction, and the Cursor that reads
 * values and strings beneath it. The catalogue has two readings, conversion and listing, which
 * agree on most instructions but step differently over some, so the length table gives an expected
 * length for both. DecodeInstruction handles one instruction at a position and fills an
 * Instruction with its end, status and operands, and WalkCode visits one after another from there.
 * Further tests cover truncated data, the place where a walk stops, and values that are longer
 * than 32 bits can hold.
 */
#include "scenario/catalogue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zodader {
namespace {

// Turns space-separated hex bytes such as "2A 12" into {0x2A, 0x12}. An empty text gives an empty
// vector, and a word that does not start with a hex digit makes stoul throw.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

// Decoding starts at 0, so the end position is also the length. Truncation is reported as a
// failure here, since a cut instruction has no meaningful length to compare.
size_t Length(const std::vector<uint8_t>& bytes, Flavor flavor, bool merge = true) {
  Instruction ins;
  DecodeInstruction(bytes, 0, DecodeOptions{flavor, merge}, ins);
  EXPECT_FALSE(ins.truncated);
  return ins.end;
}

// Every row: the bytes of one instance (followed by whatever comes next) and the
// length the conversion passes and the listing must step.
struct LengthCase {
  // Printed when a row fails; it has no effect on decoding.
  const char* what;
  const char* bytes;
  // Expected length when read with Flavor::kConversion, with a following key wait merged in.
  size_t conversion;
  // Expected length when read with Flavor::kListing; it differs from the conversion where the two
  // readings disagree on an operand.
  size_t listing;
};

// Bytes after the instance are there to expose a reading that goes too far. One row shows how the
// readings part: in 0B 22 01 41 00 10 02 40 15 10 00 15 the item of kind 02 is a string to the
// conversion, so 40 15 is a reference, 10 its value, and the length is 10. To the listing it is
// plain text running up to the zero, 40 15 10 00, followed by the value 15, which makes 12. Opcode
// 0x10 is a single unknown byte to the conversion but has sub-opcodes in the listing.
const LengthCase kLengths[] = {
    {"unknown opcode", "07 01 02", 1, 1},
    {"unknown opcode FD", "FD 01", 1, 1},
    {"0x10 known to the listing only", "10 01 15", 1, 3},
    {"0x10 0x02", "10 02 15 2A 12", 1, 5},
    {"0x10 0x03", "10 03 15", 1, 3},
    {"0x10 unknown sub", "10 07 15", 1, 2},
    {"0x00 mid-code", "00 01", 1, 1},
    {"0x01", "01 01", 1, 1},
    {"0x02 n", "02 05 01", 2, 2},
    {"0x03", "03 05", 1, 1},
    {"0x04 n", "04 FF", 2, 2},
    {"0x05 v", "05 2A 12", 3, 3},
    {"0x06 v", "06 15", 2, 2},
    {"0x0B 01 s v", "0B 01 41 42 00 15", 6, 6},
    {"0x0B 01 constant string", "0B 01 40 1C 15", 5, 5},
    {"0x0B 02 s v x15", "0B 02 41 00 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10", 19, 19},
    {"0x0B 10 s v", "0B 10 40 21 02 2A 12", 7, 7},
    {"0x0B 22 k=0", "0B 22 00 41 00 10 01", 6, 6},
    {"0x0B 22 items 04 and 07", "0B 22 02 41 00 15 04 41 00 10 10 10 10 10 10 10 07", 17, 17},
    {"0x0B 22 item text read as s or t", "0B 22 01 41 00 10 02 40 15 10 00 15", 10, 12},
    {"0x0B 24 items", "0B 24 02 10 10 01 41 00 03 41 00 10 10 10 10 10 10", 17, 17},
    {"0x0B 23 n v", "0B 23 05 15", 4, 4},
    {"0x0B 30", "0B 30 15", 2, 2},
    {"0x0B 52", "0B 52 15", 2, 2},
    {"0x0B 33 v", "0B 33 15", 3, 3},
    {"0x0B unknown sub", "0B 07 15", 2, 2},
    {"0x0C 10 s v", "0C 10 41 00 15", 5, 5},
    {"0x0C 11 s v*0", "0C 11 41 00 15 2A 12 00", 8, 8},
    {"0x0C 30 empty list", "0C 30 41 00 00", 5, 5},
    {"0x0C 13 s v x4", "0C 13 00 10 10 10 10", 7, 7},
    {"0x0C 16 s v x3", "0C 16 00 10 10 10", 6, 6},
    {"0x0C 25", "0C 25 15", 2, 2},
    {"0x0E 01 s", "0E 01 31 32 00", 5, 5},
    {"0x0E 07 constant string", "0E 07 40 15", 4, 4},
    {"0x0E 10 v", "0E 10 2A 1A", 4, 4},
    {"0x0E 78", "0E 78 15", 2, 2},
    {"0x0E 77 unknown", "0E 77 15", 2, 2},
    {"0x0E 31 s v", "0E 31 41 00 12", 5, 5},
    {"0x0E 35 s v", "0E 35 41 00 12", 5, 5},
    {"0x0E 44 v", "0E 44 12", 3, 3},
    {"0x0E 50 t v x4 with leading @", "0E 50 40 00 10 10 10 10", 8, 8},
    {"0x0E 52 t", "0E 52 40 41 00", 5, 5},
    {"0x0E 62", "0E 62 15", 2, 2},
    {"0x0E 73 v x4", "0E 73 10 10 10 10", 6, 6},
    {"0x13 04 v x4", "13 04 10 10 10 10", 6, 6},
    {"0x13 11 v x3", "13 11 10 10 10", 5, 5},
    {"0x15 expression", "15 28 3B 15 15 29 01 02 03 04", 10, 10},
    {"0x15 nested", "15 28 28 3B 10 10 29 29 AA BB CC DD", 12, 12},
    {"0x15 unknown element", "15 28 36 15 10 77 01", 6, 6},
    {"0x15 not opening with a brace", "15 3B 10 10 29 01 02 03", 3, 8},
    {"0x15 closing first", "15 29 29 01 02 03 04", 7, 2},
    {"0x15 operators and skip", "15 28 26 27 2A 29 00 00 00 00", 10, 10},
    {"0x16 01 v", "16 01 2A 12", 4, 4},
    {"0x16 unknown sub still reads v", "16 05 15", 3, 3},
    {"0x17 01 v", "17 01 15", 3, 3},
    {"0x17 02 unknown", "17 02 15", 2, 2},
    {"0x18 01 v", "18 01 2A 12", 4, 4},
    {"0x19 02 v f", "19 02 15 15", 4, 4},
    {"0x19 06 f", "19 06 15", 3, 3},
    {"0x19 13", "19 13 15", 2, 2},
    {"0x19 14 unknown", "19 14 15", 2, 2},
    {"0x1B a", "1B 01 02 03 04 05", 5, 5},
    {"0x1C a", "1C 01 02 03 04 05", 5, 5},
    {"0x1D k=0", "1D 00 15 01", 3, 3},
    {"0x1E k=2", "1E 02 2A 12 00 00 00 00 01 00 00 00", 12, 12},
    {"0x20 06", "20 06 15", 2, 2},
    {"0x2C 01 v", "2C 01 15", 3, 3},
    {"0x37 b v", "37 15 2A 12", 4, 4},
    {"0x39 b b", "39 15 15", 3, 3},
    {"0x40 f v", "40 15 35 34 12", 5, 5},
    {"0x51 f f", "51 15 15", 3, 3},
    {"0x56 v", "56 15", 2, 2},
    {"0x57 v v v", "57 15 15 15", 4, 4},
    {"0x58 01 choice list",
     "58 01 15 22 FF 41 00 10 01 15 10 02 15 15 10 03 15 FE 42 00 00 28 10 04 23 01", 25, 25},
    {"0x58 03 f v list", "58 03 15 2A 12 FF 40 00 23", 9, 9},
    {"0x58 04", "58 04 15", 2, 2},
    {"0x58 00 unknown", "58 00 15", 2, 2},
    {"0x59 01 @ t", "59 01 13 41 42 00 01", 6, 6},
    {"0x59 03 f @ @", "59 03 15 15 15", 5, 5},
    {"0x59 06 v v v", "59 06 15 15 15", 5, 5},
    {"0x59 08 v v", "59 08 15 15", 4, 4},
    {"0x59 unknown sub reads one value", "59 09 2A 12 15", 4, 4},
    {"0x5B 01 f v*0", "5B 01 15 15 2A 12 00", 7, 7},
    {"0x5B 02 empty list", "5B 02 15 00", 4, 4},
    {"0x5B 03 unknown", "5B 03 15", 2, 2},
    {"0x5C 02 b b v", "5C 02 15 15 15", 5, 5},
    {"0x5C unknown sub reads three values", "5C 77 15 15 15", 5, 5},
    {"0x5D 01", "5D 01 15 2A 12 15", 6, 6},
    {"0x5F 01 kind 12", "5F 01 15 12 15 15", 6, 6},
    {"0x5F 01 kind 02", "5F 01 15 02 15 15", 6, 6},
    {"0x5F 01 kind 11", "5F 01 15 11 15", 5, 5},
    {"0x5F 01 unknown kind", "5F 01 15 05 15", 4, 4},
    {"0x5F 10 f v v", "5F 10 15 15 15", 5, 5},
    {"0x5F 20 k=3", "5F 20 03 15 15 10 10 10", 8, 8},
    {"0x5F 30 unknown", "5F 30 15", 2, 2},
    {"0x60 04 title pairs", "60 04 01 41 00 02 42 00 00 01", 9, 6},
    {"0x60 04 no pairs", "60 04 00 41 00 05", 3, 6},
    {"0x60 15 v f", "60 15 15 15", 4, 4},
    {"0x60 30 v @", "60 30 15 15", 4, 4},
    {"0x60 11 @", "60 11 15", 3, 3},
    {"0x63 01 v x5", "63 01 10 10 10 10 10", 7, 7},
    {"0x63 10", "63 10 10", 2, 2},
    {"0x64 32 v x16", "64 32 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10", 18, 18},
    {"0x64 06 v x11", "64 06 10 10 10 10 10 10 10 10 10 10 10", 13, 13},
    {"0x67 22 v x18", "67 22 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10", 20, 20},
    {"0x67 13 v x5", "67 13 10 10 10 10 10", 7, 7},
    {"0x68 10 v x5", "68 10 10 10 10 10 10", 7, 7},
    {"0x69 no sub-opcode, v x6", "69 10 10 10 10 10 10", 7, 7},
    {"0x6A 03 v v t v", "6A 03 10 10 41 00 10", 7, 7},
    {"0x6A 10 pairs", "6A 10 05 02 10 10 10 41 00 10 42 00 10", 13, 13},
    {"0x6A 44 k=0", "6A 44 05 00 10 10 10", 7, 7},
    {"0x6A 15 unknown", "6A 15 05", 2, 2},
    {"0x6D 21", "6D 21 10", 2, 2},
    {"0x70 01 v x4", "70 01 10 10 10 10", 6, 6},
    {"0x70 06 v", "70 06 10", 3, 3},
    {"0x73 01 f f", "73 01 15 15", 4, 4},
    {"0x73 30 reads a flag", "73 30 15", 3, 3},
    {"0x73 2D odd reads a value", "73 2D 15", 3, 3},
    {"0x73 31 unknown", "73 31 15", 2, 2},
    {"0x73 14 unknown", "73 14 15", 2, 2},
    {"0x73 2A unknown", "73 2A 15", 2, 2},
    {"0x74 03 v v", "74 03 15 15", 4, 4},
    {"0x75 12 v", "75 12 15", 3, 3},
    {"0x75 05 unknown", "75 05 15", 2, 2},
    {"0x76 no sub-opcode", "76 15", 2, 2},
    {"0xFE t", "FE 41 00 02", 3, 3},
    {"0xFE t and key wait", "FE 41 00 01", 4, 4},
    {"0xFF x t and key wait", "FF 01 02 03 04 41 00 01", 8, 8},
    {"value with L = 6", "05 65 01 02 03 04 05", 7, 7},
    {"value with L = 7", "05 75 01 02 03 04 05 06", 8, 8},
    {"value with L = 0", "05 05 05", 2, 2},
};

TEST(Catalogue, InstructionLengths) {
  for (const auto& c : kLengths) {
    const auto bytes = Hex(c.bytes);
    // EXPECT lets the loop go on after a mismatch, so one run names all rows that are wrong for
    // either reading.
    EXPECT_EQ(Length(bytes, Flavor::kConversion), c.conversion) << c.what;
    EXPECT_EQ(Length(bytes, Flavor::kListing), c.listing) << c.what;
  }
}

// Goes through all 256 opcodes, so adding or removing one in the catalogue must be matched in this
// list.
TEST(Catalogue, EveryUnlistedOpcodeIsOneByte) {
  const std::vector<int> known = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0B, 0x0C, 0x0E,
                                  0x13, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1B, 0x1C, 0x1D, 0x1E,
                                  0x20, 0x2C, 0x37, 0x39, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5C,
                                  0x5D, 0x5F, 0x60, 0x63, 0x64, 0x67, 0x68, 0x69, 0x6A, 0x6D,
                                  0x70, 0x73, 0x74, 0x75, 0x76, 0xFE, 0xFF};
  for (int op = 0; op < 256; ++op) {
    bool listed = std::find(known.begin(), known.end(), op) != known.end() ||
                  (op >= 0x3B && op <= 0x43) || (op >= 0x49 && op <= 0x51);
    EXPECT_EQ(IsKnownOpcode(static_cast<uint8_t>(op), Flavor::kConversion), listed) << op;
    // Opcode 0x10 is the one on which the two readings differ.
    EXPECT_EQ(IsKnownOpcode(static_cast<uint8_t>(op), Flavor::kListing), listed || op == 0x10)
        << op;
    if (!listed && op != 0x10) {
      // Two bytes that would decode as values follow the opcode. If the decoder took even one of
      // them as an operand, the end would be past 1.
      const std::vector<uint8_t> bytes = {static_cast<uint8_t>(op), 0x15, 0x15};
      Instruction ins;
      DecodeInstruction(bytes, 0, DecodeOptions{}, ins);
      EXPECT_EQ(ins.end, 1u) << op;
      EXPECT_EQ(ins.status, InstrStatus::kUnknownOpcode);
    }
  }
}

// The text instruction FE 41 00 is three bytes long. The 01 after it is an instruction of its own,
// the key wait, which is counted in only when merging is on.
TEST(Catalogue, KeyWaitMergeIsOptional) {
  const auto bytes = Hex("FE 41 00 01");
  EXPECT_EQ(Length(bytes, Flavor::kConversion, false), 3u);
  Instruction ins;
  DecodeInstruction(bytes, 0, DecodeOptions{Flavor::kConversion, true}, ins);
  EXPECT_TRUE(ins.key_wait);
  // Position of the 01 byte itself, not of the text instruction that absorbed it.
  EXPECT_EQ(ins.key_wait_pos, 3u);
}

// Follows one choice list through the operands: flag 15, value 2A 12, item FF with its text, item
// 10 of number kind 02 with the two values 15 and 10, and the closing 23. The opcode and
// sub-opcode are not among the operands.
TEST(Catalogue, OperandsOfAChoice) {
  const auto bytes = Hex("58 03 15 2A 12 FF 41 00 10 02 15 10 23");
  Instruction ins;
  DecodeInstruction(bytes, 0, DecodeOptions{}, ins);
  ASSERT_EQ(ins.ops.size(), 9u);
  EXPECT_EQ(ins.ops[0].kind, OperandKind::kFlag);
  EXPECT_EQ(ins.ops[0].value, 5u);
  EXPECT_EQ(ins.ops[1].kind, OperandKind::kValue);
  EXPECT_EQ(ins.ops[1].value, 0x12Au);
  EXPECT_EQ(ins.ops[2].kind, OperandKind::kChoiceItem);
  EXPECT_EQ(ins.ops[2].value, 0xFFu);
  EXPECT_EQ(ins.ops[3].kind, OperandKind::kText);
  // A text span needs the bytes it was decoded from to give its characters.
  EXPECT_EQ(ins.ops[3].text.View(bytes), "A");
  EXPECT_EQ(ins.ops[4].value, 0x10u);
  // Kind 02 is followed by two values, 5 and 0. A different number of values would shift the
  // operands after it.
  EXPECT_EQ(ins.ops[5].kind, OperandKind::kNumberKind);
  EXPECT_EQ(ins.ops[6].value, 5u);
  EXPECT_EQ(ins.ops[7].value, 0u);
  EXPECT_EQ(ins.ops[8].value, 0x23u);
}

// An expression ends in one of three ways. In 15 28 3B 15 15 29 the 28 raises the level to 1 and
// the 29 brings it back to zero, after which the four address bytes follow. An element such as 77
// that the catalogue does not know abandons the expression with no address read. For the listing,
// a 29 that comes first takes the level below zero and stops there.
TEST(Catalogue, ExpressionEnds) {
  struct Case {
    const char* bytes;
    Flavor flavor;
    ExprEnd end;
  };
  const Case cases[] = {
      {"15 28 3B 15 15 29 01 02 03 04", Flavor::kConversion, ExprEnd::kLevelZero},
      {"15 28 36 15 10 77", Flavor::kConversion, ExprEnd::kUnknownElement},
      {"15 29 01 02 03 04", Flavor::kListing, ExprEnd::kNegativeLevel},
      {"15 28 36 15 10 77", Flavor::kListing, ExprEnd::kUnknownElement},
  };
  for (const auto& c : cases) {
    Instruction ins;
    // The bytes are a temporary that is gone after this call, so only the plain expr_end field is
    // looked at below.
    DecodeInstruction(Hex(c.bytes), 0, DecodeOptions{c.flavor, true}, ins);
    EXPECT_EQ(ins.expr_end, c.end) << c.bytes;
  }
}

TEST(Catalogue, TruncatedInstructionsStopTheWalk) {
  // Each sample breaks off in a different kind of operand: a missing flag or value, a text without
  // its zero, a choice list without its 23, a count of three with one address, a value list
  // without its closing zero, an open expression, title pairs without an end and an address of two
  // bytes.
  for (const char* bytes : {"3B 15", "FE 41 42", "58 01 15 FF 41 00", "1D 03 15 00 00 00 00",
                            "0C 11 41 00 15", "15 28 3B 15", "60 04 01 41 00", "1C 01 02"}) {
    const auto data = Hex(bytes);
    Instruction ins;
    DecodeInstruction(data, 0, DecodeOptions{}, ins);
    EXPECT_TRUE(ins.truncated) << bytes;
    // The end stays within the data even when the instruction is cut, so a caller may use it as a
    // position.
    EXPECT_LE(ins.end, data.size()) << bytes;
  }
}

TEST(Catalogue, WalkEndsAtAFinalZero) {
  std::vector<uint32_t> starts;
  // The zero at 0 is an instruction because more data follows. The zero at 4 is the last byte, so
  // it closes the walk and is not visited.
  const auto data = Hex("00 01 56 15 00");
  WalkCode(data, data.size(), 0, DecodeOptions{},
           [&starts](const Instruction& ins) { starts.push_back(ins.pos); });
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 1, 2}));

  // Without a final zero the walk ends where the data ends; a truncated last
  // instruction is not visited.
  starts.clear();
  // 3B needs more than the one operand byte that is left, so only the 01 at 0 is visited.
  const auto cut = Hex("01 3B 15");
  WalkCode(cut, cut.size(), 0, DecodeOptions{},
           [&starts](const Instruction& ins) { starts.push_back(ins.pos); });
  EXPECT_EQ(starts, (std::vector<uint32_t>{0}));

  // The listing walks a zero-filled buffer past the bytes read.
  std::vector<uint8_t> buffer(16, 0);
  buffer[0] = 0x01;
  starts.clear();
  // The limit of 1 counts the bytes really read, while the buffer has 16. The zeros behind the
  // limit must not show up as instructions.
  WalkCode(buffer, 1, 0, DecodeOptions{Flavor::kListing, true},
           [&starts](const Instruction& ins) { starts.push_back(ins.pos); });
  EXPECT_EQ(starts, (std::vector<uint32_t>{0}));
}

// The result is 32 bits wide and higher bits fall away. For 65 01 02 03 04 05 the parts are 5,
// 0x10, 0x2000, 0x300000 and 0x40000000, which makes 0x40302015; the final 05 would be shifted by
// 36 and leaves no trace, though it is still consumed. Bit 7 of the first byte is the flag and
// does not change the value, as 9F and 1F show.
TEST(Reader, ValueEncodings) {
  struct Case {
    const char* bytes;
    uint32_t value;
    bool flag;
    size_t length;
  };
  const Case cases[] = {
      {"10", 0, false, 1},
      {"1F", 15, false, 1},
      {"20 FF", 0xFF0, false, 2},
      {"2F FF", 4095, false, 2},
      {"9F", 15, true, 1},
      {"05", 5, false, 1},
      {"15", 5, false, 1},
      {"2A 12", 0x12A, false, 2},
      {"35 34 12", 0x12345, false, 3},
      {"40 56 34 12", 0x1234560, false, 4},
      {"5F FF FF FF FF", 0xFFFFFFFF, false, 5},
      {"65 01 02 03 04 05", 0x40302015, false, 6},
      {"F5 01 02 03 04 05 06", 0x40302015, true, 7},
  };
  for (const auto& c : cases) {
    const auto bytes = Hex(c.bytes);
    Cursor cur(bytes, 0);
    bool flag = false;
    EXPECT_EQ(cur.ReadValue(&flag), c.value) << c.bytes;
    EXPECT_EQ(flag, c.flag) << c.bytes;
    EXPECT_EQ(cur.pos(), c.length) << c.bytes;
    EXPECT_FALSE(cur.overrun());
  }
}

// ReadString returns true for a reference, which starts with 0x40 and fills in the index, here
// 0x1C = 12. It returns false for literal characters, which fill the text instead. CopyText has no
// reference form, so a leading 0x40 is just the character @.
TEST(Reader, StringsAndTexts) {
  const auto ref = Hex("40 1C");
  Cursor a(ref, 0);
  TextSpan text;
  uint32_t index = 0;
  EXPECT_TRUE(a.ReadString(text, index));
  EXPECT_EQ(index, 12u);
  EXPECT_EQ(a.pos(), 2u);

  const auto plain = Hex("40 61 62 63 00");
  Cursor b(plain, 0);
  const TextSpan t = b.CopyText();
  EXPECT_EQ(t.View(plain), "@abc");
  // Four characters and the closing zero, which is consumed but is not part of the text.
  EXPECT_EQ(b.pos(), 5u);

  Cursor c(plain, 1);
  EXPECT_FALSE(c.ReadString(text, index));
  EXPECT_EQ(text.View(plain), "abc");
}

TEST(Reader, ReadsPastTheEndAreMarkedNotPerformed) {
  const auto bytes = Hex("35 34");
  Cursor c(bytes, 0);
  // 0x35 announces two more bytes and only one is there. What was read still counts, 5 | 0x34 << 4
  // = 0x345, and the position stops at the end of the data.
  EXPECT_EQ(c.ReadValue(), 0x345u);
  EXPECT_TRUE(c.overrun());
  EXPECT_EQ(c.pos(), 2u);
}

// The code follows the 0x63 header bytes and four bytes for each entry, with the count stored
// little-endian from 0x18 to 0x1B. The result can lie far beyond the file, so it has to be
// compared with the size before use.
TEST(Reader, CodeStart) {
  std::vector<uint8_t> file(0x63 + 12, 0);
  EXPECT_EQ(CodeStart(file), 0x63u);
  file[0x18] = 3;
  EXPECT_EQ(CodeStart(file), 0x6Fu);
  file[0x1B] = 0xFF;  // a huge entry count does not wrap around
  EXPECT_EQ(CodeStart(file), 0x63u + 4ull * 0xFF000003u);
  // Ten bytes are too short to hold a count, which is then taken as zero even though the bytes
  // present are 0xFF.
  EXPECT_EQ(CodeStart(std::vector<uint8_t>(10, 0xFF)), 0x63u);
}

}  // namespace
}  // namespace zodader
