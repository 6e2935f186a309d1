// Shift-JIS (code page 932) <-> UTF-8 for the terminal and for file names:
// iconv on POSIX, the system's code page 932 on Windows, with one rule for what
// cannot be converted.
#pragma once

#include <string>
#include <string_view>

namespace zodader::cli {

// A byte that does not begin a Shift-JIS character becomes '?' and the
// conversion goes on with the next byte.
std::string ShiftJisToUtf8(std::string_view sjis);
// A character that Shift-JIS lacks, or a byte that is not UTF-8, becomes one '?'.
std::string Utf8ToShiftJis(std::string_view utf8);

}  // namespace zodader::cli
