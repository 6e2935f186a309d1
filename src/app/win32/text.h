// Text conversion for display: the system's texts are Shift-JIS bytes, Windows
// shows UTF-16 (the W functions), whatever the machine's ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace zodader::win32 {

std::wstring ShiftJisToWide(std::string_view sjis);
// UTF-16 to Shift-JIS; a character that Shift-JIS lacks becomes '?'.
std::string WideToShiftJis(std::wstring_view wide);
std::wstring Utf8ToWide(std::string_view utf8);
// A job text whose paths are marked (MarkPath): Shift-JIS around UTF-8 paths.
std::wstring MarkedToWide(std::string_view marked);
// The system's wording of a Windows error number in the user's language, one
// line; empty for 0 or a number the system has no text for.
std::wstring SystemErrorText(unsigned long error);
// The same for a C runtime error number (errno), through the Windows error of
// the same meaning where there is one, so that it reads in the user's language.
std::wstring ErrnoText(int error);

}  // namespace zodader::win32
