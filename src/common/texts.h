// The system's fixed texts, held as their Shift-JIS (code page 932) bytes.
// The readable text stands in the comment above each constant; front ends convert
// a text to UTF-8 or UTF-16 only when they show it. Regenerate lines with
// tools/sjis_literal.py.
#pragma once

#include <string_view>

namespace zodader::texts {

// Caption of every message box.
inline constexpr std::string_view kCaption{"zodader"};

// "変換終了しました"
inline constexpr std::string_view kConversionDone{
    "\x95\xcf\x8a\xb7\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd"};
// "変換中止しました"
inline constexpr std::string_view kConversionCancelled{
    "\x95\xcf\x8a\xb7\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd"};
// "まだ未対応です\nすまぬ"
inline constexpr std::string_view kModeNotSupported{
    "\x82\xdc\x82\xbe\x96\xa2\x91\xce\x89\x9e\x82\xc5\x82\xb7\x0a\x82\xb7\x82\xdc\x82\xca"};
// "変換開始"
inline constexpr std::string_view kStartCaption{"\x95\xcf\x8a\xb7\x8aJ\x8en"};
// "変換中止"
inline constexpr std::string_view kCancelCaption{"\x95\xcf\x8a\xb7\x92\x86\x8e~"};
// "ulvpdt.pdbの作成に失敗しました"
inline constexpr std::string_view kImageDbCreateFailed{
    "ulvpdt.pdb\x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd"};
// "ulvseen.pdbの作成に失敗しました"
inline constexpr std::string_view kScenarioDbCreateFailed{
    "ulvseen.pdb\x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd"};
// "アーカイブファイルが読み込めませんでした"
inline constexpr std::string_view kArchiveOpenFailed{
    "\x83"
    "A\x81[\x83J\x83"
    "C\x83u\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82"
    "\xbd"};
// "画像フォルダ%sから画像ファイルを1つも読み込めませんでした" (%s: the picture folder)
inline constexpr std::string_view kNoPicturesFormat{
    "\x89\xe6\x91\x9c\x83t\x83H\x83\x8b\x83_%s\x82\xa9\x82\xe7\x89\xe6\x91\x9c\x83t\x83@\x83"
    "C\x83\x8b\x82\xf0"
    "1\x82\xc2\x82\xe0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82"
    "\xbd"};
// "出力フォルダ%sは別の変換が使用中です" (%s: the output folder)
inline constexpr std::string_view kOutputFolderBusyFormat{
    "\x8fo\x97\xcd\x83t\x83H\x83\x8b\x83_%"
    "s\x82\xcd\x95\xca\x82\xcc\x95\xcf\x8a\xb7\x82\xaa\x8eg\x97p\x92\x86\x82\xc5\x82\xb7"};
// "展開したシナリオファイルを置くフォルダを%sに作成できませんでした" (%s: the output folder)
inline constexpr std::string_view kWorkingFolderFailedFormat{
    "\x93W\x8aJ\x82\xb5\x82\xbd\x83V\x83i\x83\x8a\x83I\x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x92u\x82\xad\x83t\x83H\x83\x8b\x83_\x82\xf0%"
    "s\x82\xc9\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"};
// "出力フォルダ%sに書き込めません" (%s: the output folder)
inline constexpr std::string_view kOutputFolderNotWritableFormat{
    "\x8fo\x97\xcd\x83t\x83H\x83\x8b\x83_%"
    "s\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1"};
// "出力フォルダ%sをロックできません" (%s: the output folder)
inline constexpr std::string_view kOutputFolderLockFailedFormat{
    "\x8fo\x97\xcd\x83t\x83H\x83\x8b\x83_%s\x82\xf0\x83\x8d\x83"
    "b\x83N\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"};
// "%sは書き込まれていません" (%s: the databases not written), in the job's result
inline constexpr std::string_view kNotWrittenFormat{
    "%s\x82\xcd\x8f\x91\x82\xab\x8d\x9e\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1"};
// "アーカイブファイル%sが壊れています: %s" (%s: the archive, then what is wrong, in English)
inline constexpr std::string_view kArchiveDamagedFormat{
    "\x83"
    "A\x81[\x83J\x83"
    "C\x83u\x83t\x83@\x83"
    "C\x83\x8b%s\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7: %s"};
// "アーカイブファイル%sに変換するシナリオファイルがありません" (%s: the archive)
inline constexpr std::string_view kNoScenarioFilesFormat{
    "\x83"
    "A\x81[\x83J\x83"
    "C\x83u\x83t\x83@\x83"
    "C\x83\x8b%s\x82\xc9\x95\xcf\x8a\xb7\x82\xb7\x82\xe9\x83V\x83i\x83\x8a\x83I\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"};
// "画像フォルダ%sの画像ファイルを1つも変換できませんでした: %s" (%s: the picture
// folder, then the placeholders by reason, in English)
inline constexpr std::string_view kNoPicturesConvertedFormat{
    "\x89\xe6\x91\x9c\x83t\x83H\x83\x8b\x83_%s\x82\xcc\x89\xe6\x91\x9c\x83t\x83@\x83"
    "C\x83\x8b\x82\xf0"
    "1\x82\xc2\x82\xe0\x95\xcf\x8a\xb7\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82"
    "\xbd: %s"};
// "未知のPDT名[%s]です"
inline constexpr std::string_view kUnknownPdtNameFormat{
    "\x96\xa2\x92m\x82\xccPDT\x96\xbc[%s]\x82\xc5\x82\xb7"};
// "seen.dmpの作成に失敗しました"
inline constexpr std::string_view kListingCreateFailed{
    "seen.dmp\x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd"};
// "level!=0"
inline constexpr std::string_view kLevelNotZero{"level!=0"};
// "全て"
inline constexpr std::string_view kScopeAll{"\x91S\x82\xc4"};
// "シナリオファイルのみ"
inline constexpr std::string_view kScopeScenario{
    "\x83V\x83i\x83\x8a\x83I\x83t\x83@\x83"
    "C\x83\x8b\x82\xcc\x82\xdd"};
// "画像ファイルのみ"
inline constexpr std::string_view kScopeImages{
    "\x89\xe6\x91\x9c\x83t\x83@\x83"
    "C\x83\x8b\x82\xcc\x82\xdd"};

// Shown when the worker thread cannot be started (ASCII).
inline constexpr std::string_view kThreadStartFailed{"could not start the conversion thread"};

// Status texts (ASCII).
inline constexpr std::string_view kStatusOutputPdb{"output PDB"};
inline constexpr std::string_view kStatusExtract{"extract..."};
inline constexpr std::string_view kStatusPass1End{"pass1 end"};
inline constexpr std::string_view kStatusPass23End{"pass2&3 end"};

}  // namespace zodader::texts
