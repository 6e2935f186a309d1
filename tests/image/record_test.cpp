#include "image/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "image/picture_mode.h"
#include "image/record_decoder.h"
#include "image/scale.h"
#include "samples/pdt_encoder.h"
#include "support/test_pictures.h"

namespace zodader {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::BitmapKind;
using testing::MakeBitmap;

constexpr int32_t kMode160 = 0x10;
constexpr int32_t kMode320 = 0x90;

Bytes Compress(Bytes bitmap, int32_t w2, int32_t h2, int32_t mode = kMode160) {
  PdtImage image;
  image.width = w2;
  image.height = h2;
  image.pixels = bitmap;
  Bytes out(MaxRecordSize(bitmap.size()));
  out.resize(CompressImage(image, mode, out));
  return out;
}

Bytes CompressReference(Bytes bitmap, int32_t w2, int32_t h2, int32_t mode) {
  PdtImage image;
  image.width = w2;
  image.height = h2;
  image.pixels = bitmap;
  Bytes out(MaxRecordSize(bitmap.size()));
  out.resize(CompressImageReference(image, mode, out));
  return out;
}

Bytes CompressOn(SimdPath path, const Bytes& bitmap, int32_t w2, int32_t h2, int32_t mode) {
  PdtImage image;
  image.width = w2;
  image.height = h2;
  image.pixels = std::span<uint8_t>(const_cast<uint8_t*>(bitmap.data()), bitmap.size());
  Bytes out(MaxRecordSize(bitmap.size()));
  out.resize(CompressImageOn(path, image, mode, out));
  return out;
}

// The search paths this machine runs.
std::vector<SimdPath> Paths() {
  std::vector<SimdPath> paths;
  for (SimdPath path : {SimdPath::kPortable, SimdPath::kAvx2}) {
    if (SimdPathAvailable(path)) paths.push_back(path);
  }
  return paths;
}

std::string PathName(SimdPath path) {
  return path == SimdPath::kAvx2 ? "avx2" : "portable";
}

// Every position of `bm`: each path's search answers as the reference.
void ExpectSearchAsReference(const Bytes& bm, const std::array<int32_t, 256>& candidates,
                             const std::string& what) {
  for (size_t c = 0; c <= bm.size(); ++c) {
    const Match ref = FindLongestMatchReference(bm, c, candidates);
    for (SimdPath path : Paths()) {
      const Match fast = FindLongestMatchOn(path, bm, c, candidates);
      ASSERT_EQ(fast.candidate, ref.candidate) << what << " " << PathName(path) << " at " << c;
      ASSERT_EQ(fast.length, ref.length) << what << " " << PathName(path) << " at " << c;
    }
  }
}

Bytes OneRow(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

TEST(RecordCandidates, TablesGiveGrowingDistances) {
  for (int32_t mode : {kMode160, kMode320}) {
    const auto offsets = CandidateOffsets(mode);
    for (size_t k = 1; k < 256; ++k) EXPECT_LT(offsets[k], offsets[k - 1]) << k;
  }
  const auto o160 = CandidateOffsets(kMode160);
  EXPECT_EQ(o160[0], -1);
  EXPECT_EQ(o160[15], -16);
  EXPECT_EQ(o160[16], -18);
  EXPECT_EQ(o160[31], -48);
  EXPECT_EQ(o160[32], -138);
  EXPECT_EQ(o160[47], -160);
  EXPECT_EQ(o160[63], -184);
  EXPECT_EQ(o160[224], -1578);
  EXPECT_EQ(o160[255], -1624);
  const auto o320 = CandidateOffsets(kMode320);
  EXPECT_EQ(o320[31], -48);
  EXPECT_EQ(o320[32], -298);
  EXPECT_EQ(o320[255], -3224);
  EXPECT_EQ(CandidateOffsets(0x80), o320);
  EXPECT_EQ(CandidateOffsets(0x00), o160);
}

// The worked examples, one row each, W2 equal to the number of bytes.
struct Example {
  const char* name;
  Bytes bitmap;
  Bytes record;
};

std::vector<Example> Examples() {
  std::vector<Example> ex;
  ex.push_back({"eight_07", Bytes(8, 0x07), OneRow({0x12, 0x04, 0x01, 0x00, 0x07, 0x60})});
  ex.push_back({"short_match_then_run", OneRow({1, 2, 3, 1, 2, 3, 1, 2, 3, 9}),
                OneRow({0x12, 0x05, 0x01, 0x02, 0x01, 0x02, 0x03, 0x52, 0x00, 0x09})});
  {
    Bytes b;
    for (int r = 0; r < 2; ++r)
      for (int i = 0; i < 10; ++i) b.push_back(static_cast<uint8_t>(i));
    b.push_back(0xAA);
    b.push_back(0xBB);
    ex.push_back({"long_match_with_folded_literals", b,
                  OneRow({0x12, 0x0B, 0x01, 0x09, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                          0x08, 0x09, 0xA7, 0x09, 0xAA, 0xBB})});
  }
  {
    Bytes b;
    for (int i = 0; i < 12; ++i) {
      b.push_back(1);
      b.push_back(2);
    }
    ex.push_back({"long_then_short_with_pad", b,
                  OneRow({0x12, 0x0C, 0x01, 0x01, 0x01, 0x02, 0x8F, 0x01, 0x31, 0x00})});
  }
  // 30 equal bytes: the match of 29 found at 1 is coded as 18, the rest (11,
  // cut to the end of the bitmap) follows from the same candidate.
  ex.push_back({"long_match_cut_to_18_and_to_end", Bytes(30, 0x05),
                OneRow({0x12, 0x0F, 0x01, 0x00, 0x05, 0x8F, 0x00, 0x88, 0x00, 0x00})});
  // Seven literals after a long match are folded into it; eight are a run.
  {
    Bytes b(19, 0x00);
    for (int v : {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}) b.push_back(static_cast<uint8_t>(v));
    ex.push_back({"seven_literals_folded", b,
                  OneRow({0x12, 0x0D, 0x01, 0x00, 0x00, 0xFF, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                          0x66, 0x77})});
    b.erase(b.begin());
    b.push_back(0x88);
    ex.push_back({"eight_literals_as_a_run", b,
                  OneRow({0x12, 0x0D, 0x01, 0x00, 0x00, 0x8E, 0x00, 0x07, 0x11, 0x22, 0x33, 0x44,
                          0x55, 0x66, 0x77, 0x88})});
  }
  // The short/long boundary in length: a match of 8 is short (16 x 8 + 1 - 17
  // = 0x70), one of 9 long (125 + 9 = 0x86, candidate 0), with one pad byte.
  ex.push_back({"short_match_of_8", Bytes(9, 0x07), OneRow({0x12, 0x04, 0x01, 0x00, 0x07, 0x70})});
  ex.push_back({"long_match_of_9", Bytes(10, 0x07),
                OneRow({0x12, 0x05, 0x01, 0x00, 0x07, 0x86, 0x00, 0x00})});
  // The boundary in distance: 16 back is candidate 16, short (16 x 4 + 16 - 17
  // = 0x3F); 18 back is candidate 17 (17 back is none), long (0x81, 16).
  for (const int distinct : {16, 18}) {
    Bytes b;
    for (int i = 0; i < distinct; ++i) b.push_back(static_cast<uint8_t>(0x40 + i));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(0x40 + i));
    Bytes r = {0x12, static_cast<uint8_t>(b.size() / 2), 0x01, static_cast<uint8_t>(distinct - 1)};
    r.insert(r.end(), b.begin(), b.begin() + distinct);
    const Bytes tail = distinct == 16 ? Bytes{0x3F, 0x00} : Bytes{0x81, 0x10};
    r.insert(r.end(), tail.begin(), tail.end());
    ex.push_back(
        {distinct == 16 ? "short_match_from_candidate_16" : "long_match_from_candidate_17", b, r});
  }
  // 34 different bytes twice, then 01 02: 34 literals become a run of 32 and
  // a run of 2; the repeat (34 back, candidate 24) is coded as 18 + 16 and the
  // two literals are folded into the second long match; odd length, one pad.
  {
    Bytes b;
    for (int r = 0; r < 2; ++r)
      for (int i = 0; i < 34; ++i) b.push_back(static_cast<uint8_t>(0x40 + i));
    b.push_back(0x01);
    b.push_back(0x02);
    Bytes r = {0x12, 0x23, 0x01, 0x1F};
    for (int i = 0; i < 32; ++i) r.push_back(static_cast<uint8_t>(0x40 + i));
    for (int v : {0x01, 0x60, 0x61, 0x8F, 0x18, 0xAD, 0x18, 0x01, 0x02, 0x00}) {
      r.push_back(static_cast<uint8_t>(v));
    }
    ex.push_back({"runs_of_32_and_rest", b, r});
  }
  return ex;
}

TEST(RecordCompression, WorkedExamplesByteForByte) {
  for (const Example& e : Examples()) {
    const auto w2 = static_cast<int32_t>(e.bitmap.size());
    EXPECT_EQ(Compress(e.bitmap, w2, 1), e.record) << e.name;
    EXPECT_EQ(CompressReference(e.bitmap, w2, 1, kMode160), e.record) << e.name;
  }
}

TEST(RecordCompression, TwoEqualRowsUseTheRowAbove) {
  Bytes bitmap;
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 160; ++i) bitmap.push_back(static_cast<uint8_t>(i));
  Bytes expected = {0x12, 0x50, 0x02};
  for (int run = 0; run < 5; ++run) {
    expected.push_back(0x1F);
    for (int i = 0; i < 32; ++i) expected.push_back(static_cast<uint8_t>(32 * run + i));
  }
  for (int m = 0; m < 8; ++m) {
    expected.push_back(0x8F);
    expected.push_back(0x2F);
  }
  expected.push_back(0x8D);
  expected.push_back(0x2F);
  EXPECT_EQ(Compress(bitmap, 160, 2), expected);
}

