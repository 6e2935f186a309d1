// Shift-JIS (code page 932) <-> UTF-8 for tests, through a converter that is
// not the program's: iconv on POSIX, the system's code page 932 on Windows.
// nullopt when the text cannot be converted whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace zodader::testing {

#ifdef _WIN32
// Goes through UTF-16. Each step calls the API twice, first for the size and then to fill the
// buffer, and invalid input fails instead of being replaced.
inline std::optional<std::string> ConvertCodePage(std::string_view text, UINT from, UINT to) {
  // Handled first because the API returns 0 for empty input, which below means failure.
  if (text.empty()) return std::string();
  const int n = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  BOOL defaulted = FALSE;
  // Windows rejects both the used-default pointer and WC_NO_BEST_FIT_CHARS for UTF-8. For other
  // targets they expose characters the code page lacks, which would otherwise be replaced
  // silently.
  BOOL* check = to == CP_UTF8 ? nullptr : &defaulted;
  const DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int m = WideCharToMultiByte(to, flags, wide.data(), n, nullptr, 0, nullptr, check);
  if (m <= 0 || defaulted) return std::nullopt;
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(to, flags, wide.data(), n, out.data(), m, nullptr, check);
  return out;
}
inline std::optional<std::string> ShiftJisAsUtf8(std::string_view sjis) {
  return ConvertCodePage(sjis, 932, CP_UTF8);
}
inline std::optional<std::string> Utf8AsShiftJis(std::string_view utf8) {
  return ConvertCodePage(utf8, CP_UTF8, 932);
}
#else
inline std::optional<std::string> ConvertCodePage(std::string_view text, const char* from,
                                                  const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(text);
  // Four bytes for each input byte is ample for either direction, so one iconv call suffices. The
  // extra four keep the buffer non-empty for empty input.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = in.data();
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || src_left != 0) return std::nullopt;
  // iconv lowers dst_left as it writes: 3 input bytes give a 16-byte buffer, and 10 left over
  // means 6 were written.
  out.resize(out.size() - dst_left);
  return out;
}
inline std::optional<std::string> ShiftJisAsUtf8(std::string_view sjis) {
  return ConvertCodePage(sjis, "CP932", "UTF-8");
}
inline std::optional<std::string> Utf8AsShiftJis(std::string_view utf8) {
  return ConvertCodePage(utf8, "UTF-8", "CP932");
}
#endif

}  // namespace zodader::testing
