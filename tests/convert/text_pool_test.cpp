#include "convert/text_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/text_pool_reference.h"
#include "samples/scenario_assembler.h"

namespace zodader {
namespace {

using samples::ScenarioAssembler;

// Joins pieces (operator+ on temporaries trips a false -Wrestrict in g++ 12).
std::string Cat(std::initializer_list<std::string_view> pieces) {
  std::string s;
  for (auto p : pieces) s.append(p);
  return s;
}

std::string Normalized(std::string_view text) {
  std::array<uint8_t, kMaxTextBytes + 1> buf;
  const size_t n = NormalizeText(text, buf);
  EXPECT_EQ(buf[n], 0);
  return std::string(reinterpret_cast<const char*>(buf.data()), n);
}

// Shift-JIS bytes of the characters used below.
constexpr std::string_view kStarA = "\x81\x96\x82\x60";  // "＊Ａ"
constexpr std::string_view kStarB = "\x81\x96\x82\x61";  // "＊Ｂ"
constexpr std::string_view kStarC = "\x81\x96\x82\x62";  // "＊Ｃ"
constexpr std::string_view kStarD = "\x81\x96\x82\x63";  // "＊Ｄ"
constexpr std::string_view kStarE = "\x81\x96\x82\x64";  // "＊Ｅ"
constexpr std::string_view kKanji = "\x8a\xbf\x8e\x9a";  // "漢字" (not in the table)
constexpr std::string_view kGa = "\x82\xaa";             // "が" (voiced: stays)
constexpr std::string_view kKatakanaA = "\x83\x41";      // "ア" (katakana: stays)

struct NormCase {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(TextPoolNormalize, SubstitutesNarrowsAndRemoves) {
  const std::vector<NormCase> cases = {
      {"placeholder A", std::string(kStarA), "\x83\x86\x83\x78"},
      {"placeholder B", std::string(kStarB), "\x83\x6c\x83\x74"},
      {"placeholder C", std::string(kStarC), "\x83\x92\x83\x5a"},
      {"placeholder D", std::string(kStarD), "\xd2\x82\xae\xc4"},
      // "＊Ｅ" is no placeholder: "＊" stays two bytes, "Ｅ" narrows to 0x45.
      {"not a placeholder", std::string(kStarE), "\x81\x96\x45"},
      // A one-byte character in front shifts the pairing: nothing is recognised.
      {"shifted pairing", Cat({"x", kStarA}), Cat({"x", kStarA})},
      {"placeholder after a two-byte character", Cat({kKanji, kStarA}),
       Cat({kKanji, "\x83\x86\x83\x78"})},
      {"brackets removed", "\x81\x79\x82\xa0\x81\x7a", "\xb1"},  // "【あ】"
      {"only brackets", "\x81\x79\x81\x7a", ""},                 // "【】"
      {"double brackets", "\x81\x77\x82\x60\x81\x78", "[A]"},    // "『Ａ』"
      {"space and punctuation", "\x81\x40\x81\x42\x81\x75\x81\x76\x81\x41\x81\x63",
       "\xa0\xa1\xa2\xa3\xa4\xa5"},                                       // "　。「」、…"
      {"wo and small kana", "\x82\xf0\x82\x9f\x82\xc1", "\xa6\xa7\xaf"},  // "をぁっ"
      {"long vowel", "\x81\x5b", "\xb0"},                                 // "ー"
      {"first and last plain kana", "\x82\xa0\x82\xf1", "\xb1\xdd"},      // "あん"
      {"ha hi fu", "\x82\xcd\x82\xd0\x82\xd3", "\xca\xcb\xcc"},           // "はひふ"
      {"digits letters marks", "\x82\x4f\x82\x58\x82\x60\x82\x79\x82\x81\x82\x9a\x81\x49\x81\x48",
       "09AZaz!?"},
      {"round brackets", "\x81\x69\x81\x6a", "()"},
      {"voiced kana, katakana and kanji stay", Cat({kGa, kKatakanaA, kKanji}),
       Cat({kGa, kKatakanaA, kKanji})},
      // An odd length: the last byte pairs with the NUL and is copied.
      {"odd length", "\x82\x60Z", "AZ"},
      {"odd length with a lead byte last", "\x82\x60\x82", "A\x82"},
      // A character at an odd offset is not narrowed.
      {"narrowing pairs from the start", "Z\x82\x60", "Z\x82\x60"},
      {"replacement names are not narrowed", Cat({kStarD, "\x82\x60"}),
       "\xd2\x82\xae\xc4"
       "A"},
      {"placeholder cut by the end", "\x81\x96\x82", "\x81\x96\x82"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Normalized(c.input), c.expected) << c.what;
  }
}

TEST(TextPoolNormalize, NarrowingTableHasItsShape) {
  ASSERT_EQ(kNarrowingTable.size(), 132u);
  for (size_t i = 0; i < 130; ++i) EXPECT_NE(kNarrowingTable[i].replacement, kRemoved) << i;
  EXPECT_EQ(kNarrowingTable[130].code, 0x8179);
  EXPECT_EQ(kNarrowingTable[131].code, 0x817A);
  EXPECT_EQ(kNarrowingTable[130].replacement, kRemoved);
  EXPECT_EQ(kNarrowingTable[131].replacement, kRemoved);
  // Rows 17-61 run through the one-byte katakana 0xB1 to 0xDD.
  for (size_t i = 17; i <= 61; ++i) EXPECT_EQ(kNarrowingTable[i].replacement, 0xB1 + (int)i - 17);
  // Every row narrows as a text of its own.
  for (const auto& row : kNarrowingTable) {
    const char text[2] = {static_cast<char>(row.code >> 8), static_cast<char>(row.code & 0xFF)};
    const std::string expected =
        row.replacement == kRemoved ? "" : std::string(1, static_cast<char>(row.replacement));
    EXPECT_EQ(Normalized(std::string_view(text, 2)), expected) << std::hex << row.code;
  }
}

// The one-pass normaliser against the two steps, on texts of placeholders (whole,
// cut short, at odd offsets), narrowed and removed characters, other pairs,
// NULs, odd lengths and texts past 255 bytes.
TEST(TextPoolNormalize, OnePassGivesTheTwoStepsForm) {
  const std::vector<std::string> pieces = {std::string(kStarA),
                                           std::string(kStarB),
                                           std::string(kStarC),
                                           std::string(kStarD),
                                           std::string(kStarE),
                                           "\x81\x96",
                                           "\x81",
                                           "\x96",
                                           "\x82\x60",
                                           "\x81\x79",
                                           "\x81\x7a",
                                           "\x82\xa0",
                                           "\x81\x40",
                                           std::string(kKanji),
                                           std::string(kGa),
                                           "a",
                                           "Z9",
                                           std::string(1, '\0'),
                                           "\xff\x82",
                                           "\x83\x86\x83\x78"};
  std::mt19937 rng(2024);
  std::vector<std::string> texts = {"", "a", std::string(kStarA), std::string(kStarA).substr(0, 3)};
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int parts = static_cast<int>(rng() % 12);
    for (int p = 0; p < parts; ++p) text += pieces[rng() % pieces.size()];
    if (rng() % 40 == 0) {
      for (int k = static_cast<int>(rng() % 300); k > 0; --k) text += static_cast<char>(rng());
    }
    texts.push_back(std::move(text));
  }
  for (const std::string& text : texts) {
    std::array<uint8_t, kMaxTextBytes + 1> fast, reference;
    fast.fill(0xEE);
    reference.fill(0xEE);
    const size_t n = NormalizeText(text, fast);
    ASSERT_EQ(n, NormalizeTextReference(text, reference)) << ::testing::PrintToString(text);
    for (size_t i = 0; i <= n; ++i) {
      ASSERT_EQ(fast[i], reference[i]) << "byte " << i << " of " << ::testing::PrintToString(text);
    }
  }
}

TEST(TextPoolNormalize, EveryPairAsTheReference) {
  // Every pair of bytes alone, behind an ASCII byte (so that it is read as a
  // pair only at an even offset) and in front of one, against the two steps.
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    const std::string pair = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    for (const std::string& text : {pair, "ab" + pair, "a" + pair, pair + "z"}) {
      std::array<uint8_t, kMaxTextBytes + 1> fast, reference;
      const size_t n = NormalizeText(text, fast);
      ASSERT_EQ(n, NormalizeTextReference(text, reference)) << std::hex << code;
      ASSERT_EQ(0, std::memcmp(fast.data(), reference.data(), n + 1)) << std::hex << code;
    }
  }
}

TEST(TextPoolNormalize, CutsAt255BytesAndAtANul) {
  const std::string long_text(300, 'q');
  EXPECT_EQ(Normalized(long_text), std::string(255, 'q'));
  // A placeholder that straddles byte 255 is cut before substitution.
  std::string straddle(254, 'q');
  straddle += kStarA;
  EXPECT_EQ(Normalized(straddle), std::string(254, 'q') + "\x81");
  EXPECT_EQ(Normalized(std::string_view("ab\0cd", 5)), "ab");
}

TEST(TextPool, PoolsEqualNormalisedTextsOnce) {
  TextPool pool;
  EXPECT_EQ(pool.InternText("\x82\x60\x82\x50"), 0u);  // "Ａ１"
  EXPECT_EQ(pool.InternText("A1"), 0u);
  EXPECT_EQ(pool.InternText("B"), 1u);
  EXPECT_EQ(pool.InternText("\x82\x60\x82\x50"), 0u);
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_EQ(pool.Text(0), "A1");
  EXPECT_EQ(pool.FindIndex("\x82\x60"
                           "1"),
            0u);
  // "Ｂ" at an odd offset is not narrowed, so this is another text.
  EXPECT_EQ(pool.FindIndex("A\x82\x61"), kNoTextIndex);
  EXPECT_EQ(pool.FindIndex("C"), kNoTextIndex);
  // A text over 255 bytes is the same text as its first 255 bytes.
  const uint32_t cut = pool.InternText(std::string(255, 'z'));
  EXPECT_EQ(pool.InternText(std::string(400, 'z')), cut);
}

TEST(TextPool, EmptyTextHasASlotAndAnAddress) {
  TextPool pool;
  EXPECT_EQ(pool.InternText("AB"), 0u);
  EXPECT_EQ(pool.InternText(""), 1u);
  EXPECT_EQ(pool.InternText("\x81\x79\x81\x7a"), 1u);  // "【】" normalises to the empty text
  EXPECT_EQ(pool.InternText("C"), 2u);                 // the next new text gets a slot of its own
  ASSERT_TRUE(pool.LayOutTextPool());
  EXPECT_EQ(pool.FindTextAddress("AB"), 2u);
  EXPECT_EQ(pool.FindTextAddress(""), 5u);
  EXPECT_EQ(pool.FindTextAddress("\x81\x79\x81\x7a"), 5u);
  EXPECT_EQ(pool.FindTextAddress("C"), 6u);
  const std::vector<uint8_t> expected = {0, 0, 'A', 'B', 0, 0, 'C', 0};
  EXPECT_EQ(std::vector<uint8_t>(pool.TextArea().begin(), pool.TextArea().end()), expected);
}

TEST(TextPool, SmallPoolIsOneRecord) {
  TextPool pool;
  pool.InternText("AB");
  pool.InternText("\x82\x62");  // "Ｃ"
  ASSERT_TRUE(pool.LayOutTextPool());
  // Two zero bytes, "AB", "C", one pad byte.
  const std::vector<uint8_t> expected = {0, 0, 'A', 'B', 0, 'C', 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(pool.TextArea().begin(), pool.TextArea().end()), expected);
  EXPECT_EQ(pool.TextLength(), 8u);
  EXPECT_EQ(pool.RecordCount(), 1u);
  ASSERT_EQ(pool.TextRecordTable().size(), 2u);
  EXPECT_EQ(pool.TextRecordTable()[0].data_position, 0u);
  EXPECT_EQ(pool.TextRecordTable()[0].unique_id, 0x34F500u);
  EXPECT_EQ(pool.TextRecordTable()[1].data_position, 8u);
  EXPECT_EQ(pool.TextRecordTable()[1].unique_id, 0x34F501u);
  EXPECT_EQ(pool.FindTextAddress("AB"), 2u);
  EXPECT_EQ(pool.FindTextAddress("C"), 2u + 3u);
}

TEST(TextPool, EmptyPool) {
  TextPool pool;
  ASSERT_TRUE(pool.LayOutTextPool());
  EXPECT_EQ(pool.TextLength(), 2u);
  EXPECT_EQ(pool.RecordCount(), 1u);
  ASSERT_EQ(pool.TextRecordTable().size(), 2u);
  EXPECT_EQ(pool.TextRecordTable()[1].data_position, 2u);
}

// Distinct ASCII texts of `length` bytes (none of their pairs is narrowed).
std::string Filler(size_t index, size_t length) {
  std::string s = Cat({"t", std::to_string(index), "-"});
  s.resize(length, 'x');
  return s;
}

// 128 texts of 255 bytes with their NULs take the area to 32,642; one more
// text of `last_bytes` bytes (NUL included) ends at 32,642 + last_bytes.
TextPool PoolEndingAt(size_t last_bytes) {
  TextPool pool;
  for (size_t i = 0; i < 128; ++i) pool.InternText(Filler(i, 254));
  pool.InternText(Filler(999, last_bytes - 1));
  pool.InternText("next");
  return pool;
}

TEST(TextPool, RecordClosesAtAnEvenPosition) {
  TextPool pool = PoolEndingAt(158);  // the record's last text ends at 32,800
  ASSERT_TRUE(pool.LayOutTextPool());
  EXPECT_EQ(pool.Address(128), 2u + 128 * 255);
  EXPECT_EQ(pool.FindTextAddress("next"), 0x00010000u);
  EXPECT_EQ(pool.RecordCount(), 2u);
  ASSERT_EQ(pool.TextRecordTable().size(), 3u);
  EXPECT_EQ(pool.TextRecordTable()[1].data_position, 32800u);
  EXPECT_EQ(pool.TextRecordTable()[2].data_position, 32800u + 6u);  // "next" and its NUL, even
  EXPECT_EQ(pool.TextRecordTable()[2].unique_id, 0x34F502u);
  const auto area = pool.TextArea();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data()) + 32800, 5),
            std::string("next\0", 5));
}

