// The output-code reader settling what the bytes leave open (list lengths,
// number items that look like text references, items behind the last text) by
// the bytes that follow.
#include "inspect/output_code.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "inspect/disasm.h"
#include "pdb/pdb.h"

namespace zodader {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ParseOutputFile, SettlesTheUnwrittenLengthsByWhatFollows) {
  const Bytes text0 = {0, 0, 'A', 0};    // "A" at 0x000002
  const Bytes text1 = {'B', 0, 'C', 0};  // "B" at 0x010000, "C" at 0x010002
  const TextRecords texts = {text0, text1};
  struct Case {
    const char* what;
    Bytes code;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> values_of_first;  // packed values of the first instruction
  };
  const Case cases[] = {
      // The list holds 3's flag and the value 7; 0x07 is no opcode, so the list
      // cannot end before it.
      {"list", {0x5B, 0x01, 0x03, 0x07, 0xFC, 0x00, 0x00, 0x02}, {0, 4}, {3, 7}},
      // 01 00 00 names "B", but read so the rest does not decode: it is the
      // number item 0x01 (value 0) followed by the text "A".
      {"number item like a text", {0x58, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01}, {0, 7}, {0}},
      // A number item behind the last text, then a key wait and the pad.
      {"item behind the last text", {0x58, 0x01, 0x01, 0x00, 0x02, 0x04, 0x01, 0x00}, {0, 6}, {}},
      // 0x58 alone, then a key wait.
      {"bare choice", {0x58, 0x01}, {0, 1}, {}},
  };
  for (const Case& c : cases) {
    const std::array<std::span<const uint8_t>, 1> records{c.code};
    const ParsedFile parsed = ParseOutputFile(records, texts);
    ASSERT_TRUE(parsed.file.ok()) << c.what << ": " << parsed.file.error;
    EXPECT_EQ(parsed.starts, c.starts) << c.what;
    std::vector<uint32_t> values;
    for (const OutField& f : parsed.file.instructions.at(0).fields) {
      if (f.kind == OutKind::kValue) values.push_back(f.value);
    }
    EXPECT_EQ(values, c.values_of_first) << c.what;
    std::vector<uint32_t> kept;
    for (const OutInstruction& ins : parsed.file.instructions) kept.push_back(ins.offset);
    EXPECT_EQ(kept, c.starts) << c.what;
  }
}

// Readings whose references are in range win over ones that also decode whole:
// here a bare 0x58, two key waits and a picture 1024 (past the table) against a
// choice of a number item and a text.
TEST(ParseOutputFile, PrefersReadingsWithReferencesInRange) {
  const Bytes text0 = {0, 0, 'A', 0};
  Bytes text1(0x400, 'x');
  text1[0x3FF] = 0;
  text1.push_back('B');  // "B" at 0x010400
  text1.push_back(0);
  const TextRecords texts = {text0, text1};
  const Bytes code = {0x58, 0x01, 0x01, 0x0B, 0x01, 0x04, 0x00, 0x01};
  const std::array<std::span<const uint8_t>, 1> records{code};
  const ParsedFile parsed = ParseOutputFile(records, texts);
  ASSERT_TRUE(parsed.file.ok()) << parsed.file.error;
  ASSERT_EQ(parsed.file.instructions.size(), 2u);
  const OutInstruction& choice = parsed.file.instructions[0];
  EXPECT_EQ(choice.size, 7u);
  ASSERT_EQ(choice.fields.size(), 4u);  // count, kind, value, text
  EXPECT_EQ(choice.fields[2].value, 0x0Bu);
  EXPECT_EQ(choice.fields[3].kind, OutKind::kTextRef);
  EXPECT_EQ(choice.fields[3].value, 0x010400u);
  // The starts are those of the readings in range only.
  EXPECT_EQ(parsed.starts, (std::vector<uint32_t>{0, 7}));
}

