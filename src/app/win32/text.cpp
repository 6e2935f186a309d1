/*
 * Converts text between Shift-JIS bytes and UTF-16 through code page 932, asking the system first
 * for the length and then for the characters. Empty input and a failed measurement both give an
 * empty string.
 */
#include "app/win32/text.h"

#include <windows.h>

namespace zodader::win32 {

std::wstring ShiftJisToWide(std::string_view sjis) {
  if (sjis.empty()) return {};
  constexpr UINT kShiftJis = 932;
  const int length = static_cast<int>(sjis.size());
  // With an explicit length the count includes no terminating null, so the string gets exactly
  // this size.
  const int wide = MultiByteToWideChar(kShiftJis, 0, sjis.data(), length, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring out(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(kShiftJis, 0, sjis.data(), length, out.data(), wide);
  return out;
}

std::string WideToShiftJis(std::wstring_view wide) {
  if (wide.empty()) return {};
  constexpr UINT kShiftJis = 932;
  const int length = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(kShiftJis, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(kShiftJis, 0, wide.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace zodader::win32