TEST(TextPool, RecordClosesWithAPadByteAtAnOddPosition) {
  TextPool pool = PoolEndingAt(159);  // ends at 32,801
  ASSERT_TRUE(pool.LayOutTextPool());
  EXPECT_EQ(pool.FindTextAddress("next"), 0x00010000u);
  EXPECT_EQ(pool.TextRecordTable()[1].data_position, 32802u);
  EXPECT_EQ(pool.TextArea()[32800], 0u);  // the text's NUL
  EXPECT_EQ(pool.TextArea()[32801], 0u);  // the pad byte
  EXPECT_EQ(pool.TextArea()[32802], 'n');
  EXPECT_EQ(pool.TextLength(), 32802u + 6u);
}

TEST(TextPool, RecordStaysOpenUpTo32768) {
  // 2 + 128 * 255 + 127 = 32,769 would close; 126 bytes end exactly at 32,768.
  TextPool pool = PoolEndingAt(126);
  ASSERT_TRUE(pool.LayOutTextPool());
  EXPECT_EQ(pool.FindTextAddress("next"), 32768u);
  // "next" carries the record past 32,768 and stays in it: 32,773, padded.
  EXPECT_EQ(pool.RecordCount(), 2u);
  EXPECT_EQ(pool.TextRecordTable()[1].data_position, 32774u);
}

