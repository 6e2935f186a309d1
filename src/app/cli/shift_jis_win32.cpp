#include <windows.h>

#include "app/cli/shift_jis.h"
#include "common/characters.h"

namespace zodader::cli {

namespace {

constexpr UINT kShiftJis = 932;

bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// One character from `from` in code page `from_page` to `to_page`; false when
// either side has no such character (no best-fit stand-ins).
bool ConvertOne(std::string_view text, UINT from_page, UINT to_page, std::string& out) {
  wchar_t wide[2];
  const int n = MultiByteToWideChar(from_page, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), wide, 2);
  if (n <= 0) return false;
  char bytes[8];
  BOOL defaulted = FALSE;
  const bool to_utf8 = to_page == CP_UTF8;
  const int m =
      WideCharToMultiByte(to_page, to_utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide, n,
                          bytes, sizeof bytes, nullptr, to_utf8 ? nullptr : &defaulted);
  if (m <= 0 || defaulted) return false;
  out.append(bytes, static_cast<size_t>(m));
  return true;
}

}  // namespace

std::string ShiftJisToUtf8(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() + sjis.size() / 2);
  for (size_t i = 0; i < sjis.size();) {
    const auto c = static_cast<unsigned char>(sjis[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const size_t n = IsLeadByte(c) && i + 1 < sjis.size() ? 2 : 1;
    if (ConvertOne(sjis.substr(i, n), kShiftJis, CP_UTF8, out)) {
      i += n;
    } else {
      out.push_back('?');  // and go on with the next byte
      ++i;
    }
  }
  return out;
}

std::string Utf8ToShiftJis(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(utf8, i);
    if (n > 0 && ConvertOne(utf8.substr(i, n), CP_UTF8, kShiftJis, out)) {
      i += n;
      continue;
    }
    // One '?' for the whole character: its lead byte and its continuation bytes.
    out.push_back('?');
    do {
      ++i;
    } while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80);
  }
  return out;
}

}  // namespace zodader::cli