TEST(ParseOutputFile, ReportsWhereNoReadingGoesOn) {
  const TextRecords texts;
  struct Case {
    const char* what;
    Bytes first, second;
    uint32_t offset;
    size_t record;
  };
  const Case cases[] = {
      {"stray byte", {0x01, 0x07}, {}, 1, 0},
      {"address cut by the record's end", {0x1B, 0x00}, {}, 0, 0},
      {"a second record without its marker", {0x01, 0x00}, {0x00, 0x01}, 2, 1},
      {"marker naming another offset", {0x01, 0x00}, {0x00, 0x00, 0x00, 0x08, 0x01, 0x00}, 2, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::span<const uint8_t>> records{c.first};
    if (!c.second.empty()) records.emplace_back(c.second);
    const ParsedFile parsed = ParseOutputFile(records, texts);
    EXPECT_FALSE(parsed.file.ok()) << c.what;
    EXPECT_EQ(parsed.file.error_offset, c.offset) << c.what << ": " << parsed.file.error;
    EXPECT_EQ(parsed.file.error_record, c.record) << c.what;
    EXPECT_TRUE(parsed.starts.empty()) << c.what;
  }
  // A split file: the marker names the offset behind it.
  const Bytes first = {0x1C, 0x00, 0x00, 0x06, 0x01, 0x00};
  const Bytes second = {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00};
  const std::array<std::span<const uint8_t>, 2> split{first, second};
  const ParsedFile ok = ParseOutputFile(split, texts);
  ASSERT_TRUE(ok.file.ok()) << ok.file.error;
  EXPECT_EQ(ok.starts, (std::vector<uint32_t>{0, 4, 10}));
  EXPECT_EQ(ok.file.pads, (std::vector<uint32_t>{5, 11}));
}

TEST(ReadPackedValue, PrefixBytesThenALastByteWithoutBit6) {
  struct Case {
    Bytes bytes;
    uint32_t value;
    size_t size;
    seendb::PackedRead::Fault fault;
  };
  using Fault = seendb::PackedRead::Fault;
  const Case cases[] = {
      {{0x05, 0x99}, 5, 1, Fault::kNone},
      {{0x44, 0x23}, 0x123, 2, Fault::kNone},
      {{0x52, 0x4D, 0x05}, 0x12345, 3, Fault::kNone},
      {{0x7F, 0x7F, 0x3F}, 0x3FFFF, 3, Fault::kNone},
      {{0x44, 0x85}, 0, 2, Fault::kFlagSet},
      {{0x44}, 0, 1, Fault::kCut},
      {{}, 0, 0, Fault::kCut},
      {{0x40, 0x40, 0x40, 0x00}, 0, 3, Fault::kTooLong},
  };
  for (const Case& c : cases) {
    const seendb::PackedRead r = seendb::ReadPackedValue(c.bytes, 0);
    EXPECT_EQ(r.fault, c.fault) << testing::PrintToString(c.bytes);
    EXPECT_EQ(r.size, c.size) << testing::PrintToString(c.bytes);
    if (c.fault == Fault::kNone) {
      EXPECT_EQ(r.value, c.value) << testing::PrintToString(c.bytes);
    }
  }
  // Read from an offset inside the bytes.
  const Bytes at = {0xFF, 0x41, 0x00};
  EXPECT_EQ(seendb::ReadPackedValue(at, 1).value, 64u);
}

TEST(IsTextStart, OnlyTheFirstByteOfATextInsideARecord) {
  const Bytes text0 = {0, 0, 'T', '1', 0, 'T', '2', 0};
  const Bytes text1 = {'X', 0, 'Y', 'Y'};  // "YY" has no terminating zero
  const TextRecords texts = {text0, text1};
  EXPECT_FALSE(IsTextStart(texts, 0));  // the two leading zero bytes
  EXPECT_FALSE(IsTextStart(texts, 1));
  EXPECT_TRUE(IsTextStart(texts, 2));
  EXPECT_FALSE(IsTextStart(texts, 3));  // inside "T1"
  EXPECT_EQ(TextAt(texts, 5), "T2");
  EXPECT_FALSE(IsTextStart(texts, 8));  // past the record
  EXPECT_TRUE(IsTextStart(texts, 0x10000));
  EXPECT_FALSE(IsTextStart(texts, 0x10002));  // runs off the record
  EXPECT_FALSE(IsTextStart(texts, 0x20000));  // no such record
}

}  // namespace
}  // namespace zodader

namespace zodader {
namespace {

// A scenario database of one code record (SEEN163) and one text record, built
// by the container writer, listed line by line.
TEST(Disassemble, OneInstructionALineWithLabelsTextsAndNames) {
  const std::vector<uint8_t> code = {0x1C, 0x00, 0x00, 0x08,  // jump to 8
                                     0xFE, 0x00, 0x00, 0x02,  // text "Hi"
                                     0x0B, 0x01, 0x00, 0x02,  // picture 2: BG001
                                     0x16, 0x01, 0x00, 0x01,  // scenario 1: SEEN163
                                     0x5B, 0x01, 0x03, 0x07,
                                     0x01,   // flags from 3: 7, then a key wait
                                     0x00};  // pad
  const std::vector<uint8_t> texts = {0, 0, 'H', 'i', 0, 0};
  const PdbRecordEntry entries[] = {{0, 0x34F300},
                                    {static_cast<uint32_t>(code.size()), 0x34F500},
                                    {static_cast<uint32_t>(code.size() + texts.size()), 0x34F501}};
  const std::array<std::span<const uint8_t>, 2> data{code, texts};
  const auto file = BuildPdbFile(SCENARIO_DB_HEADER, entries, 3, data);
  ASSERT_TRUE(file);
  const auto db = ReadDatabase(*file);
  ASSERT_TRUE(db);
  const auto listings = Disassemble(*db, "seen163", [](std::string_view t) {
    std::string shown(1, '<');
    shown += t;
    shown += '>';
    return shown;
  });
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_EQ(listings[0].file, "SEEN163");
  EXPECT_EQ(listings[0].error, "");
  const std::vector<std::string> want = {
      "  000000  1C jump L000008",
      "  000004  FE text \"<Hi>\"",
      "L000008:",
      "  000008  0B picture 0x01 BG001",
      "  00000C  16 scenario 0x01 SEEN163",
      "  000010  5B flags-set 0x01 3 7",
      "  000014  01 wait-key",
  };
  EXPECT_EQ(listings[0].lines, want);
  EXPECT_TRUE(
      Disassemble(*db, "SEEN170", [](std::string_view t) { return std::string(t); }).empty());
}

}  // namespace
}  // namespace zodader
