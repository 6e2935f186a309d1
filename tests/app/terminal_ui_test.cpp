// The command line's English lines for the dialog's fixed texts.
#include "app/cli/terminal_ui.h"

#include <gtest/gtest.h>

#include <string>

#include "common/texts.h"

namespace zodader::cli {
namespace {

// Puts the value in place of the first %s, converted to Shift-JIS because the format is in that
// encoding too. The format must contain %s: otherwise find returns npos and replace throws
// std::out_of_range.
std::string Filled(std::string_view format, const std::string& utf8) {
  std::string text(format);
  return text.replace(text.find("%s"), 2, Utf8ToShiftJis(utf8));
}

TEST(EnglishMessage, SaysItInEnglishAndKeepsTheJapaneseText) {
  struct Case {
    std::string sjis;
    std::string line;
  };
  // The ASCII message comes back unchanged, a known Japanese text gets English wording with the
  // original in brackets, and an unknown one falls back to the word "message". The line break
  // inside kModeNotSupported becomes a space, which keeps the result on one line.
  const Case cases[] = {
      {"more than 255 code records: ulvseen.pdb is not written",
       "more than 255 code records: ulvseen.pdb is not written"},
      {std::string(texts::kImageDbCreateFailed),
       "cannot write ulvpdt.pdb (ulvpdt.pdbの作成に失敗しました)"},
      {std::string(texts::kArchiveOpenFailed),
       "cannot read the scenario archive (アーカイブファイルが読み込めませんでした)"},
      {std::string(texts::kModeNotSupported),
       "this display mode is not supported (まだ未対応です すまぬ)"},
      {Filled(texts::kUnknownPdtNameFormat, "BG999"),
       "unknown picture name \"BG999\" (未知のPDT名[BG999]です)"},
      {Filled(texts::kOutputFolderBusyFormat, "/tmp/出力"),
       "/tmp/出力: another conversion is using the output folder "
       "(出力フォルダ/tmp/出力は別の変換が使用中です)"},
      {Filled(texts::kNoPicturesFormat, "/g/pdt"),
       "/g/pdt: not one picture file could be read "
       "(画像フォルダ/g/pdtから画像ファイルを1つも読み込めませんでした)"},
      {Utf8ToShiftJis("知らない文"), "message (知らない文)"},
  };
  for (const Case& c : cases) EXPECT_EQ(EnglishMessage(c.sjis), c.line);
}

TEST(TerminalSafe, EscapesWhatCouldDriveATerminal) {
  struct Case {
    std::string text;
    // The same bytes count differently by encoding: E3 81 82 is three escapes as kAscii, but one
    // kept character as kUtf8.
    TextBytes bytes;
    std::string shown;
  };
  // A tab is escaped under kAscii and kept under the other two, while a line feed in kUtf8 text
  // and a carriage return in kShiftJis text are escaped.
  const Case cases[] = {
      {"SEEN001.TXT", TextBytes::kAscii, "SEEN001.TXT"},
      {"\x1b[2J\a\x7f\t", TextBytes::kAscii, "\\x1b[2J\\x07\\x7f\\x09"},
      {"a\xe3\x81\x82", TextBytes::kAscii, "a\\xe3\\x81\\x82"},
      // UTF-8: characters kept; C0, DEL, C1 (U+009B) and broken sequences escaped
      {"変換\n終了\t;", TextBytes::kUtf8, "変換\\x0a終了\t;"},
      {"\xc2\x9b"
       "31m\xc2\xa0",
       TextBytes::kUtf8,
       "\\xc2\\x9b"
       "31m\xc2\xa0"},
      {"\x9b\xe3\x81", TextBytes::kUtf8, "\\x9b\\xe3\\x81"},
      {"\xed\xa0\x80\xf4\x90\x80\x80\xf0\x9f\x98\x80", TextBytes::kUtf8,
       "\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80\xf0\x9f\x98\x80"},
      // Shift-JIS: two-byte characters whole (0x83 0x5C is one), controls escaped
      {"\x83\x5c\x1b\x82\xa0\t\r", TextBytes::kShiftJis, "\x83\x5c\\x1b\x82\xa0\t\\x0d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalSafe(c.text, c.bytes), c.shown) << c.shown;
  }
  // A listing on a terminal: its lines stay lines.
  EXPECT_EQ(TerminalSafeLines("a\x1b]0;t\x07\n\nb\r\n"), "a\\x1b]0;t\\x07\n\nb\\x0d\n");
  // A last line without a line feed gets none added, and its control byte is still escaped.
  EXPECT_EQ(TerminalSafeLines("no end\x1b"), "no end\\x1b");
}

}  // namespace
}  // namespace zodader::cli