TEST(TextPool, RecordClosedByTheLastTextLeavesAnEmptyLastRecord) {
  TextPool pool;
  for (size_t i = 0; i < 129; ++i) pool.InternText(Filler(i, 254));  // ends at 32,897
  ASSERT_TRUE(pool.LayOutTextPool());
  EXPECT_EQ(pool.RecordCount(), 2u);
  ASSERT_EQ(pool.TextRecordTable().size(), 3u);
  EXPECT_EQ(pool.TextRecordTable()[1].data_position, 32898u);
  EXPECT_EQ(pool.TextRecordTable()[2].data_position, 32898u);
  EXPECT_EQ(pool.TextLength(), 32898u);
}

// The layout of the pool as a plain scan over the texts in index order.
struct ReferenceLayout {
  std::vector<uint32_t> addresses;
  std::vector<uint32_t> records{0};
  size_t length = 0;
};
ReferenceLayout LayOut(const std::vector<std::string>& texts) {
  ReferenceLayout r;
  size_t pos = 2;
  uint32_t record = 0;
  size_t record_start = 0;
  for (const auto& t : texts) {
    r.addresses.push_back((record << 16) | static_cast<uint32_t>(pos - record_start));
    pos += t.size() + 1;
    if (pos - record_start > 32768) {
      pos += pos % 2;
      ++record;
      record_start = pos;
      r.records.push_back(static_cast<uint32_t>(pos));
    }
  }
  r.length = pos + pos % 2;
  r.records.push_back(static_cast<uint32_t>(r.length));
  return r;
}