// Rows 0 and 2 equal, row 1 equal to them for 19 columns only: at the start of
// row 2 the row above matches 19 bytes, which ends the search, although two
// rows up matches the whole row.
TEST(RecordCompression, MatchLongerThan18EndsTheSearch) {
  Bytes bitmap(3 * 160);
  for (size_t i = 0; i < 160; ++i) {
    bitmap[i] = static_cast<uint8_t>(i * 37 + 11);
    bitmap[160 + i] = static_cast<uint8_t>(i < 19 ? bitmap[i] : bitmap[i] + 1);
    bitmap[320 + i] = bitmap[i];
  }
  const auto candidates = CandidateOffsets(kMode160);
  const Match ref = FindLongestMatchReference(bitmap, 320, candidates);
  EXPECT_EQ(ref.candidate, 48);
  EXPECT_EQ(ref.length, 19);
  const Match fast = FindLongestMatch(bitmap, 320, candidates);
  EXPECT_EQ(fast.candidate, 48);
  EXPECT_EQ(fast.length, 19);
  // At 339 two rows up is the only match left, to the end of the bitmap.
  const Match later = FindLongestMatch(bitmap, 339, candidates);
  EXPECT_EQ(later.candidate, 80);
  EXPECT_EQ(later.length, 141);
  // Row 0: five literal runs. Row 1: 18 from above, then 142 literals. Row 2:
  // 18 from above (the match of 19 cut), then two rows up to the end.
  Bytes expected = {0x12, 0x50, 0x03};
  const auto runs = [&](size_t from, size_t count) {
    while (count > 0) {
      const size_t r = std::min<size_t>(count, 32);
      expected.push_back(static_cast<uint8_t>(r - 1));
      expected.insert(expected.end(), bitmap.begin() + static_cast<std::ptrdiff_t>(from),
                      bitmap.begin() + static_cast<std::ptrdiff_t>(from + r));
      from += r;
      count -= r;
    }
  };
  runs(0, 160);
  expected.insert(expected.end(), {0x8F, 0x2F});
  runs(178, 142);
  expected.insert(expected.end(), {0x8F, 0x2F});
  for (int i = 0; i < 7; ++i) expected.insert(expected.end(), {0x8F, 0x4F});
  expected.insert(expected.end(), {0x8D, 0x4F, 0x00});
  EXPECT_EQ(Compress(bitmap, 160, 3), expected);
}

