// Letter case as names compare without it: exactly the 26 ASCII letters fold.
#include "common/characters.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zodader {
namespace {

constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(LetterCase, EveryLetterFoldsAndNoOtherByte) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const size_t lower = kLower.find(c);
    const char expected = lower != std::string_view::npos ? kUpper[lower] : c;
    EXPECT_EQ(AsciiUpper(c), expected) << "byte " << b;
  }
}

TEST(LetterCase, NamesCompareWithoutIt) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase(kLower, kUpper));
  EXPECT_TRUE(EqualsIgnoringAsciiCase(kUpper, kLower));
  for (size_t i = 0; i < kLower.size(); ++i) {
    SCOPED_TRACE(std::string(1, kLower[i]));
    const std::string lower(1, kLower[i]);
    const std::string upper(1, kUpper[i]);
    EXPECT_TRUE(EqualsIgnoringAsciiCase("BG" + lower + "01", "bg" + upper + "01"));
    // The neighbours in the alphabet stay apart.
    if (i + 1 < kLower.size()) {
      EXPECT_FALSE(EqualsIgnoringAsciiCase(lower, kUpper.substr(i + 1, 1)));
    }
  }
  // Bytes 0x20 apart that are not both letters stay apart: @ `, [ {, ^ ~, 0 P,
  // and bytes above 0x7F (C1 E1).
  for (const auto& [a, b] : {std::pair<std::string_view, std::string_view>{"@", "`"},
                             {"[", "{"},
                             {"^", "~"},
                             {"0", "P"},
                             {"\xC1", "\xE1"}}) {
    EXPECT_FALSE(EqualsIgnoringAsciiCase(a, b)) << a << " " << b;
  }
  EXPECT_FALSE(EqualsIgnoringAsciiCase("BG001", "BG0010"));
}

}  // namespace
}  // namespace zodader
