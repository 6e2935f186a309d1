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

}  // namespace zodader