TEST(RecordCompression, HeaderBytes) {
  // 320 mode: 146; W2 / 2; H2 keeps its low 8 bits.
  const Bytes r = Compress(Bytes(2 * 300, 0x33), 2, 300, kMode320);
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[0], 0x92);
  EXPECT_EQ(r[1], 0x01);
  EXPECT_EQ(r[2], 300 & 0xFF);
  // An empty bitmap: the opening literal is the first byte of the pixel buffer.
  PdtImage empty;
  uint8_t buffer[1] = {0x5A};
  empty.pixels = buffer;
  for (auto [h2, mode, first] : {std::tuple{0, kMode160, 0x12}, std::tuple{7, kMode320, 0x92}}) {
    empty.height = h2;
    Bytes out(MaxRecordSize(0));
    out.resize(CompressImage(empty, mode, out));
    EXPECT_EQ(out, (Bytes{static_cast<uint8_t>(first), 0x00, static_cast<uint8_t>(h2), 0x00, 0x5A,
                          0x00}));
  }
  // Two bytes: one run (a copy of 1 is no match).
  EXPECT_EQ(Compress(Bytes{0x42, 0x42}, 2, 1), (Bytes{0x12, 0x01, 0x01, 0x01, 0x42, 0x42}));
}

TEST(RecordCompression, FoldingOnlyAfterALongMatch) {
  // Long match (12 x 00 from 1 back), 2 literals folded, then a short match;
  // its literal follows as a run because a short match cannot carry it.
  Bytes b(13, 0x00);
  for (int v : {0x11, 0x22, 0x11, 0x22, 0x11, 0x22, 0x33}) b.push_back(static_cast<uint8_t>(v));
  // W2 = 20: 00 | long 12 from 1 back | 11 22 folded | short 4 from 2 back | 33
  EXPECT_EQ(Compress(b, 20, 1),
            (Bytes{0x12, 0x0A, 0x01, 0x00, 0x00, 0xA9, 0x00, 0x11, 0x22, 0x31, 0x00, 0x33}));
}

