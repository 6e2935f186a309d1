// Every fixed text of the system against its Japanese wording, encoded by iconv
// (the system's converters on Windows) here rather than typed as bytes: code page 932 for the
// Shift-JIS texts, UTF-16LE for the Win32 program's wide texts. A changed byte in a constant fails.
#include "common/texts.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "app/win32/wide_texts.h"
#include "listing/comments.h"

namespace zodader {
namespace {

#ifdef _WIN32
// UTF-8 -> `code` ("CP932" or "UTF-16LE") through the system's converters;
// false when they cannot convert.
bool Encode(const char* code, const std::string& utf8, std::string& out) {
  // The null buffer only asks for the number of UTF-16 units. MB_ERR_INVALID_CHARS makes malformed
  // UTF-8 fail; otherwise it would be replaced quietly and compared as if it were the wording.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  // The call returns 0 for an empty input as well as for an error. Empty input counts as success,
  // and the comma expression clears out on the way; for an error the result is false.
  if (n <= 0) return utf8.empty() && (out.clear(), true);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), n);
  if (std::string_view(code) == "UTF-16LE") {
    out.clear();
    // Writes each unit with its low byte first, whatever the byte order in memory: U+5909 becomes
    // 09 59.
    for (const wchar_t c : wide) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return true;
  }
  // Only the two encodings used in the table are known; another name fails before anything is
  // converted.
  if (std::string_view(code) != "CP932") return false;
  BOOL defaulted = FALSE;
  // Without WC_NO_BEST_FIT_CHARS, Windows may put a similar character in place of one that code
  // page 932 lacks. With it, such a character becomes the default character and sets defaulted.
  // This first call only measures the size.
  const int m = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0, nullptr,
                                    &defaulted);
  out.assign(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), n, out.data(), m, nullptr,
                      &defaulted);
  // A default character in the output means the wording cannot be held in code page 932, so the
  // bytes are no valid expectation.
  return m > 0 && !defaulted;
}

#else
// UTF-8 -> `code` through iconv; false when iconv cannot convert.
bool Encode(const char* code, const std::string& utf8, std::string& out) {
  iconv_t cd = iconv_open(code, "UTF-8");
  // iconv_open reports an unknown encoding with the value -1 cast to its handle type, not with a
  // null pointer.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // iconv takes a pointer to non-const input, so it works on a copy.
  std::string in = utf8;
  // Four bytes of output for each input byte, plus four, is more than either target encoding
  // needs; ASCII in UTF-16LE, the largest growth, only doubles.
  out.assign(in.size() * 4 + 4, '\0');
  char* src = in.data();
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  // iconv moves both pointers forward and counts both remainders down; what is left in dst_left
  // gives the output length afterwards.
  const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  // The value -1 covers malformed input, characters without a counterpart and a full buffer. Input
  // left over would mean that only part of the wording was converted.
  if (r == static_cast<size_t>(-1) || src_left != 0) return false;
  // Cuts off the unused tail. A wording of four kanji has 12 bytes of UTF-8 and a buffer of 52;
  // CP932 uses 8 of them, dst_left is 44, and 52 - 44 = 8 bytes stay.
  out.resize(out.size() - dst_left);
  return true;
}

#endif

// One row of the table below. The name is more than a label: the coverage test compares it with
// the names it reads from the headers, so it needs the same spelling and prefix.
struct FixedText {
  const char* name;      // as its header names it
  const char* encoding;  // the iconv name of the encoding the program holds it in
  std::string bytes;     // what the program holds, in that encoding
  const char* utf8;      // the wording
};

// The bytes are taken over unchanged, with their length from the string_view, so nothing is
// converted on the side under test.
FixedText Sjis(const char* name, std::string_view bytes, const char* utf8) {
  return {name, "CP932", std::string(bytes), utf8};
}

