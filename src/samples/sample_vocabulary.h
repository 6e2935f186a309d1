// Shift-JIS words and signs from which the sample scenarios build their message
// texts. Generated with tools/sjis_literal.py; the readable text is beside each.
#pragma once

#include <array>
#include <string_view>

namespace zodader::samples::vocabulary {

// こんにちは ありがとう すみません きょうは いい てんき ですね わたし あなた なに どうして ちょっと
// まって いきましょう ゆっくり おはよう さようなら ほんとうに だいじょうぶ ぜんぜん それから
// もう一度 ねえ やっぱり きっと ずっと いっしょに かえろう わかった
inline constexpr std::array<std::string_view, 29> kHiragana{{
    "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd",          // こんにちは
    "\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4",          // ありがとう
    "\x82\xb7\x82\xdd\x82\xdc\x82\xb9\x82\xf1",          // すみません
    "\x82\xab\x82\xe5\x82\xa4\x82\xcd",                  // きょうは
    "\x82\xa2\x82\xa2",                                  // いい
    "\x82\xc4\x82\xf1\x82\xab",                          // てんき
    "\x82\xc5\x82\xb7\x82\xcb",                          // ですね
    "\x82\xed\x82\xbd\x82\xb5",                          // わたし
    "\x82\xa0\x82\xc8\x82\xbd",                          // あなた
    "\x82\xc8\x82\xc9",                                  // なに
    "\x82\xc7\x82\xa4\x82\xb5\x82\xc4",                  // どうして
    "\x82\xbf\x82\xe5\x82\xc1\x82\xc6",                  // ちょっと
    "\x82\xdc\x82\xc1\x82\xc4",                          // まって
    "\x82\xa2\x82\xab\x82\xdc\x82\xb5\x82\xe5\x82\xa4",  // いきましょう
    "\x82\xe4\x82\xc1\x82\xad\x82\xe8",                  // ゆっくり
    "\x82\xa8\x82\xcd\x82\xe6\x82\xa4",                  // おはよう
    "\x82\xb3\x82\xe6\x82\xa4\x82\xc8\x82\xe7",          // さようなら
    "\x82\xd9\x82\xf1\x82\xc6\x82\xa4\x82\xc9",          // ほんとうに
    "\x82\xbe\x82\xa2\x82\xb6\x82\xe5\x82\xa4\x82\xd4",  // だいじょうぶ
    "\x82\xba\x82\xf1\x82\xba\x82\xf1",                  // ぜんぜん
    "\x82\xbb\x82\xea\x82\xa9\x82\xe7",                  // それから
    "\x82\xe0\x82\xa4\x88\xea\x93x",                     // もう一度
    "\x82\xcb\x82\xa6",                                  // ねえ
    "\x82\xe2\x82\xc1\x82\xcf\x82\xe8",                  // やっぱり
    "\x82\xab\x82\xc1\x82\xc6",                          // きっと
    "\x82\xb8\x82\xc1\x82\xc6",                          // ずっと
    "\x82\xa2\x82\xc1\x82\xb5\x82\xe5\x82\xc9",          // いっしょに
    "\x82\xa9\x82\xa6\x82\xeb\x82\xa4",                  // かえろう
    "\x82\xed\x82\xa9\x82\xc1\x82\xbd",                  // わかった
}};
// カメラ コーヒー テレビ ゲーム シナリオ パソコン メール アルバイト ケーキ ピアノ ノート バス ドア
// ベッド ジュース クラス
inline constexpr std::array<std::string_view, 16> kKatakana{{
    "\x83J\x83\x81\x83\x89",  // カメラ
    "\x83R\x81[\x83q\x81[",   // コーヒー
    "\x83"
    "e\x83\x8c\x83r",            // テレビ
    "\x83Q\x81[\x83\x80",        // ゲーム
    "\x83V\x83i\x83\x8a\x83I",   // シナリオ
    "\x83p\x83\\\x83R\x83\x93",  // パソコン
    "\x83\x81\x81[\x83\x8b",     // メール
    "\x83"
    "A\x83\x8b\x83o\x83"
    "C\x83g",           // アルバイト
    "\x83P\x81[\x83L",  // ケーキ
    "\x83s\x83"
    "A\x83m",           // ピアノ
    "\x83m\x81[\x83g",  // ノート
    "\x83o\x83X",       // バス
    "\x83h\x83"
    "A",  // ドア
    "\x83x\x83"
    "b\x83h",                   // ベッド
    "\x83W\x83\x85\x81[\x83X",  // ジュース
    "\x83N\x83\x89\x83X",       // クラス
}};
// 今日 学校 先生 友達 時間 電話 部屋 約束 記憶 季節 夏休み 図書館 教室 放課後 屋上 天気 気持ち 駅前
// 商店街 雨 桜 夕焼け 手紙 写真 誕生日
inline constexpr std::array<std::string_view, 25> kKanji{{
    "\x8d\xa1\x93\xfa",  // 今日
    "\x8aw\x8dZ",        // 学校
    "\x90\xe6\x90\xb6",  // 先生
    "\x97"
    "F\x92"
    "B",                 // 友達
    "\x8e\x9e\x8a\xd4",  // 時間
    "\x93"
    "d\x98"
    "b",                         // 電話
    "\x95\x94\x89\xae",          // 部屋
    "\x96\xf1\x91\xa9",          // 約束
    "\x8bL\x89\xaf",             // 記憶
    "\x8bG\x90\xdf",             // 季節
    "\x89\xc4\x8bx\x82\xdd",     // 夏休み
    "\x90}\x8f\x91\x8a\xd9",     // 図書館
    "\x8b\xb3\x8e\xba",          // 教室
    "\x95\xfa\x89\xdb\x8c\xe3",  // 放課後
    "\x89\xae\x8f\xe3",          // 屋上
    "\x93V\x8b"
    "C",  // 天気
    "\x8b"
    "C\x8e\x9d\x82\xbf",      // 気持ち
    "\x89w\x91O",             // 駅前
    "\x8f\xa4\x93X\x8aX",     // 商店街
    "\x89J",                  // 雨
    "\x8d\xf7",               // 桜
    "\x97[\x8f\xc4\x82\xaf",  // 夕焼け
    "\x8e\xe8\x8e\x86",       // 手紙
    "\x8e\xca\x90^",          // 写真
    "\x92"
    "a\x90\xb6\x93\xfa",  // 誕生日
}};
// ＡＢＣ １２３ Ｔシャツ ＣＤ ３時 １０分 ＯＫ ｐｃ ０ ９９
inline constexpr std::array<std::string_view, 10> kWide{{
    "\x82`\x82"
    "a\x82"
    "b",                // ＡＢＣ
    "\x82P\x82Q\x82R",  // １２３
    "\x82s\x83V\x83\x83\x83"
    "c",  // Ｔシャツ
    "\x82"
    "b\x82"
    "c",                   // ＣＤ
    "\x82R\x8e\x9e",       // ３時
    "\x82P\x82O\x95\xaa",  // １０分
    "\x82n\x82j",          // ＯＫ
    "\x82\x90\x82\x83",    // ｐｃ
    "\x82O",               // ０
    "\x82X\x82X",          // ９９
}};
// ＊Ａ ＊Ｂ ＊Ｃ ＊Ｄ
inline constexpr std::array<std::string_view, 4> kPlaceholders{{
    "\x81\x96\x82`",  // ＊Ａ
    "\x81\x96\x82"
    "a",  // ＊Ｂ
    "\x81\x96\x82"
    "b",  // ＊Ｃ
    "\x81\x96\x82"
    "c",  // ＊Ｄ
}};
// OK Hello PC-98 2000 ... ? ! a
inline constexpr std::array<std::string_view, 8> kAscii{{
    "OK",     // OK
    "Hello",  // Hello
    "PC-98",  // PC-98
    "2000",   // 2000
    "...",    // ...
    "?",      // ?
    "!",      // !
    "a",      // a
}};
inline constexpr std::string_view kComma{
    "\x81"
    "A"};  // 、
inline constexpr std::string_view kPeriod{
    "\x81"
    "B"};  // 。
inline constexpr std::string_view kEllipsis{
    "\x81"
    "c"};                                                // …
inline constexpr std::string_view kBang{"\x81I"};        // ！
inline constexpr std::string_view kQuery{"\x81H"};       // ？
inline constexpr std::string_view kDash{"\x81["};        // ー
inline constexpr std::string_view kSpace{"\x81@"};       // 　
inline constexpr std::string_view kQuoteOpen{"\x81u"};   // 「
inline constexpr std::string_view kQuoteClose{"\x81v"};  // 」
inline constexpr std::string_view kTitleOpen{"\x81w"};   // 『
inline constexpr std::string_view kTitleClose{"\x81x"};  // 』
inline constexpr std::string_view kNameOpen{"\x81y"};    // 【
inline constexpr std::string_view kNameClose{"\x81z"};   // 】

}  // namespace zodader::samples::vocabulary
