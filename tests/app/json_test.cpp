/*
 * Feeds byte strings through JsonString and compares the complete quoted result, which pins down
 * both the escapes and the treatment of malformed UTF-8.
 */
#include "app/cli/json.h"

#include <gtest/gtest.h>

namespace zodader::cli {
namespace {

TEST(JsonString, EscapesAndKeepsOutputValid) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "ulvpdt.pdb", "\"ulvpdt.pdb\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line feed, tab, other controls", std::string("a\nb\tc\x01\x7f", 7),
       "\"a\\nb\\tc\\u0001\\u007f\""},
      {"UTF-8 kept", "変換 ž €", "\"変換 ž €\""},
      {"four-byte character kept", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"a Shift-JIS byte pair", "\x95\xcf", "\"\\ufffd\\ufffd\""},
      {"cut short at the end", "a\xe5\xa4", "\"a\\ufffd\\ufffd\""},
      {"overlong slash", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace zodader::cli