// A wide text as the UTF-16LE bytes of its code units (wchar_t is 16 bits on
// Windows; a unit that does not fit in 16 bits cannot match).
FixedText Wide(const char* name, std::wstring_view units, const char* utf8) {
  std::string bytes;
  for (const wchar_t unit : units) {
    const auto u = static_cast<unsigned long>(unit);
    // The marker text stands in for the bytes and differs from the expected wording, so the row
    // fails with a readable reason and the value is not cut to 16 bits.
    if (u > 0xFFFF) return {name, "UTF-16LE", "<unit over 16 bits>", utf8};
    // The low byte goes first, the same order Encode produces: U+53C2 becomes C2 53.
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return {name, "UTF-16LE", bytes, utf8};
}

// Each constant of the three headers needs exactly one row, in any order. Line breaks, tabs, "&"
// shortcuts and format placeholders are part of the wording and have to be repeated in the UTF-8
// column. To change a text, change the constant and its row together.
const FixedText kFixedTexts[] = {
    // common/texts.h
    Sjis("texts::kCaption", texts::kCaption, "zodader"),
    Sjis("texts::kConversionDone", texts::kConversionDone, "変換終了しました"),
    Sjis("texts::kConversionCancelled", texts::kConversionCancelled, "変換中止しました"),
    Sjis("texts::kModeNotSupported", texts::kModeNotSupported, "まだ未対応です\nすまぬ"),
    Sjis("texts::kStartCaption", texts::kStartCaption, "変換開始"),
    Sjis("texts::kCancelCaption", texts::kCancelCaption, "変換中止"),
    Sjis("texts::kImageDbCreateFailed", texts::kImageDbCreateFailed,
         "ulvpdt.pdbの作成に失敗しました"),
    Sjis("texts::kScenarioDbCreateFailed", texts::kScenarioDbCreateFailed,
         "ulvseen.pdbの作成に失敗しました"),
    Sjis("texts::kArchiveOpenFailed", texts::kArchiveOpenFailed,
         "アーカイブファイルが読み込めませんでした"),
    Sjis("texts::kUnknownPdtNameFormat", texts::kUnknownPdtNameFormat, "未知のPDT名[%s]です"),
    Sjis("texts::kListingCreateFailed", texts::kListingCreateFailed,
         "seen.dmpの作成に失敗しました"),
    Sjis("texts::kNoPicturesFormat", texts::kNoPicturesFormat,
         "画像フォルダ%sから画像ファイルを1つも読み込めませんでした"),
    Sjis("texts::kOutputFolderBusyFormat", texts::kOutputFolderBusyFormat,
         "出力フォルダ%sは別の変換が使用中です"),
    Sjis("texts::kWorkingFolderFailedFormat", texts::kWorkingFolderFailedFormat,
         "展開したシナリオファイルを置くフォルダを%sに作成できませんでした"),
    Sjis("texts::kOutputFolderNotWritableFormat", texts::kOutputFolderNotWritableFormat,
         "出力フォルダ%sに書き込めません"),
    Sjis("texts::kOutputFolderLockFailedFormat", texts::kOutputFolderLockFailedFormat,
         "出力フォルダ%sをロックできません"),
    Sjis("texts::kNotWrittenFormat", texts::kNotWrittenFormat, "%sは書き込まれていません"),
    Sjis("texts::kArchiveDamagedFormat", texts::kArchiveDamagedFormat,
         "アーカイブファイル%sが壊れています: %s"),
    Sjis("texts::kNoScenarioFilesFormat", texts::kNoScenarioFilesFormat,
         "アーカイブファイル%sに変換するシナリオファイルがありません"),
    Sjis("texts::kNoPicturesConvertedFormat", texts::kNoPicturesConvertedFormat,
         "画像フォルダ%sの画像ファイルを1つも変換できませんでした: %s"),
    Sjis("texts::kLevelNotZero", texts::kLevelNotZero, "level!=0"),
    Sjis("texts::kScopeAll", texts::kScopeAll, "全て"),
    Sjis("texts::kScopeScenario", texts::kScopeScenario, "シナリオファイルのみ"),
    Sjis("texts::kScopeImages", texts::kScopeImages, "画像ファイルのみ"),
    Sjis("texts::kThreadStartFailed", texts::kThreadStartFailed,
         "could not start the conversion thread"),
    Sjis("texts::kStatusOutputPdb", texts::kStatusOutputPdb, "output PDB"),
    Sjis("texts::kStatusExtract", texts::kStatusExtract, "extract..."),
    Sjis("texts::kStatusPass1End", texts::kStatusPass1End, "pass1 end"),
    Sjis("texts::kStatusPass23End", texts::kStatusPass23End, "pass2&3 end"),

    // listing/comments.h: the comments written behind "\t\t;" (a "%N$" placeholder
    // takes argument N of the entry).
    Sjis("listing::kTerminator", listing::kTerminator, "終端\n"),
    Sjis("listing::kKeyWait", listing::kKeyWait, "キー待ち"),
    Sjis("listing::kEvaluate", listing::kEvaluate, "式の評価"),
    Sjis("listing::kEvaluateEnd", listing::kEvaluateEnd, "式の評価終了"),
    Sjis("listing::kJumpScenario", listing::kJumpScenario, "SEEN%2$03d.TXTへジャンプ？"),
    Sjis("listing::kCallScenario", listing::kCallScenario, "SEEN%2$03d.TXTをサブルーチンコール？"),
    Sjis("listing::kUnknownScenario", listing::kUnknownScenario, "SEEN%2$03d.TXT未知のコマンド"),
    Sjis("listing::kUnknown", listing::kUnknown, "未知のコマンド"),
    Sjis("listing::kSubroutineCall", listing::kSubroutineCall, "サブルーチンコール？"),
    Sjis("listing::kJump", listing::kJump, "ジャンプ"),
    Sjis("listing::kIndirectCall", listing::kIndirectCall, "間接コール？"),
    Sjis("listing::kIndirectJump", listing::kIndirectJump, "間接ジャンプ？"),
    Sjis("listing::kRandom", listing::kRandom, "乱数関係？"),
    Sjis("listing::kShow", listing::kShow, "表示"),
    Sjis("listing::kShowKeyWait", listing::kShowKeyWait, "表示＆キー待ち"),
    Sjis("listing::kAndOr", listing::kAndOr, "？andかorの演算子"),
    Sjis("listing::kNeverTrue", listing::kNeverTrue, "常に不成立"),
    Sjis("listing::kBgm", listing::kBgm, "BGM再生"),
    Sjis("listing::kAvi", listing::kAvi, "AVI関係"),
    Sjis("listing::kMpg", listing::kMpg, "MPG関係"),
    Sjis("listing::kFlagDecimal", listing::kFlagDecimal, "f%04xの10進数値"),
    Sjis("listing::kFlagDigits", listing::kFlagDigits, "f%04xの%d桁の10進数値"),
    Sjis("listing::kWait", listing::kWait, "%dミリ秒待機"),
    Sjis("listing::kWaitThenFlag", listing::kWaitThenFlag, "%dミリ秒待機後、f%04xに？？？値を設定"),
    Sjis("listing::kSaveTimer", listing::kSaveTimer, "ミリ秒タイマを保存"),
    Sjis("listing::kWaitSaved", listing::kWaitSaved, "19-03で保存した時間から%dミリ秒待機"),
    Sjis("listing::kWaitSavedThenFlag", listing::kWaitSavedThenFlag,
         "19-03で保存した時間から%dミリ秒待機後、f%04xに？？？値を設定"),
    Sjis("listing::kElapsed", listing::kElapsed, "19-03で保存した時間からの経過時間をf%04xに設定"),
    Sjis("listing::kUnknownOn", listing::kUnknownOn, "？？？=1"),
    Sjis("listing::kUnknownOff", listing::kUnknownOff, "？？？=0"),
    Sjis("listing::kChoiceStart", listing::kChoiceStart, "選択肢開始"),
    Sjis("listing::kChoiceEnd", listing::kChoiceEnd, "選択肢終了"),
    Sjis("listing::kSubstituted", listing::kSubstituted, "置換あり文字列"),
    Sjis("listing::kNotSubstituted", listing::kNotSubstituted, "置換なし文字列"),
    Sjis("listing::kDecimal", listing::kDecimal, "10進数値%d"),
    Sjis("listing::kDigitsDecimal", listing::kDigitsDecimal, "%d桁の10進数値%d"),
    Sjis("listing::kConstString", listing::kConstString, "@文字列%d"),
    Sjis("listing::kFlagSeries", listing::kFlagSeries, "f%04xから連続設定"),
    Sjis("listing::kBitSeries", listing::kBitSeries, "b%04xから連続設定"),
    Sjis("listing::kFlagRangeSet", listing::kFlagRangeSet, "f%04xからf%04xに%dを設定"),
    Sjis("listing::kBitRangeSet", listing::kBitRangeSet, "b%04xからb%04xに%dを設定"),
    Sjis("listing::kFlagRangeCopy", listing::kFlagRangeCopy, "f%04xからf%04xへ%d分コピー"),
    Sjis("listing::kBitRangeCopy", listing::kBitRangeCopy, "b%04xからb%04xへ%d分コピー"),
    Sjis("listing::kAddFlagRange", listing::kAddFlagRange, "f%1$04x += {f%3$04x ～ f%4$04x}"),
    Sjis("listing::kAddBitRange", listing::kAddBitRange, "f%1$04x += {b%3$04x ～ b%4$04x}"),
    Sjis("listing::kTitleBar", listing::kTitleBar, "タイトルバー文字列の設定"),
    Sjis("listing::kVolumeSerial", listing::kVolumeSerial, "フラグ%04xにボリュームシリアルを取得"),
    Sjis("listing::kMciStatus", listing::kMciStatus, "フラグ%04xにMCI_STATUSを取得？"),
    Sjis("listing::kMciCommand", listing::kMciCommand, "MCIコマンド%dの結果をフラグ%04xに取得？"),
    Sjis("listing::kWavQuoted", listing::kWavQuoted, "\"WAV再生\""),

    // app/win32/wide_texts.h: the Japanese dialog and menu texts of zodader.rc.
    Wide("ZODADER_TEXT_DIALOG_FONT", ZODADER_TEXT_DIALOG_FONT, "ＭＳ Ｐゴシック"),
    Wide("ZODADER_TEXT_START", ZODADER_TEXT_START, "変換開始"),
    Wide("ZODADER_TEXT_GAME_FOLDER", ZODADER_TEXT_GAME_FOLDER,
         "ULVのインストールされているフォルダ"),
    Wide("ZODADER_TEXT_BROWSE", ZODADER_TEXT_BROWSE, "参照"),
    Wide("ZODADER_TEXT_OUTPUT_FOLDER", ZODADER_TEXT_OUTPUT_FOLDER, "PDBを出力するフォルダ"),
    Wide("ZODADER_TEXT_SETTINGS", ZODADER_TEXT_SETTINGS, "変換設定"),
    Wide("ZODADER_TEXT_DISPLAY_MODE", ZODADER_TEXT_DISPLAY_MODE, "解像度と色数"),
    Wide("ZODADER_TEXT_SCOPE", ZODADER_TEXT_SCOPE, "変換するファイル"),
    Wide("ZODADER_TEXT_MENU_FILE", ZODADER_TEXT_MENU_FILE, "ファイル(&F)"),
    Wide("ZODADER_TEXT_MENU_EXIT", ZODADER_TEXT_MENU_EXIT, "終了(&X)\tAlt+F4"),
    Wide("ZODADER_TEXT_MENU_INFO", ZODADER_TEXT_MENU_INFO, "情報(&A)"),
    Wide("ZODADER_TEXT_MENU_HOMEPAGE", ZODADER_TEXT_MENU_HOMEPAGE, "ホームページ(&H)..."),
    Wide("ZODADER_TEXT_MENU_ABOUT", ZODADER_TEXT_MENU_ABOUT, "バージョン情報(&A)..."),
};

// Converts the UTF-8 wording of each row to the row's encoding and compares the bytes. A failed
// conversion ends the test at once, because there is then no expectation to compare with; a mere
// difference lets the remaining rows run.
TEST(FixedTexts, EachIsItsWordingInItsEncoding) {
  for (const FixedText& t : kFixedTexts) {
    std::string expected;
    ASSERT_TRUE(Encode(t.encoding, t.utf8, expected)) << t.name;
    EXPECT_EQ(t.bytes, expected) << t.name;
  }
}

// The path is relative to the source tree, whose root the build supplies as a string literal in
// ZODADER_SOURCE_DIR. Binary mode keeps the bytes as they are on disk. A file that cannot be
// opened gives an empty string, so callers have to check for that.
std::string ReadSource(const std::string& relative) {
  std::ifstream in(ZODADER_SOURCE_DIR "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names that follow `marker` in `source`, each with `prefix` in front.
void CollectNames(const std::string& source, std::string_view marker, const std::string& prefix,
                  std::multiset<std::string>& names) {
  // A plain text search, not a parser: "constexpr std::string_view kCaption" with the prefix
  // "texts::" gives "texts::kCaption". A declaration spaced or typed differently from the marker
  // is not found, and the marker counts inside a comment too.
  for (size_t at = source.find(marker); at != std::string::npos; at = source.find(marker, at + 1)) {
    size_t end = at + marker.size();
    // The name runs up to the first character that is neither a letter, a digit nor an underscore,
    // or to the end of the source. The cast is needed because isalnum is undefined for negative
    // values, which the bytes of Japanese text can be where char is signed.
    while (end < source.size() &&
           (std::isalnum(static_cast<unsigned char>(source[end])) != 0 || source[end] == '_')) {
      ++end;
    }
    // end is an offset into the source, so both the start of the match and the marker's length are
    // taken off to get the length of the name. The multiset keeps repeated names, so a name found
    // twice still counts as two.
    names.insert(prefix + source.substr(at + marker.size(), end - at - marker.size()));
  }
}

// A text added to one of the headers without a row above fails here, and so does
// a Japanese text written into the resource script instead of wide_texts.h.
TEST(FixedTexts, TheTableCoversEveryConstantOfTheHeaders) {
  struct Header {
    const char* path;
    std::string_view marker;
    const char* prefix;
  };
  // The prefixes turn the bare names into the form used in the table. The macros of wide_texts.h
  // have no namespace and so get none; each "#define " found there counts as a text and needs a
  // row.
  const Header kHeaders[] = {
      {"src/common/texts.h", "constexpr std::string_view ", "texts::"},
      {"src/listing/comments.h", "constexpr std::string_view ", "listing::"},
      {"src/app/win32/wide_texts.h", "#define ", ""},
  };
  std::multiset<std::string> in_headers;
  for (const Header& h : kHeaders) {
    const std::string source = ReadSource(h.path);
    ASSERT_FALSE(source.empty()) << h.path << " not found";
    // Checked for each header on its own: if a marker stopped matching in one of them, the names
    // from the others would otherwise hide it.
    const size_t before = in_headers.size();
    CollectNames(source, h.marker, h.prefix, in_headers);
    EXPECT_GT(in_headers.size(), before) << "no constant found in " << h.path;
  }
  std::multiset<std::string> in_table;
  for (const FixedText& t : kFixedTexts) in_table.insert(t.name);
  // Gives the name of each constant without exactly one row, which is easier to read than the
  // difference of two whole sets.
  for (const std::string& name : in_headers) EXPECT_EQ(in_table.count(name), 1u) << name;
  // The loop above only looks from the headers to the table. This equality also catches a row
  // whose constant no longer exists in the headers or is declared in a form the marker misses.
  EXPECT_EQ(in_headers, in_table);

  // The resource script has to be pure ASCII, so its Japanese texts can come in only through the
  // macros that the table checks.
  const std::string script = ReadSource("resources/zodader.rc");
  ASSERT_FALSE(script.empty()) << "resources/zodader.rc not found";
  // The cast matters where char is signed: a byte such as 0xE3 would be negative there and never
  // reach 0x80.
  const auto non_ascii = std::find_if(script.begin(), script.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // The offset in the message counts bytes from the start of the script and points at the first
  // offending one.
  EXPECT_TRUE(non_ascii == script.end())
      << "zodader.rc has a non-ASCII byte at offset " << (non_ascii - script.begin());
}

}  // namespace
}  // namespace zodader