TEST(TextPool, HashIndexAgreesWithALinearScan) {
  // Texts from a small alphabet with full-width twins, placeholders and
  // brackets, so that many of them normalise alike.
  const std::vector<std::string> pieces = {"A",
                                           "\x82\x60",
                                           "1",
                                           "\x82\x50",
                                           std::string(kStarA),
                                           "\x83\x86\x83\x78",
                                           "\x81\x79",
                                           "\x81\x7a",
                                           "\x82\xa0",
                                           "\xb1",
                                           "x",
                                           "\x8a\xbf",
                                           "[",
                                           "\x81\x77"};
  std::mt19937 rng(12345);
  TextPool pool;
  std::vector<std::string> linear;  // normalised texts in index order
  std::vector<std::string> first;   // the first text given for each index
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int parts = static_cast<int>(rng() % 7);
    for (int p = 0; p < parts; ++p) text += pieces[rng() % pieces.size()];
    if (rng() % 50 == 0) text += std::string(rng() % 300, 'w');
    const std::string norm = Normalized(text);
    uint32_t expected = static_cast<uint32_t>(linear.size());
    for (size_t k = 0; k < linear.size(); ++k) {
      if (linear[k] == norm) {
        expected = static_cast<uint32_t>(k);
        break;
      }
    }
    if (expected == linear.size()) {
      linear.push_back(norm);
      first.push_back(text);
    }
    ASSERT_EQ(pool.InternText(text), expected) << n;
  }
  ASSERT_EQ(pool.size(), linear.size());
  ASSERT_TRUE(pool.LayOutTextPool());
  const ReferenceLayout ref = LayOut(linear);
  ASSERT_GT(ref.records.size(), 3u);  // several records
  for (uint32_t i = 0; i < linear.size(); ++i) {
    ASSERT_EQ(pool.Text(i), linear[i]);
    ASSERT_EQ(pool.Address(i), ref.addresses[i]) << i;
    // Looked up by the text as given: normalising twice may pair bytes anew.
    ASSERT_EQ(pool.FindTextAddress(first[i]), ref.addresses[i]) << i;
    // A text never given that normalises alike ("【" is removed).
    if (first[i].size() < 200) {
      ASSERT_EQ(pool.FindTextAddress("\x81\x79" + first[i]), ref.addresses[i]) << i;
    }
  }
  EXPECT_EQ(pool.TextLength(), ref.length);
  ASSERT_EQ(pool.TextRecordTable().size(), ref.records.size());
  for (size_t j = 0; j < ref.records.size(); ++j) {
    EXPECT_EQ(pool.TextRecordTable()[j].data_position, ref.records[j]) << j;
  }
  // Every address points at its text with its NUL inside the area.
  for (uint32_t i = 0; i < linear.size(); ++i) {
    const uint32_t a = pool.Address(i);
    const size_t at = pool.TextRecordTable()[a >> 16].data_position + (a & 0xFFFF);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(pool.TextArea().data()) + at), linear[i]);
  }
  EXPECT_EQ(pool.misses(), 0u);
}