// Every position of many bitmaps: the fast search answers exactly as the
// straightforward one.
TEST(RecordMatchSearch, FastEqualsReferenceAtEveryPosition) {
  const BitmapKind kinds[] = {BitmapKind::kRandom,      BitmapKind::kFewColours,
                              BitmapKind::kFlat,        BitmapKind::kRepeatingRows,
                              BitmapKind::kShiftedRows, BitmapKind::kScene};
  struct Size {
    int32_t w, h;
  };
  const Size sizes[] = {{160, 12}, {320, 14}, {50, 7}, {2, 1}, {4, 300}, {162, 11}};
  size_t compared = 0;
  for (int32_t mode : {kMode160, kMode320}) {
    const auto candidates = CandidateOffsets(mode);
    for (BitmapKind kind : kinds) {
      for (const Size& s : sizes) {
        const Bytes bm =
            MakeBitmap(kind, 7 + static_cast<uint64_t>(s.w), s.w, s.h, mode == kMode320);
        ExpectSearchAsReference(bm, candidates,
                                "mode " + std::to_string(mode) + " kind " +
                                    std::to_string(static_cast<int>(kind)) + " size " +
                                    std::to_string(s.w) + "x" + std::to_string(s.h));
        compared += bm.size() + 1;
      }
    }
  }
  EXPECT_GT(compared, 100000u);
}

