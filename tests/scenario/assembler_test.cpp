/*
 * Pins down the bytes that the assembler writes, from single values up to complete files with a
 * header, an entry table, code and labels. Expected bytes are spelled out as literals, and values
 * are also decoded back twice: by the small decoder below, which shares no code with the
 * assembler, and by the reader's Cursor. A ScenarioAssembler is filled by chained calls and closed
 * with Finish. Once a misuse is recorded, error() names it and Finish gives an empty file, so the
 * failure cases check both.
 */
#include <gtest/gtest.h>

#include <vector>

#include "samples/scenario_assembler.h"
#include "scenario/reader.h"

namespace zodader {
namespace {

using Bytes = std::vector<uint8_t>;
using samples::EncodeValue;
using samples::ScenarioAssembler;

// The value decoding written out here on its own: bits 0-3 from the first byte,
// L = bits 4-6, the i-th of the L - 1 following bytes shifted by 4 + 8 i.
uint64_t DecodeValue(const Bytes& b, size_t& pos) {
  // at() throws on a short input, so a missing byte fails the test instead of reading past the
  // vector. For {0x2A, 0x12} the first byte gives 0xA and L = 2, the second adds 0x12 << 4, and
  // the result is 0x12A = 298.
  const uint8_t first = b.at(pos++);
  uint64_t value = first & 0xF;
  const int length = (first >> 4) & 7;
  // The cast to 64 bits matters: at L = 7 the last byte is shifted by 44, which a 32-bit value
  // could not take.
  for (int i = 0; i + 1 < length; ++i) value |= static_cast<uint64_t>(b.at(pos++)) << (4 + 8 * i);
  return value;
}

// Drops the header and the entry table so that tests can compare the code alone. The terminating
// zero written by Finish stays in.
Bytes Code(const Bytes& file, size_t code_start) {
  return Bytes(file.begin() + code_start, file.end());
}

// L bytes carry 4 + 8 (L - 1) bits, so the shortest form grows by a byte at 16, 4096, 0x100000 and
// 0x10000000. Most pairs here sit on both sides of such a limit.
TEST(ScenarioAssembler, ShortestEncodingsAreByteExact) {
  EXPECT_EQ(EncodeValue(5), (Bytes{0x15}));
  EXPECT_EQ(EncodeValue(298), (Bytes{0x2A, 0x12}));
  EXPECT_EQ(EncodeValue(0x12345), (Bytes{0x35, 0x34, 0x12}));
  EXPECT_EQ(EncodeValue(0x1234560), (Bytes{0x40, 0x56, 0x34, 0x12}));
  EXPECT_EQ(EncodeValue(0), (Bytes{0x10}));
  EXPECT_EQ(EncodeValue(15), (Bytes{0x1F}));
  EXPECT_EQ(EncodeValue(16), (Bytes{0x20, 0x01}));
  EXPECT_EQ(EncodeValue(4095), (Bytes{0x2F, 0xFF}));
  EXPECT_EQ(EncodeValue(4096), (Bytes{0x30, 0x00, 0x01}));
  EXPECT_EQ(EncodeValue(0xFFFFFFF), (Bytes{0x4F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(EncodeValue(0x10000000), (Bytes{0x50, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(EncodeValue(0xFFFFFFFF), (Bytes{0x5F, 0xFF, 0xFF, 0xFF, 0x0F}));
}

TEST(ScenarioAssembler, LongerAndRawEncodings) {
  struct Case {
    uint32_t value;
    int length;
    bool side;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {5, 0, false, {0x05}},  // L = 0, one byte
      {5, 0, true, {0x85}},   // side flag
      {15, 1, true, {0x9F}},
      {5, 3, false, {0x35, 0x00, 0x00}},  // longer than needed
      {298, 5, false, {0x5A, 0x12, 0x00, 0x00, 0x00}},
      {0xFF0, 2, false, {0x20, 0xFF}},
      {0x12345, 4, true, {0xC5, 0x34, 0x12, 0x00}},
      {0xFFFFFFFF, 6, false, {0x6F, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},
      {1, 7, false, {0x71, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(EncodeValue(c.value, c.length, c.side), c.bytes);
  }
  // An empty result means the value does not fit: 16 needs five bits where lengths 0 and 1 carry
  // four, 0x1000 needs 13 where length 2 carries 12. Length 8 fails for any value, as L has only
  // three bits.
  EXPECT_TRUE(EncodeValue(16, 1).empty());
  EXPECT_TRUE(EncodeValue(16, 0).empty());
  EXPECT_TRUE(EncodeValue(0x1000, 2).empty());
  EXPECT_TRUE(EncodeValue(0x10000000, 4).empty());
  EXPECT_TRUE(EncodeValue(1, 8).empty());
  ScenarioAssembler a;
  a.Op(0x05).V(0x1000, 2);
  EXPECT_EQ(a.error(), samples::AssemblerError::kValueTooLong);
  // 0x63 header bytes plus the one opcode byte.
  EXPECT_EQ(a.size(), 0x64u);  // the value wrote nothing
  EXPECT_TRUE(a.Finish().empty());
}

TEST(ScenarioAssembler, EveryLengthDecodesBack) {
  const std::vector<uint32_t> values = {0,      1,         15,         16,        0xFFF,
                                        0x1000, 0xFFFFF,   0x100000,   0xFFFFFFF, 0x10000000,
                                        0x12A,  0x1234560, 0x89ABCDEF, 0xFFFFFFFF};
  for (uint32_t v : values) {
    for (int length = 0; length <= 7; ++length) {
      const Bytes b = EncodeValue(v, length);
      if (!samples::ValueFitsLength(v, length)) {
        EXPECT_TRUE(b.empty());
        continue;
      }
      SCOPED_TRACE(testing::Message() << v << " L" << length);
      // Lengths 0 and 1 both take a single byte and carry the same four bits; they differ only in
      // the L field.
      ASSERT_EQ(b.size(), static_cast<size_t>(length < 1 ? 1 : length));
      size_t pos = 0;
      EXPECT_EQ(DecodeValue(b, pos) & 0xFFFFFFFF, v);
      EXPECT_EQ(pos, b.size());
      // The scenario reader agrees.
      Cursor c(b, 0);
      EXPECT_EQ(c.ReadValue(), v);
      EXPECT_EQ(c.pos(), b.size());
    }
    EXPECT_EQ(EncodeValue(v).size(), static_cast<size_t>(samples::ShortestValueLength(v)));
  }
}

TEST(ScenarioAssembler, HeaderEntriesAndTerminator) {
  ScenarioAssembler a(3);
  a.SetEntry(0, 0x11223344);
  a.SetEntry(2, 7);
  // 0x63 header bytes plus three entries of four bytes. Here() counts from this point, not from
  // the start of the file.
  EXPECT_EQ(a.code_start(), 0x6Fu);
  EXPECT_EQ(a.Here(), 0u);
  a.Op(0x01);
  EXPECT_EQ(a.Here(), 1u);
  const Bytes f = a.Finish();
  ASSERT_EQ(f.size(), 0x6Fu + 2);
  Bytes expected(0x63, 0);
  expected[0x18] = 3;
  // Entry 1 was not set and stays zero. Entries are little-endian, like the count at 0x18.
  const Bytes entries = {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 7, 0, 0, 0};
  expected.insert(expected.end(), entries.begin(), entries.end());
  expected.push_back(0x01);
  expected.push_back(0x00);
  EXPECT_EQ(f, expected);
  // Finish(false) leaves out the terminating zero. Finish can be called again on the same
  // assembler.
  EXPECT_EQ(a.Finish(false).size(), 0x6Fu + 1);
  EXPECT_TRUE(a.ok());
  a.SetEntry(3, 0);
  EXPECT_EQ(a.error(), samples::AssemblerError::kEntryOutsideTable);
  a.SetHeaderByte(0x63, 1);  // the first misuse is the one kept
  EXPECT_EQ(a.error(), samples::AssemblerError::kEntryOutsideTable);
  EXPECT_TRUE(a.Finish().empty());

  ScenarioAssembler empty;
  EXPECT_EQ(empty.code_start(), 0x63u);
  EXPECT_EQ(empty.Finish(), Bytes(0x64, 0));
}

TEST(ScenarioAssembler, OperandKindsAreWrittenAsEncoded) {
  ScenarioAssembler a;
  // S and T append a zero after the text, while Raw adds nothing. 300 is 0x12C and becomes 2C 12.
  // SRef writes the marker 0x40 and then an ordinary value, so SRef(3, 3) gives 40 33 00 00.
  a.Op(0x0B, 0x01).S("CG01").V(300);            // s v
  a.Op(0x0E, 0x30).SRef(0x12).SRef(3, 3);       // s as references
  a.Op(0xFF).X(0xA1B2C3D4).T("\x82\xa0@x");     // x t
  // The list of values is closed by the single zero byte from N(0x00).
  a.Op(0x5B, 0x01).F(2).Vs({1, 0x20}).N(0x00);  // f v*0
  a.Op(0x37).B(0x1FF).V(1);
  a.Op(0x59, 0x02).F(1).At(0x40);
  a.Raw({0xAA, 0xBB}).Raw(std::string_view("xy"));
  const Bytes expected = {0x0B, 0x01, 'C',  'G',  '0',  '1',  0x00, 0x2C, 0x12, 0x0E,
                          0x30, 0x40, 0x22, 0x01, 0x40, 0x33, 0x00, 0x00, 0xFF, 0xD4,
                          0xC3, 0xB2, 0xA1, 0x82, 0xA0, '@',  'x',  0x00, 0x5B, 0x01,
                          0x12, 0x11, 0x20, 0x02, 0x00, 0x37, 0x2F, 0x1F, 0x11, 0x59,
                          0x02, 0x11, 0x20, 0x04, 0xAA, 0xBB, 'x',  'y',  0x00};
  EXPECT_EQ(Code(a.Finish(), a.code_start()), expected);
}

TEST(ScenarioAssembler, AddressesAreCodeOffsetsOfTheirLabels) {
  ScenarioAssembler a(2);  // code starts at 0x6B
  samples::Label forward = a.NewLabel();
  const samples::Label top = a.Mark();
  a.Op(0x1C).A(forward);                                      // 0: jump forward
  a.Op(0x15).Raw({0x28, 0x3B}).F(1).V(2).Raw({0x29}).A(top);  // 5: condition back to 0
  a.Op(0x1B).A(0x12345678);                                   // 15: a plain number
  // The instructions before it take 5, 10 and 5 bytes, so the label lands on 20. Its address was
  // already used by the first jump, and the finished code must hold 20 there.
  a.Bind(forward);                                            // 20
  a.Op(0x01);
  EXPECT_EQ(a.BoundOffset(forward), 20u);
  const Bytes code = Code(a.Finish(), a.code_start());
  const Bytes expected = {0x1C, 20,   0,    0,    0,                       // jump
                          0x15, 0x28, 0x3B, 0x11, 0x12, 0x29, 0, 0, 0, 0,  // condition
                          0x1B, 0x78, 0x56, 0x34, 0x12,                    // call
                          0x01, 0x00};
  EXPECT_EQ(code, expected);
  a.Bind(forward);
  EXPECT_EQ(a.error(), samples::AssemblerError::kLabelBoundTwice);

  ScenarioAssembler b;
  b.Op(0x1C).A(b.NewLabel());
  // Until Finish the label could still be bound, so this misuse can only be reported then, unlike
  // a foreign label, which A reports at once.
  EXPECT_TRUE(b.Finish().empty());
  EXPECT_EQ(b.error(), samples::AssemblerError::kLabelNeverBound);

  ScenarioAssembler c;
  c.Op(0x1C).A(b.NewLabel());  // b's label number 1 is not one of c's
  EXPECT_EQ(c.error(), samples::AssemblerError::kForeignLabel);
}

}  // namespace
}  // namespace zodader
