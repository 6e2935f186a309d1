#include "app/win32/text.h"

#include <windows.h>

namespace zodader::win32 {

std::wstring ShiftJisToWide(std::string_view sjis) {
  if (sjis.empty()) return {};
  constexpr UINT kShiftJis = 932;
  const int length = static_cast<int>(sjis.size());
  const int wide = MultiByteToWideChar(kShiftJis, 0, sjis.data(), length, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring out(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(kShiftJis, 0, sjis.data(), length, out.data(), wide);
  return out;
}

}  // namespace zodader::win32