TEST(TextPool, UnknownTextIsNotAddedAfterTheLayout) {
  TextPool pool;
  pool.InternText("known");
  ASSERT_TRUE(pool.LayOutTextPool());
  EXPECT_EQ(pool.FindTextAddress("unknown"), 0u);
  EXPECT_EQ(pool.size(), 1u);
  EXPECT_EQ(pool.misses(), 1u);
}

TEST(TextPoolLimits, MoreThan65535TextsFail) {
  TextPool pool;
  for (uint32_t i = 0; i < kMaxTexts; ++i) ASSERT_EQ(pool.InternText(std::to_string(i)), i);
  EXPECT_EQ(pool.error(), TextPoolError::kNone);
  EXPECT_EQ(pool.InternText("7"), 7u);  // known texts are still found
  EXPECT_EQ(pool.InternText("one too many"), kNoTextIndex);
  EXPECT_EQ(pool.error(), TextPoolError::kTooManyTexts);
  EXPECT_EQ(pool.size(), kMaxTexts);
  EXPECT_FALSE(pool.LayOutTextPool());
  EXPECT_FALSE(pool.laid_out());
  EXPECT_TRUE(pool.TextRecordTable().empty());
}

TEST(TextPoolLimits, TextsGivenInManyFormsAreFoundPastTheRememberedOnes) {
  // Every text in three forms that normalise alike ("【" and "】" are removed):
  // the second and third forms are remembered as given until there are more of
  // them than the pool remembers; the rest are normalised each time.
  TextPool pool;
  const auto forms = [](uint32_t i) {
    const std::string t = std::to_string(i);
    return std::array<std::string, 3>{t, "\x81\x79" + t, "\x81\x7a" + t};
  };
  for (uint32_t i = 0; i < kMaxTexts; ++i) {
    for (const std::string& form : forms(i)) ASSERT_EQ(pool.InternText(form), i) << form;
  }
  for (uint32_t i = 0; i < kMaxTexts; ++i) {
    for (const std::string& form : forms(i)) {
      ASSERT_EQ(pool.InternText(form), i) << form;
      ASSERT_EQ(pool.FindIndex(form), i) << form;
    }
  }
  EXPECT_EQ(pool.size(), kMaxTexts);
  EXPECT_EQ(pool.error(), TextPoolError::kNone);
  EXPECT_EQ(pool.FindIndex("\x81\x79never given"), kNoTextIndex);
}

