// The command line's English lines for the dialog's fixed texts.
#include "app/cli/terminal_ui.h"

#include <gtest/gtest.h>

#include <string>

#include "common/texts.h"

namespace zodader::cli {
namespace {

std::string Filled(std::string_view format, const std::string& utf8) {
  std::string text(format);
  return text.replace(text.find("%s"), 2, Utf8ToShiftJis(utf8));
}

TEST(EnglishMessage, SaysItInEnglishAndKeepsTheJapaneseText) {
  struct Case {
    std::string sjis;
    std::string line;
  };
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

}  // namespace
}  // namespace zodader::cli
