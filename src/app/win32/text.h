// Text conversion for display: the system's texts are Shift-JIS bytes, Windows
// shows UTF-16 (the W functions), whatever the machine's ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace zodader::win32 {

std::wstring ShiftJisToWide(std::string_view sjis);
// UTF-16 to Shift-JIS; a character that Shift-JIS lacks becomes '?'.
std::string WideToShiftJis(std::wstring_view wide);

}  // namespace zodader::win32
