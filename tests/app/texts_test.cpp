// Every fixed text of the system against its Japanese wording, encoded to code page 932
// by iconv here rather than typed as bytes: a changed byte in a constant fails.
#include "common/texts.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace zodader {
namespace {

// UTF-8 -> code page 932 through iconv; false when iconv cannot convert.
bool ToCp932(const std::string& utf8, std::string& out) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = utf8;
  out.assign(in.size() * 2 + 4, '\0');
  char* src = in.data();
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || src_left != 0) return false;
  out.resize(out.size() - dst_left);
  return true;
}

struct FixedText {
  const char* name;
  std::string_view bytes;
  const char* utf8;
};

const FixedText kFixedTexts[] = {
    {"kCaption", texts::kCaption, "zodader"},
    {"kConversionDone", texts::kConversionDone, "変換終了しました"},
    {"kConversionCancelled", texts::kConversionCancelled, "変換中止しました"},
    {"kModeNotSupported", texts::kModeNotSupported, "まだ未対応です\nすまぬ"},
    {"kStartCaption", texts::kStartCaption, "変換開始"},
    {"kCancelCaption", texts::kCancelCaption, "変換中止"},
    {"kImageDbCreateFailed", texts::kImageDbCreateFailed, "ulvpdt.pdbの作成に失敗しました"},
    {"kScenarioDbCreateFailed", texts::kScenarioDbCreateFailed, "ulvseen.pdbの作成に失敗しました"},
    {"kArchiveOpenFailed", texts::kArchiveOpenFailed, "アーカイブファイルが読み込めませんでした"},
    {"kUnknownPdtNameFormat", texts::kUnknownPdtNameFormat, "未知のPDT名[%s]です"},
    {"kListingCreateFailed", texts::kListingCreateFailed, "seen.dmpの作成に失敗しました"},
    {"kNoPicturesFormat", texts::kNoPicturesFormat,
     "画像フォルダ%sから画像ファイルを1つも読み込めませんでした"},
    {"kOutputFolderBusyFormat", texts::kOutputFolderBusyFormat,
     "出力フォルダ%sは別の変換が使用中です"},
    {"kWorkingFolderFailedFormat", texts::kWorkingFolderFailedFormat,
     "作業フォルダを%sに作成できませんでした"},
    {"kLevelNotZero", texts::kLevelNotZero, "level!=0"},
    {"kScopeAll", texts::kScopeAll, "全て"},
    {"kScopeScenario", texts::kScopeScenario, "シナリオファイルのみ"},
    {"kScopeImages", texts::kScopeImages, "画像ファイルのみ"},
    {"kThreadStartFailed", texts::kThreadStartFailed, "could not start the conversion thread"},
    {"kStatusOutputPdb", texts::kStatusOutputPdb, "output PDB"},
    {"kStatusExtract", texts::kStatusExtract, "extract..."},
    {"kStatusPass1End", texts::kStatusPass1End, "pass1 end"},
    {"kStatusPass23End", texts::kStatusPass23End, "pass2&3 end"},
};

TEST(FixedTexts, EachIsItsWordingInCodePage932) {
  for (const FixedText& t : kFixedTexts) {
    std::string expected;
    ASSERT_TRUE(ToCp932(t.utf8, expected)) << t.name;
    EXPECT_EQ(std::string(t.bytes), expected) << t.name;
  }
}

// A text added to common/texts.h without a row above fails here.
TEST(FixedTexts, TheTableCoversEveryConstantOfTheHeader) {
  std::ifstream in(ZODADER_SOURCE_DIR "/src/common/texts.h");
  ASSERT_TRUE(in) << "common/texts.h not found";
  std::stringstream text;
  text << in.rdbuf();
  const std::string header = text.str();
  std::set<std::string> in_table;
  for (const FixedText& t : kFixedTexts) in_table.insert(t.name);
  const std::string_view marker = "constexpr std::string_view ";
  size_t found = 0;
  for (size_t at = header.find(marker); at != std::string::npos; at = header.find(marker, at + 1)) {
    const size_t begin = at + marker.size();
    size_t end = begin;
    while (end < header.size() &&
           (std::isalnum(static_cast<unsigned char>(header[end])) != 0 || header[end] == '_')) {
      ++end;
    }
    const std::string name = header.substr(begin, end - begin);
    ++found;
    EXPECT_EQ(in_table.count(name), 1u) << name << " has no row";
  }
  EXPECT_EQ(found, in_table.size());
}

}  // namespace
}  // namespace zodader
