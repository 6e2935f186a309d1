/*
 * Pins down the wording that the Windows dialog shows in Japanese and English. One group of tests
 * walks the tables from OwnTexts() and JobTexts(), checking ids, encodings and matching "%s" holes
 * in both languages. Another follows a finished Shift-JIS message back through MatchJobText to its
 * table row and the strings that filled its holes, and takes marked UTF-8 paths out of the
 * Shift-JIS bytes with SplitMarked. The rest cover the choice of language from a Windows language
 * id and the summary line built from a JobResult. The tests share only the two helpers below and
 * can run in any order.
 */
#include "app/win32/dialog_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/characters.h"
#include "common/texts.h"

namespace zodader::win32 {
namespace {

// Counts "%s" only, so other format specifiers go unnoticed. The search resumes two bytes after
// each hit: "%s: %s" gives 2, and a text without holes gives 0.
size_t Holes(std::string_view text) {
  size_t n = 0;
  for (size_t at = text.find("%s"); at != std::string_view::npos; at = text.find("%s", at + 2)) {
    ++n;
  }
  return n;
}

// Steps from character to character: an ASCII byte counts as one, anything else is measured by
// Utf8SequenceLength. An empty text passes.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : Utf8SequenceLength(text, i);
    // A length of 0 marks a malformed sequence. Without this return, i would stop advancing and
    // the loop would never end.
    if (n == 0) return false;
    i += n;
  }
  return true;
}

TEST(DialogTexts, EveryOwnTextHasBothLanguagesWithTheSameHoles) {
  const auto own = OwnTexts();
  // An assertion, because the loop treats the index as the id: kCount has to stay the number of
  // texts, and a missing or extra row makes the checks below meaningless.
  ASSERT_EQ(own.size(), static_cast<size_t>(TextId::kCount));
  for (size_t i = 0; i < own.size(); ++i) {
    const OwnText& t = own[i];
    const std::string what =
        "own text " + std::to_string(i) + " \"" + std::string(t.english) + "\"";
    // Rows have to stand in the order of the TextId values; a row inserted at the wrong place
    // shifts those after it and fails here.
    EXPECT_EQ(static_cast<size_t>(t.id), i) << what << " stands at its id";
    EXPECT_FALSE(t.japanese.empty()) << what;
    EXPECT_FALSE(t.english.empty()) << what;
    // Both wordings are filled with the same arguments, so a hole present in one language only
    // would lose a value or leave a bare "%s" on the screen.
    EXPECT_EQ(Holes(t.japanese), Holes(t.english)) << what;
    EXPECT_LE(Holes(t.english), 1u) << what;
    EXPECT_TRUE(IsUtf8(t.japanese) && IsUtf8(t.english)) << what;
    // The English text is English; the Japanese one (but for a joining word) is not.
    for (const char c : t.english) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << what;
    if (t.id != TextId::kAnd) {
      // These are the UTF-8 lead bytes of U+3000 to U+9FFF, which hold the kana and the common
      // kanji. One such byte is enough, so a Japanese text may still contain ASCII parts.
      EXPECT_TRUE(t.japanese.find_first_of("\xe3\xe4\xe5\xe6\xe7\xe8\xe9") != std::string::npos)
          << what;
    }
    EXPECT_EQ(Text(Language::kJapanese, t.id), t.japanese);
    EXPECT_EQ(Text(Language::kEnglish, t.id), t.english);
  }
  // Compares with a literal, since the loop above only compares Text() with the table it is
  // checked against.
  EXPECT_EQ(Text(Language::kJapanese, TextId::kOutputFolderTitle), "出力フォルダの選択");
}