// Repeating patterns whose repeats break after 16 to 21 equal bytes, so that
// the first candidates, a row back and two rows back, match just fewer, just
// as many or just more bytes than a code can take, at every start; with the
// rows below the first copies of it or not (a copy lets a later candidate beat
// the first ones), in bitmaps whose length ends runs at several distances
// from the end.
TEST(RecordMatchSearch, FastEqualsReferenceAroundTheLongestCode) {
  for (int32_t mode : {kMode160, kMode320}) {
    const auto candidates = CandidateOffsets(mode);
    const size_t row = mode == kMode320 ? 320 : 160;
    for (size_t period : {size_t{1}, size_t{2}, size_t{3}, size_t{16}, row, 2 * row}) {
      for (size_t run : {16, 17, 18, 19, 20, 21}) {
        for (size_t length : {row * 11 + 5, row * 11 + 37}) {
          for (bool copied : {false, true}) {
            Bytes bm(length);
            for (size_t i = 0; i < length; ++i) {
              bm[i] = static_cast<uint8_t>((i % period) * 7 + 1);
              // A break differs from the bytes of the 50 breaks before it.
              if (i % (run + 1) == run) bm[i] = static_cast<uint8_t>(200 + (i / (run + 1)) % 50);
              if (copied && i >= row) bm[i] = bm[i - row];
            }
            ExpectSearchAsReference(bm, candidates,
                                    "mode " + std::to_string(mode) + " period " +
                                        std::to_string(period) + " run " + std::to_string(run) +
                                        " length " + std::to_string(length) +
                                        (copied ? " copied" : ""));
            for (SimdPath path : Paths()) {
              ASSERT_EQ(CompressOn(path, bm, static_cast<int32_t>(row), 11, mode),
                        CompressReference(bm, static_cast<int32_t>(row), 11, mode))
                  << PathName(path) << " period " << period << " run " << run;
            }
          }
        }
      }
    }
  }
}

// Candidate tables of other shapes take the candidate-by-candidate path; one
// of the usual shape with other distances takes the windowed one.
TEST(RecordMatchSearch, FastEqualsReferenceForOtherTables) {
  std::array<std::array<int32_t, 256>, 4> tables{};
  const auto standard = CandidateOffsets(kMode160);
  for (size_t k = 0; k < 256; ++k) {
    tables[0][k] = standard[255 - k];                          // farthest first
    tables[1][k] = static_cast<int32_t>(k % 7) - 3;            // zero and positive offsets
    tables[2][k] = -static_cast<int32_t>(1 + (k * 97) % 300);  // unordered
    tables[3][k] = standard[k] - 1;                            // every distance one more
  }
  for (const auto& table : tables) {
    for (BitmapKind kind :
         {BitmapKind::kFewColours, BitmapKind::kFlat, BitmapKind::kRepeatingRows}) {
      ExpectSearchAsReference(MakeBitmap(kind, 3, 40, 20), table,
                              "kind " + std::to_string(static_cast<int>(kind)));
    }
  }
  ExpectSearchAsReference(MakeBitmap(BitmapKind::kRepeatingRows, 5, 160, 14), tables[3],
                          "shifted table");
}

// Whole records: the compressor gives the same bytes with either search, and
// the independent decoder gets the bitmap back.
TEST(RecordCompression, RoundTripsThroughTheDecoder) {
  const BitmapKind kinds[] = {BitmapKind::kRandom,      BitmapKind::kFewColours,
                              BitmapKind::kFlat,        BitmapKind::kRepeatingRows,
                              BitmapKind::kShiftedRows, BitmapKind::kScene};
  struct Size {
    int32_t w, h;
  };
  const Size sizes[] = {{160, 120}, {320, 240}, {162, 31}, {2, 1}, {8, 3}, {510, 2}, {40, 255}};
  for (int32_t mode : {kMode160, kMode320}) {
    for (BitmapKind kind : kinds) {
      for (const Size& s : sizes) {
        for (uint64_t seed : {1u, 2u}) {
          const Bytes bm = MakeBitmap(kind, seed, s.w, s.h, mode == kMode320);
          const Bytes record = Compress(bm, s.w, s.h, mode);
          const std::string what = "mode " + std::to_string(mode) + " kind " +
                                   std::to_string(static_cast<int>(kind)) + " " +
                                   std::to_string(s.w) + "x" + std::to_string(s.h);
          ASSERT_EQ(CompressReference(bm, s.w, s.h, mode), record) << what;
          for (SimdPath path : Paths()) {
            ASSERT_EQ(CompressOn(path, bm, s.w, s.h, mode), record)
                << what << " " << PathName(path);
          }
          ASSERT_EQ(record.size() % 2, 0u) << what;
          ASSERT_LE(record.size(), MaxRecordSize(bm.size())) << what;
          const auto decoded = DecodeImageRecord(record);
          ASSERT_TRUE(decoded.has_value()) << what;
          EXPECT_EQ(decoded->mode_byte, (mode + 2) & 0xFF);
          EXPECT_EQ(decoded->width, s.w);
          EXPECT_EQ(decoded->height, s.h);
          ASSERT_EQ(decoded->bitmap, bm) << what;
          // At most the one pad byte, and it is 0.
          ASSERT_GE(decoded->stream_end + 1, record.size()) << what;
          if (decoded->stream_end < record.size()) {
            EXPECT_EQ(record.back(), 0);
          }
        }
      }
    }
  }
}