TEST(TextPoolLimits, ThirtyOneRecordsAtMost) {
  // 255-byte texts: every record holds 129 of them, so 30 closed records and
  // 128 texts in the last one make 3,998 texts; one more closes a 32nd record.
  TextPool ok;
  for (size_t i = 0; i < 3998; ++i) ok.InternText(Filler(i, 254));
  ASSERT_TRUE(ok.LayOutTextPool());
  EXPECT_EQ(ok.RecordCount(), 31u);
  EXPECT_EQ(ok.TextRecordTable().size(), 32u);
  EXPECT_EQ(ok.Address(3997) >> 16, 30u);
  EXPECT_LE(ok.TextLength(), kTextAreaBytes);

  TextPool over;
  for (size_t i = 0; i < 3999; ++i) over.InternText(Filler(i, 254));
  EXPECT_FALSE(over.LayOutTextPool());
  EXPECT_EQ(over.error(), TextPoolError::kTooManyRecords);
}

// Pass 1 --------------------------------------------------------------------

std::vector<std::string> PooledTexts(const TextPool& pool) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < pool.size(); ++i) out.emplace_back(pool.Text(i));
  return out;
}

TEST(CollectTexts, InternsMessagesAndChoiceTextsOnly) {
  ScenarioAssembler a(2);  // two header entries: the code starts at 0x6B
  a.Op(0xFE).T("m1");
  a.Op(0xFF).X(0x11223344).T("m2").Op(0x01);
  a.Op(0x58, 0x01).F(5).Raw({0x22, 0xFF}).T("c1");
  a.Raw({0x10, 0x01}).V(0x123).Raw({0x10, 0x02}).V(5).V(0x12345).Raw({0x10, 0x03}).At(9);
  a.Raw({0xFE}).T("c2").Raw({0x00, 0x28, 0x10, 0x04, 0x23});
  a.Op(0x58, 0x03).F(5).V(0x123).Raw({0xFF}).T("c3").Raw({0x23});
  a.Op(0x58, 0x04);  // no list
  // Texts of other instructions are not messages.
  a.Op(0x59, 0x01).At(3).T("BG001");
  a.Op(0x0B, 0x01).S("BG002").V(0);
  a.Op(0x60, 0x04).N(1).T("title").N(0);
  a.Op(0x0E, 0x50).T("movie").Vs({1, 2, 3, 4});
  a.Op(0x6A, 0x03).V(1).V(2).T("other").V(3);
  // 0x10 is one byte to the passes: the 0xFE behind it is a message.
  a.Op(0x10).Op(0xFE).T("after 0x10");
  a.Op(0xFE).T("m1");                // again: pooled once
  a.Op(0xFE).T("\x82\x6c\x82\x50");  // "Ｍ１" pools as "M1"
  a.Op(0xFE).T("M1");
  a.Op(0x00);  // a 0x00 before the last byte is an instruction
  a.Op(0xFE).T("last");
  const auto file = a.Finish();
  TextPool pool;
  CollectTexts(file, pool);
  const std::vector<std::string> expected = {"m1", "m2",         "c1", "c2",
                                             "c3", "after 0x10", "M1", "last"};
  EXPECT_EQ(PooledTexts(pool), expected);
}

