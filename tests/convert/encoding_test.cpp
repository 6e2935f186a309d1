#include "convert/encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zodader {
namespace {

using Bytes = std::vector<uint8_t>;

// An independent reader of the packed value: result = result * 64 + (byte & 0x3F)
// until a byte with bit 6 clear; the flag is bit 7 of that byte.
struct Unpacked {
  uint32_t value = 0;
  bool flag = false;
  size_t length = 0;
};
Unpacked Unpack(const Bytes& bytes) {
  Unpacked u;
  for (const uint8_t b : bytes) {
    u.value = u.value * 64 + (b & 0x3Fu);
    ++u.length;
    if ((b & 0x40) == 0) {
      u.flag = (b & 0x80) != 0;
      break;
    }
  }
  return u;
}

Bytes Packed(uint32_t value, uint32_t flag = 0) {
  Bytes out;
  CodeSink sink(out, {});
  PutValue(sink, value, flag);
  EXPECT_EQ(sink.offset(), out.size());
  return out;
}

struct PackedCase {
  uint32_t value;
  uint32_t flag;
  Bytes bytes;
};

TEST(EncodingPutValue, WritesTheWorkedExamples) {
  const PackedCase cases[] = {
      {0, 0, {0x00}},
      {63, 0, {0x3F}},
      {64, 0, {0x41, 0x00}},
      {4095, 0, {0x7F, 0x3F}},
      {4096, 0, {0x41, 0x40, 0x00}},
      {262143, 0, {0x7F, 0x7F, 0x3F}},
      {0x123, 0, {0x44, 0x23}},
      {0x12345, 0, {0x52, 0x4D, 0x05}},
      {262144, 0, {0x40, 0x40, 0x00}},       // bits 18-31 are lost, three bytes all the same
      {0x80000000u, 0, {0x40, 0x40, 0x00}},  // unsigned: large, three bytes
      {0xFFFFFFFFu, 0, {0x7F, 0x7F, 0x3F}},
      {5, 1, {0x85}},
      {64, 1, {0x41, 0x80}},
      {5, 7, {0x85}},  // any non-zero flag counts as 1
      {0x12345, 1, {0x52, 0x4D, 0x85}},
  };
  for (const PackedCase& c : cases) {
    EXPECT_EQ(Packed(c.value, c.flag), c.bytes) << "value " << c.value << " flag " << c.flag;
  }
}

TEST(EncodingPutValue, RoundTripsThroughAnIndependentReader) {
  // Every boundary and a sweep; the reader gets the low 18 bits back.
  std::vector<uint32_t> values = {0,      1,      62,         63,         64,        65,
                                  4094,   4095,   4096,       4097,       262142,    262143,
                                  262144, 262145, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  for (uint32_t v = 0; v < 300000; v += 97) values.push_back(v);
  for (const uint32_t v : values) {
    for (const uint32_t flag : {0u, 1u}) {
      const Bytes bytes = Packed(v, flag);
      const Unpacked u = Unpack(bytes);
      EXPECT_EQ(u.length, bytes.size()) << v;
      EXPECT_EQ(u.value, v & 0x3FFFF) << v;
      EXPECT_EQ(u.flag, flag != 0) << v;
      EXPECT_EQ(PackedValueSize(v), bytes.size()) << v;
      // Prefix bytes have bit 6 set and bit 7 clear; the last has bit 6 clear.
      for (size_t i = 0; i + 1 < bytes.size(); ++i) EXPECT_EQ(bytes[i] & 0xC0, 0x40) << v;
      EXPECT_EQ(bytes.back() & 0x40, 0) << v;
    }
  }
}

TEST(EncodingPackedValueSize, ReadsTheInputValueInPlace) {
  const Bytes input = {0x35, 0x34, 0x12, 0x2F, 0xFF, 0x10, 0x40, 0x00, 0x00, 0x04};
  EXPECT_EQ(PackedValueSize(input, 0), 3u);  // 0x12345
  EXPECT_EQ(PackedValueSize(input, 3), 2u);  // 4095
  EXPECT_EQ(PackedValueSize(input, 5), 1u);  // 0
  EXPECT_EQ(PackedValueSize(input, 6), 3u);  // 0x400000: L = 4
  // A value running past the data reads the missing bytes as zero.
  const Bytes cut = {0x35};
  EXPECT_EQ(PackedValueSize(cut, 0), 1u);
  const Bytes cut2 = {0x25};
  EXPECT_EQ(PackedValueSize(cut2, 1), 1u);
}

TEST(EncodingFixedFields, AreBigEndian) {
  Bytes out;
  CodeSink sink(out, {});
  PutByte(sink, 0x1234);         // low 8 bits
  PutWord(sink, 0x8000 + 0x21);  // a constant-string picture reference
  PutWord(sink, 0xABCDE);        // low 16 bits
  PutTriple(sink, 0x00010002);   // a text reference
  PutTriple(sink, 0x12345678);   // low 24 bits
  EXPECT_EQ(out, (Bytes{0x34, 0x80, 0x21, 0xBC, 0xDE, 0x01, 0x00, 0x02, 0x34, 0x56, 0x78}));
  EXPECT_EQ(sink.offset(), 11u);
}

TEST(EncodingPutAddress, WritesTheMapEntryOrZero) {
  std::vector<uint32_t> map(16, kNoAddress);
  map[3] = 0x00F008;
  map[4] = 0;
  map[5] = 0x12345678;  // only the low 24 bits fit
  Bytes out;
  CodeSink sink(out, map);
  PutAddress(sink, 3);
  PutAddress(sink, 2);  // empty entry
  PutAddress(sink, 4);
  PutAddress(sink, 16);          // not covered by the map
  PutAddress(sink, 0xFFFFFFFF);  // not covered either
  PutAddress(sink, 5);
  EXPECT_EQ(out, (Bytes{0x00, 0xF0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x56, 0x78}));
}

TEST(EncodingCodeSink, AppendsBehindEarlierCodeAndCountsFromTheFileStart) {
  Bytes out = {0xAA, 0xBB, 0xCC};
  CodeSink sink(out, {});
  EXPECT_TRUE(sink.writing());
  EXPECT_EQ(sink.offset(), 0u);
  PutByte(sink, 0x58);
  const uint32_t at = sink.offset();
  PutByte(sink, 0);
  PutByte(sink, 0x01);
  sink.Patch(at, 0x07);
  sink.Patch(50, 0x09);  // past what was written: ignored
  EXPECT_EQ(out, (Bytes{0xAA, 0xBB, 0xCC, 0x58, 0x07, 0x01}));
  EXPECT_EQ(sink.offset(), 3u);
}

TEST(EncodingCodeSink, CountingAdvancesAlikeAndReadsNothing) {
  std::vector<uint32_t> map(4, 7);
  Bytes written;
  CodeSink writer(written, map);
  CodeSink counter;
  EXPECT_FALSE(counter.writing());
  for (CodeSink* s : {&writer, &counter}) {
    PutByte(*s, 1);
    PutWord(*s, 2);
    PutTriple(*s, 3);
    PutAddress(*s, 1);
    PutValue(*s, 0x12345, 0);
    PutValue(*s, 5, 0);
    s->Patch(0, 9);
  }
  EXPECT_EQ(counter.offset(), writer.offset());
  EXPECT_EQ(counter.offset(), written.size());
  EXPECT_EQ(counter.MappedAddress(1), 0u);
  EXPECT_EQ(writer.MappedAddress(1), 7u);
}

Bytes MarkerAt(uint32_t offset) {
  Bytes out;
  CodeSink sink(out, {});
  for (uint32_t i = 0; i < offset; ++i) PutByte(sink, 0xEE);
  PutSplitMarker(sink, offset);
  return Bytes(out.begin() + offset, out.end());
}

TEST(EncodingSplitMarker, HoldsTheOffsetBehindIt) {
  EXPECT_EQ(MarkerAt(0xF004), (Bytes{0x00, 0x00, 0xF0, 0x08}));
  EXPECT_EQ(MarkerAt(0xF005), (Bytes{0x00, 0x00, 0x00, 0xF0, 0x0A}));  // pad byte first
  EXPECT_EQ(MarkerAt(0x1FFFE), (Bytes{0x00, 0x02, 0x00, 0x02}));       // high half in use
  // Counting gives the same lengths.
  CodeSink counter;
  for (int i = 0; i < 0xF005; ++i) PutByte(counter, 0);
  PutSplitMarker(counter, 0xF005);
  EXPECT_EQ(counter.offset(), 0xF005u + 5);
}

}  // namespace
}  // namespace zodader