TEST(RecordDecoder, RefusesBrokenRecords) {
  const struct {
    const char* name;
    Bytes record;
  } cases[] = {
      {"placeholder", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"too short", {0x12, 0x01}},
      {"stream missing", {0x12, 0x01, 0x01}},
      {"literal past the record", {0x12, 0x02, 0x01, 0x03, 0x01, 0x02}},
      {"copy before the start", {0x12, 0x02, 0x01, 0x00, 0x05, 0x31}},
      {"copy past the bitmap", {0x12, 0x01, 0x01, 0x00, 0x05, 0x20}},
      {"long match without candidate", {0x12, 0x04, 0x01, 0x00, 0x05, 0x85}},
      {"row candidate before the start", {0x12, 0x04, 0x01, 0x00, 0x05, 0x85, 0x20}},
      {"folded literals past the bitmap", {0x12, 0x02, 0x01, 0x00, 0x05, 0x90, 0x00, 0x01}},
      {"literal run past the bitmap", {0x12, 0x01, 0x01, 0x02, 0x05, 0x06, 0x07}},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeImageRecord(c.record).has_value()) << c.name;
  // And one that is fine: 00 05, copy 3 from 1 back: 4 bytes of 05.
  const auto ok = DecodeImageRecord(Bytes{0x12, 0x02, 0x01, 0x00, 0x05, 0x20});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->bitmap, Bytes(4, 0x05));
}

TEST(RecordDecoder, RowCandidatesFollowTheModeBit) {
  // Candidate 47 is the pixel straight above: 160 or 320 back.
  for (int mode_byte : {0x12, 0x92}) {
    const size_t row = mode_byte == 0x92 ? 320 : 160;
    Bytes record = {static_cast<uint8_t>(mode_byte), static_cast<uint8_t>(row / 2), 0x02};
    Bytes expected;
    // First row: literal runs of i & 0x7F.
    for (size_t i = 0; i < row; i += 32) {
      record.push_back(0x1F);
      for (size_t j = 0; j < 32; ++j) {
        record.push_back(static_cast<uint8_t>((i + j) & 0x7F));
        expected.push_back(static_cast<uint8_t>((i + j) & 0x7F));
      }
    }
    // Second row: copies of 16 from candidate 47.
    for (size_t i = 0; i < row; i += 16) {
      record.push_back(0x8D);
      record.push_back(0x2F);
    }
    expected.insert(expected.end(), expected.begin(), expected.end());
    const auto decoded = DecodeImageRecord(record);
    ASSERT_TRUE(decoded.has_value()) << mode_byte;
    EXPECT_EQ(decoded->bitmap, expected);
  }
}

