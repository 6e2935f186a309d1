// The Japanese texts of the resource script (zodader.rc), as UTF-16 code units
// written with \x escapes, so that the resource compiler does not depend on the
// encoding of a source file. The readable text stands in the comment above each.
// No windows.h here: the tests check these texts on every platform.
#pragma once

// Font of both dialogs: "ＭＳ Ｐゴシック"
#define ZODADER_TEXT_DIALOG_FONT L"\xff2d\xff33 \xff30\x30b4\x30b7\x30c3\x30af"

// Conversion dialog.
// "変換開始"
#define ZODADER_TEXT_START L"\x5909\x63db\x958b\x59cb"
// "ULVのインストールされているフォルダ"
#define ZODADER_TEXT_GAME_FOLDER                                                                   \
  L"ULV\x306e\x30a4\x30f3\x30b9\x30c8\x30fc\x30eb\x3055\x308c\x3066\x3044\x308b\x30d5\x30a9\x30eb" \
  L"\x30c0"
// "参照"
#define ZODADER_TEXT_BROWSE L"\x53c2\x7167"
// "PDBを出力するフォルダ"
#define ZODADER_TEXT_OUTPUT_FOLDER L"PDB\x3092\x51fa\x529b\x3059\x308b\x30d5\x30a9\x30eb\x30c0"
// "変換設定"
#define ZODADER_TEXT_SETTINGS L"\x5909\x63db\x8a2d\x5b9a"
// "解像度と色数"
#define ZODADER_TEXT_DISPLAY_MODE L"\x89e3\x50cf\x5ea6\x3068\x8272\x6570"
// "変換するファイル"
#define ZODADER_TEXT_SCOPE L"\x5909\x63db\x3059\x308b\x30d5\x30a1\x30a4\x30eb"

// Menu.
// "ファイル(&F)"
#define ZODADER_TEXT_MENU_FILE L"\x30d5\x30a1\x30a4\x30eb(&F)"
// "終了(&X)\tAlt+F4"
#define ZODADER_TEXT_MENU_EXIT L"\x7d42\x4e86(&X)\tAlt+F4"
// "情報(&A)"
#define ZODADER_TEXT_MENU_INFO L"\x60c5\x5831(&A)"
// "ホームページ(&H)..."
#define ZODADER_TEXT_MENU_HOMEPAGE L"\x30db\x30fc\x30e0\x30da\x30fc\x30b8(&H)..."
// "バージョン情報(&A)..."
#define ZODADER_TEXT_MENU_ABOUT L"\x30d0\x30fc\x30b8\x30e7\x30f3\x60c5\x5831(&A)..."