// Every fixed text the job shows (a box, the button's caption, a list row) has
// its English wording; a text added to the job without one fails here.
TEST(DialogTexts, EveryJobTextHasItsEnglishWording) {
  const std::string_view shown[] = {
      texts::kConversionDone,
      texts::kConversionCancelled,
      texts::kModeNotSupported,
      texts::kStartCaption,
      texts::kCancelCaption,
      texts::kImageDbCreateFailed,
      texts::kScenarioDbCreateFailed,
      texts::kArchiveOpenFailed,
      texts::kNoPicturesFormat,
      texts::kOutputFolderBusyFormat,
      texts::kWorkingFolderFailedFormat,
      texts::kUnknownPdtNameFormat,
      texts::kListingCreateFailed,
      texts::kLevelNotZero,
      texts::kScopeAll,
      texts::kScopeScenario,
      texts::kScopeImages,
      texts::kThreadStartFailed,
      texts::kOutputFolderNotWritableFormat,
      texts::kOutputFolderLockFailedFormat,
      texts::kNotWrittenFormat,
      texts::kArchiveDamagedFormat,
      texts::kNoScenarioFilesFormat,
      texts::kNoPicturesConvertedFormat,
  };
  std::set<std::string_view> in_table;
  for (const JobText& t : JobTexts()) {
    // insert() reports false for a Shift-JIS text already seen. Such a text identifies its row, so
    // two equal ones would make a match ambiguous.
    EXPECT_TRUE(in_table.insert(t.sjis).second) << "twice: " << t.english;
    EXPECT_FALSE(t.english.empty());
    EXPECT_EQ(Holes(t.english), Holes(t.sjis)) << t.english;
    for (const char c : t.english) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << t.english;
    // A row may leave its Japanese wording empty; only a filled one has to agree on the holes.
    if (!t.japanese.empty()) {
      EXPECT_EQ(Holes(t.japanese), Holes(t.sjis)) << t.english;
    }
  }
  for (const std::string_view text : shown) EXPECT_EQ(in_table.count(text), 1u) << text;
  // Together with the line above this makes the comparison two-sided: with each shown text found
  // and the sizes equal, the table has no row that is absent from the list. It relies on the list
  // naming no text twice.
  EXPECT_EQ(in_table.size(), std::size(shown));
  // The job's one English text gets Japanese wording.
  const auto thread = MatchJobText(texts::kThreadStartFailed);
  ASSERT_TRUE(thread.has_value());
  EXPECT_FALSE(thread->text->japanese.empty());
}

TEST(DialogTexts, MatchFindsTheTextAndWhatFillsItsHole) {
  struct Case {
    std::string sjis;
    std::string_view english;  // empty: no match
    std::vector<std::string> fills;
  };
  // The format begins with six two-byte characters, so 12 bytes is exactly the part in front of
  // its "%s".
  const std::string busy_before(texts::kOutputFolderBusyFormat.substr(0, 12));
  // Nested Fill calls work from left to right: the inner one puts the path into the first hole,
  // the outer one puts the reason into the hole that is left. The fills are expected back with
  // their path markers still on, and an empty fill is expected as an empty string, not as a
  // missing one.
  const Case cases[] = {
      {std::string(texts::kConversionDone), "Conversion finished", {}},
      {Fill(texts::kOutputFolderBusyFormat, "O:\\out"),
       "Another conversion is using the output folder %s",
       {"O:\\out"}},
      {Fill(texts::kOutputFolderBusyFormat, MarkPath("空 한 ž")),
       "Another conversion is using the output folder %s",
       {MarkPath("空 한 ž")}},
      {Fill(texts::kUnknownPdtNameFormat, ""), "Unknown picture name [%s]", {""}},
      // Two holes: the path (which may hold the text between them) and the reason.
      {Fill(Fill(texts::kArchiveDamagedFormat, MarkPath("d: x/seen.txt")), "count -1"),
       "The scenario archive %s is damaged: %s",
       {MarkPath("d: x/seen.txt"), "count -1"}},
      {Fill(Fill(texts::kNoPicturesConvertedFormat, MarkPath("g/pdt")), "3 missing"),
       "Not one picture of the picture folder %s could be converted: %s",
       {MarkPath("g/pdt"), "3 missing"}},
      // A text only beginning like one with a hole is not that text.
      {busy_before, "", {}},
      {std::string(texts::kConversionDone) + "\n", "", {}},
      {"more than 255 code records: ulvseen.pdb is not written", "", {}},
  };
  for (const Case& c : cases) {
    const auto match = MatchJobText(c.sjis);
    // An empty English text stands for "no match"; the case ends here because there is no match to
    // dereference.
    if (c.english.empty()) {
      EXPECT_FALSE(match.has_value()) << c.sjis;
      continue;
    }
    ASSERT_TRUE(match.has_value()) << c.sjis;
    EXPECT_EQ(match->text->english, c.english);
    EXPECT_EQ(match->fills, c.fills);
  }
}

