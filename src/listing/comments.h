// The Japanese comments of the scenario listing, held as their Shift-JIS (code
// page 932) bytes and written into seen.dmp as they stand. The readable text
// stands in the comment above each constant; regenerate lines with
// tools/sjis_literal.py.
#pragma once

#include <string_view>

namespace zodader::listing {

// "終端\n"
inline constexpr std::string_view kTerminator{"\x8fI\x92[\x0a"};
// "キー待ち"
inline constexpr std::string_view kKeyWait{"\x83L\x81[\x91\xd2\x82\xbf"};
// "式の評価"
inline constexpr std::string_view kEvaluate{"\x8e\xae\x82\xcc\x95]\x89\xbf"};
// "式の評価終了"
inline constexpr std::string_view kEvaluateEnd{"\x8e\xae\x82\xcc\x95]\x89\xbf\x8fI\x97\xb9"};
// "SEEN%2$03d.TXTへジャンプ？"
inline constexpr std::string_view kJumpScenario{
    "SEEN%2$03d.TXT\x82\xd6\x83W\x83\x83\x83\x93\x83v\x81H"};
// "SEEN%2$03d.TXTをサブルーチンコール？"
inline constexpr std::string_view kCallScenario{
    "SEEN%2$03d.TXT\x82\xf0\x83T\x83u\x83\x8b\x81[\x83`\x83\x93\x83R\x81[\x83\x8b\x81H"};
// "SEEN%2$03d.TXT未知のコマンド"
inline constexpr std::string_view kUnknownScenario{
    "SEEN%2$03d.TXT\x96\xa2\x92m\x82\xcc\x83R\x83}\x83\x93\x83h"};
// "未知のコマンド"
inline constexpr std::string_view kUnknown{"\x96\xa2\x92m\x82\xcc\x83R\x83}\x83\x93\x83h"};
// "サブルーチンコール？"
inline constexpr std::string_view kSubroutineCall{
    "\x83T\x83u\x83\x8b\x81[\x83`\x83\x93\x83R\x81[\x83\x8b\x81H"};
// "ジャンプ"
inline constexpr std::string_view kJump{"\x83W\x83\x83\x83\x93\x83v"};
// "間接コール？"
inline constexpr std::string_view kIndirectCall{"\x8a\xd4\x90\xda\x83R\x81[\x83\x8b\x81H"};
// "間接ジャンプ？"
inline constexpr std::string_view kIndirectJump{"\x8a\xd4\x90\xda\x83W\x83\x83\x83\x93\x83v\x81H"};
// "乱数関係？"
inline constexpr std::string_view kRandom{"\x97\x90\x90\x94\x8a\xd6\x8cW\x81H"};
// "表示"
inline constexpr std::string_view kShow{"\x95\\\x8e\xa6"};
// "表示＆キー待ち"
inline constexpr std::string_view kShowKeyWait{"\x95\\\x8e\xa6\x81\x95\x83L\x81[\x91\xd2\x82\xbf"};
// "？andかorの演算子"
inline constexpr std::string_view kAndOr{"\x81Hand\x82\xa9or\x82\xcc\x89\x89\x8eZ\x8eq"};
// "常に不成立"
inline constexpr std::string_view kNeverTrue{"\x8f\xed\x82\xc9\x95s\x90\xac\x97\xa7"};
// "BGM再生"
inline constexpr std::string_view kBgm{"BGM\x8d\xc4\x90\xb6"};
// "AVI関係"
inline constexpr std::string_view kAvi{"AVI\x8a\xd6\x8cW"};
// "MPG関係"
inline constexpr std::string_view kMpg{"MPG\x8a\xd6\x8cW"};
// "f%04xの10進数値"
inline constexpr std::string_view kFlagDecimal{
    "f%04x\x82\xcc"
    "10\x90i\x90\x94\x92l"};
// "f%04xの%d桁の10進数値"
inline constexpr std::string_view kFlagDigits{
    "f%04x\x82\xcc%d\x8c\x85\x82\xcc"
    "10\x90i\x90\x94\x92l"};
// "%dミリ秒待機"
inline constexpr std::string_view kWait{
    "%d\x83~\x83\x8a\x95"
    "b\x91\xd2\x8b@"};
// "%dミリ秒待機後、f%04xに？？？値を設定"
inline constexpr std::string_view kWaitThenFlag{
    "%d\x83~\x83\x8a\x95"
    "b\x91\xd2\x8b@\x8c\xe3\x81"
    "Af%04x\x82\xc9\x81H\x81H\x81H\x92l\x82\xf0\x90\xdd\x92\xe8"};
// "ミリ秒タイマを保存"
inline constexpr std::string_view kSaveTimer{
    "\x83~\x83\x8a\x95"
    "b\x83^\x83"
    "C\x83}\x82\xf0\x95\xdb\x91\xb6"};
// "19-03で保存した時間から%dミリ秒待機"
inline constexpr std::string_view kWaitSaved{
    "19-03\x82\xc5\x95\xdb\x91\xb6\x82\xb5\x82\xbd\x8e\x9e\x8a\xd4\x82\xa9\x82\xe7%d\x83~"
    "\x83\x8a\x95"
    "b\x91\xd2\x8b@"};
// "19-03で保存した時間から%dミリ秒待機後、f%04xに？？？値を設定"
inline constexpr std::string_view kWaitSavedThenFlag{
    "19-03\x82\xc5\x95\xdb\x91\xb6\x82\xb5\x82\xbd\x8e\x9e\x8a\xd4\x82\xa9\x82\xe7%d\x83~"
    "\x83\x8a\x95"
    "b\x91\xd2\x8b@\x8c\xe3\x81"
    "Af%04x\x82\xc9\x81H\x81H\x81H\x92l\x82\xf0\x90\xdd\x92\xe8"};
// "19-03で保存した時間からの経過時間をf%04xに設定"
inline constexpr std::string_view kElapsed{
    "19-"
    "03\x82\xc5\x95\xdb\x91\xb6\x82\xb5\x82\xbd\x8e\x9e\x8a\xd4\x82\xa9\x82\xe7\x82\xcc\x8co\x89"
    "\xdf\x8e\x9e\x8a\xd4\x82\xf0"
    "f%04x\x82\xc9\x90\xdd\x92\xe8"};
// "？？？=1"
inline constexpr std::string_view kUnknownOn{"\x81H\x81H\x81H=1"};
// "？？？=0"
inline constexpr std::string_view kUnknownOff{"\x81H\x81H\x81H=0"};
// "選択肢開始"
inline constexpr std::string_view kChoiceStart{"\x91I\x91\xf0\x8e\x88\x8aJ\x8en"};
// "選択肢終了"
inline constexpr std::string_view kChoiceEnd{"\x91I\x91\xf0\x8e\x88\x8fI\x97\xb9"};
// "置換あり文字列"
inline constexpr std::string_view kSubstituted{
    "\x92u\x8a\xb7\x82\xa0\x82\xe8\x95\xb6\x8e\x9a\x97\xf1"};
// "置換なし文字列"
inline constexpr std::string_view kNotSubstituted{
    "\x92u\x8a\xb7\x82\xc8\x82\xb5\x95\xb6\x8e\x9a\x97\xf1"};
// "10進数値%d"
inline constexpr std::string_view kDecimal{"10\x90i\x90\x94\x92l%d"};
// "%d桁の10進数値%d"
inline constexpr std::string_view kDigitsDecimal{
    "%d\x8c\x85\x82\xcc"
    "10\x90i\x90\x94\x92l%d"};
// "@文字列%d"
inline constexpr std::string_view kConstString{"@\x95\xb6\x8e\x9a\x97\xf1%d"};
// "f%04xから連続設定"
inline constexpr std::string_view kFlagSeries{
    "f%04x\x82\xa9\x82\xe7\x98"
    "A\x91\xb1\x90\xdd\x92\xe8"};
// "b%04xから連続設定"
inline constexpr std::string_view kBitSeries{
    "b%04x\x82\xa9\x82\xe7\x98"
    "A\x91\xb1\x90\xdd\x92\xe8"};
// "f%04xからf%04xに%dを設定"
inline constexpr std::string_view kFlagRangeSet{
    "f%04x\x82\xa9\x82\xe7"
    "f%04x\x82\xc9%d\x82\xf0\x90\xdd\x92\xe8"};
// "b%04xからb%04xに%dを設定"
inline constexpr std::string_view kBitRangeSet{
    "b%04x\x82\xa9\x82\xe7"
    "b%04x\x82\xc9%d\x82\xf0\x90\xdd\x92\xe8"};
// "f%04xからf%04xへ%d分コピー"
inline constexpr std::string_view kFlagRangeCopy{
    "f%04x\x82\xa9\x82\xe7"
    "f%04x\x82\xd6%d\x95\xaa\x83R\x83s\x81["};
// "b%04xからb%04xへ%d分コピー"
inline constexpr std::string_view kBitRangeCopy{
    "b%04x\x82\xa9\x82\xe7"
    "b%04x\x82\xd6%d\x95\xaa\x83R\x83s\x81["};
// "f%1$04x += {f%3$04x ～ f%4$04x}"
inline constexpr std::string_view kAddFlagRange{"f%1$04x += {f%3$04x \x81` f%4$04x}"};
// "f%1$04x += {b%3$04x ～ b%4$04x}"
inline constexpr std::string_view kAddBitRange{"f%1$04x += {b%3$04x \x81` b%4$04x}"};
// "タイトルバー文字列の設定"
inline constexpr std::string_view kTitleBar{
    "\x83^\x83"
    "C\x83g\x83\x8b\x83o\x81[\x95\xb6\x8e\x9a\x97\xf1\x82\xcc\x90\xdd\x92\xe8"};
// "フラグ%04xにボリュームシリアルを取得"
inline constexpr std::string_view kVolumeSerial{
    "\x83t\x83\x89\x83O%04x\x82\xc9\x83{\x83\x8a\x83\x85\x81[\x83\x80\x83V\x83\x8a\x83"
    "A\x83\x8b\x82\xf0\x8e\xe6\x93\xbe"};
// "フラグ%04xにMCI_STATUSを取得？"
inline constexpr std::string_view kMciStatus{
    "\x83t\x83\x89\x83O%04x\x82\xc9MCI_STATUS\x82\xf0\x8e\xe6\x93\xbe\x81H"};
// "MCIコマンド%dの結果をフラグ%04xに取得？"
inline constexpr std::string_view kMciCommand{
    "MCI\x83R\x83}\x83\x93\x83h%d\x82\xcc\x8c\x8b\x89\xca\x82\xf0\x83t\x83\x89\x83O%"
    "04x\x82\xc9\x8e\xe6\x93\xbe\x81H"};
// "\"WAV再生\""
inline constexpr std::string_view kWavQuoted{"\"WAV\x8d\xc4\x90\xb6\""};

}  // namespace zodader::listing
