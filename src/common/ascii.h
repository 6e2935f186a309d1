// ASCII letter case, for the names that Windows compares without it. Bytes
// outside 'a'..'z' and 'A'..'Z' (Shift-JIS bytes among them) stay as they are.
#pragma once

#include <cstddef>
#include <string_view>

namespace zodader {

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