TEST(DialogTexts, MarkedPathsComeApartFromTheShiftJisAroundThem) {
  struct Piece {
    bool utf8;
    std::string bytes;
  };
  struct Case {
    std::string text;
    std::vector<Piece> pieces;
  };
  // Empty input gives no pieces, and two marked paths side by side give no empty piece between
  // them. The literal of the last case is split because "b" is a hex digit and would otherwise
  // become part of the \x1b escape.
  const Case cases[] = {
      {"", {}},
      {"plain \x95\xcf", {{false, "plain \x95\xcf"}}},
      {std::string("a").append(MarkPath("空 한")).append("b"),
       {{false, "a"}, {true, "空 한"}, {false, "b"}}},
      {MarkPath("x") + MarkPath("y"), {{true, "x"}, {true, "y"}}},
      // A marker inside a path is dropped, so it cannot end the path early.
      {MarkPath("p\x1bq"), {{true, "pq"}}},
      // A marker that never closes leaves the rest as it is.
      {"a\x1b"
       "b",
       {{false, "a"}, {false, "b"}}},
  };
  for (const Case& c : cases) {
    const auto pieces = SplitMarked(c.text);
    // Stops on a different count, as the loop indexes both lists by the same i.
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.text;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].utf8, c.pieces[i].utf8) << c.text << " piece " << i;
      EXPECT_EQ(pieces[i].bytes, c.pieces[i].bytes) << c.text << " piece " << i;
    }
  }
}

// The primary language is the low 10 bits of a Windows language id: 0x0411 and 0x0011 both give
// 0x11, Japanese, whatever the sublanguage above them. Any other primary language tested falls
// back to English.
TEST(DialogTexts, TheLanguageFollowsThePrimaryLanguageOfTheUserInterface) {
  EXPECT_EQ(LanguageForUi(0x0411), Language::kJapanese);
  EXPECT_EQ(LanguageForUi(0x0011), Language::kJapanese);
  EXPECT_EQ(LanguageForUi(0x0409), Language::kEnglish);
  EXPECT_EQ(LanguageForUi(0x0809), Language::kEnglish);
  EXPECT_EQ(LanguageForUi(0x0412), Language::kEnglish);  // Korean
  EXPECT_EQ(LanguageForUi(0x0407), Language::kEnglish);  // German
}

TEST(DialogTexts, TheJapaneseSummarySaysWhatTheEnglishOneSays) {
  JobResult r;
  r.scenario.ran = r.scenario.written = true;
  r.scenario.skipped_entries = 2;
  r.scenario.oversize = 1;
  r.images.ran = r.images.written = true;
  r.images.missing = 4;
  r.images.damaged = 1;
  r.images.oversize = 0;
  // The placeholder count is missing plus damaged, 4 + 1 = 5, with the missing ones repeated in
  // brackets. The oversize counts 1 and 0 also exercise the English singular and plural.
  EXPECT_EQ(SummaryLine(Language::kJapanese, r),
            "シナリオ: 飛ばしたアーカイブ項目 2、65505バイトを超えるレコード 1 / 画像: "
            "代わりの画像 5（うちファイルなし 4）、65505バイトを超えるレコード 0");
  EXPECT_EQ(SummaryLine(Language::kEnglish, r),
            "scenario: 2 archive entries skipped, 1 record over 65505 bytes; pictures: 5 "
            "placeholders (4 missing), 0 records over 65505 bytes");
  JobResult listing;
  listing.scenario.ran = listing.scenario.written = listing.scenario.listing = true;
  // A listing has its own short line, which shows the count of skipped entries even when it is 0.
  EXPECT_EQ(SummaryLine(Language::kJapanese, listing), "リスト: 飛ばしたアーカイブ項目 0");
  JobResult nothing;
  nothing.images.ran = true;  // ran, wrote nothing
  EXPECT_EQ(SummaryLine(Language::kJapanese, nothing), "");
}

}  // namespace
}  // namespace zodader::win32
