// Byte-level character rules of names and texts: ASCII letter case, for the
// names that Windows compares without it (bytes outside 'a'..'z' and 'A'..'Z',
// Shift-JIS bytes among them, stay as they are), and the Shift-JIS lead bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zodader {

// A byte that starts a two-byte Shift-JIS character.
constexpr bool IsShiftJisLead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// The length of the well-formed UTF-8 sequence of a character above U+007F at
// text[i], 0 when there is none: no lead byte above 0xF4, no overlong form, no
// surrogate, nothing above U+10FFFF, no sequence cut by the end of the text.
constexpr size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char c = b(0);
  const size_t n = c >= 0xF0 && c <= 0xF4   ? 4
                   : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xC2 && c <= 0xDF ? 2
                                            : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
  }
  if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0) || (c == 0xF0 && b(1) < 0x90) ||
      (c == 0xF4 && b(1) >= 0x90)) {
    return 0;
  }
  return n;
}

}  // namespace zodader