TEST(CollectTexts, StopsAtTheEndOfTheCode) {
  // The final 0x00 ends the walk; bytes behind a text without its NUL are not a text.
  ScenarioAssembler a;
  a.Op(0xFE).T("one");
  auto file = a.Finish();
  file.push_back(0xFE);
  file.push_back('x');  // runs off the end without a NUL
  TextPool pool;
  CollectTexts(file, pool);
  EXPECT_EQ(PooledTexts(pool), std::vector<std::string>{"one"});

  TextPool empty;
  CollectTexts({}, empty);
  CollectTexts(std::vector<uint8_t>(0x20, 0), empty);  // shorter than its header
  EXPECT_EQ(empty.size(), 0u);
}

TEST(CollectTexts, StepsOverOperandsThatLookLikeMessages) {
  // 0xFE bytes inside operands are not instructions.
  ScenarioAssembler a;
  a.Op(0x3B).F(0xE).V(0xFE);  // a value byte 0xFE
  a.Op(0x1C).A(0xFEFEFEFE);   // an address of 0xFE bytes
  a.Op(0x15).Raw({0x28, 0x3B}).F(1).V(2).Raw({0x29}).A(0);
  a.Op(0x64, 0x02).Vs({1, 2, 3, 4, 5, 6, 7, 8});
  a.Op(0x0C, 0x11).S("\xfe\x41").Vs({1, 2}).Raw({0x00});
  a.Op(0xFE).T("real");
  const auto file = a.Finish();
  TextPool pool;
  CollectTexts(file, pool);
  EXPECT_EQ(PooledTexts(pool), std::vector<std::string>{"real"});
}

}  // namespace
}  // namespace zodader