// The whole road of a picture: PDT file, decoded, reduced, compressed, and
// decoded again by the player's side.
TEST(RecordCompression, PictureRoundTrip) {
  const struct {
    int32_t w, h;
    bool masked;
  } pictures[] = {{640, 480, true}, {641, 203, false}, {5, 3, true}};
  for (const auto& p : pictures) {
    const Bytes file = samples::EncodePdt(p.w, p.h, testing::MakeScenePicture(8, p.w, p.h),
                                          p.masked ? testing::MakeSceneMask(p.w, p.h) : Bytes{});
    for (int32_t mode : {kMode160, kMode320}) {
      Bytes pixels(kPixelBufferBytes), mask(kMaskBufferBytes);
      PdtImage image;
      image.file = file;
      image.pixels = pixels;
      image.mask = mask;
      ASSERT_EQ(DecodePdt(image), PdtResult::kOk);
      ScaleImage(image, mode);
      const size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
      Bytes record(MaxRecordSize(n));
      record.resize(CompressImage(image, mode, record));
      const auto decoded = DecodeImageRecord(record);
      ASSERT_TRUE(decoded.has_value()) << p.w << "x" << p.h << " mode " << mode;
      EXPECT_EQ(decoded->width, image.width);
      EXPECT_EQ(decoded->height, image.height);
      EXPECT_TRUE(std::equal(decoded->bitmap.begin(), decoded->bitmap.end(), pixels.begin()));
      EXPECT_EQ(decoded->bitmap.size(), n);
    }
  }
}

}  // namespace
}  // namespace zodader

namespace zodader {
namespace {

// A record buffer under MaxRecordSize, or a pixel buffer shorter than the
// bitmap, is refused with length 0 before anything is written.
TEST(RecordCompression, RefusesBuffersTooSmall) {
  Bytes bitmap(40 * 3, 0x21);
  PdtImage image;
  image.width = 40;
  image.height = 3;
  image.pixels = bitmap;
  for (auto compress : {CompressImage, CompressImageReference}) {
    Bytes out(MaxRecordSize(bitmap.size()), 0xAB);
    EXPECT_GT(compress(image, kMode160, out), 0u);
    Bytes short_out(MaxRecordSize(bitmap.size()) - 1, 0xAB);
    EXPECT_EQ(compress(image, kMode160, short_out), 0u);
    EXPECT_EQ(short_out, Bytes(short_out.size(), 0xAB));
    PdtImage short_bitmap = image;
    short_bitmap.pixels = std::span<uint8_t>(bitmap).first(bitmap.size() - 1);
    EXPECT_EQ(compress(short_bitmap, kMode160, out), 0u);
  }
}

}  // namespace
}  // namespace zodader

namespace zodader {
namespace {

// Each mode of the table is what the converter uses for its DisplayMode
// value: the factor, the record's first byte and the row candidates; values
// outside the table convert by their bit 7.
TEST(PictureModes, TheTableDrivesTheConversion) {
  std::vector<uint8_t> bitmap = {1, 2};
  PdtImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = bitmap;
  std::vector<uint8_t> out(16);
  for (const PictureMode& mode : kPictureModes) {
    EXPECT_EQ(ScaleFactor(mode.display_mode), mode.factor) << mode.name;
    ASSERT_GT(CompressImage(image, mode.display_mode, out), 0u);
    EXPECT_EQ(out[0], mode.header_byte) << mode.name;
    EXPECT_EQ(PictureModeOfHeaderByte(mode.header_byte), &mode);
    const auto offsets = CandidateOffsets(mode.display_mode);
    for (size_t row = 1; row < 8; ++row) {
      // FINE_OFFSETS[15] is 0: that candidate is the row distance itself.
      EXPECT_EQ(offsets[32 * row + 15], mode.row_offsets[row]) << mode.name << " row " << row;
    }
  }
  EXPECT_EQ(kPictureModes[0].name, "160x160");
  EXPECT_EQ(kPictureModes[0].header_byte, 0x12);
  EXPECT_EQ(kPictureModes[1].name, "320x320");
  EXPECT_EQ(kPictureModes[1].header_byte, 0x92);
  EXPECT_EQ(&PictureModeFor(0x00), &kPictureModes[0]);
  EXPECT_EQ(&PictureModeFor(0x81), &kPictureModes[1]);
  EXPECT_EQ(RecordHeaderByte(0x81), 0x83);
  EXPECT_EQ(PictureModeOfHeaderByte(0x13), nullptr);
  EXPECT_EQ(PictureModeOfHeaderByte(0xFF), nullptr);
}

}  // namespace
}  // namespace zodader
