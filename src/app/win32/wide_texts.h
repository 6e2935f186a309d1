// The Win32 program's own Japanese texts, as UTF-16 code units written with \x
// escapes, so that neither the compiler nor the resource compiler depends on the
// encoding of a source file. The readable text stands in the comment above each.
// The resource script (zodader.rc) takes the dialog texts as macros, the C++ code
// the constants. No windows.h here: the tests check these texts on every platform.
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

#ifndef RC_INVOKED
namespace zodader::win32 {

// Title of the browse-for-folder dialog of the output folder: "出力フォルダの選択"
inline constexpr wchar_t kOutputFolderTitle[] =
    L"\x51fa\x529b\x30d5\x30a9\x30eb\x30c0\x306e\x9078\x629e";

}  // namespace zodader::win32
#endif
