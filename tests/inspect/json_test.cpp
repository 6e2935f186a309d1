// The JSON writer of every --json output: commas, nesting and the one rule for strings.
#include "inspect/json.h"

#include <gtest/gtest.h>

namespace zodader {
namespace {

TEST(JsonWriter, PlacesCommasAndEscapes) {
  JsonWriter json;
  json.BeginObject()
      .Field("n", 5)
      .Field("ok", true)
      .Key("list")
      .BeginArray()
      .String("a\"b\\c\n")
      .Null()
      .BeginObject()
      .EndObject()
      .EndArray()
      .Field("utf8", std::string("\xE3\x81\x82"))   // あ stays as it is
      .Field("bytes", std::string("\x82\xA0\x7F"))  // not UTF-8: U+FFFD per byte
      .EndObject();
  EXPECT_EQ(json.str(),
            "{\"n\":5,\"ok\":true,\"list\":[\"a\\\"b\\\\c\\n\",null,{}],"
            "\"utf8\":\"\xE3\x81\x82\",\"bytes\":\"\\ufffd\\ufffd\\u007f\"}");
  // Byte runs that look like UTF-8 but are not: a lead byte above 0xF4, an
  // overlong form, a surrogate, a code point above U+10FFFF, a cut sequence.
  JsonWriter broken;
  broken.String("\xFE\x80\x81|\xE0\x80\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xF0\x9F\x98");
  EXPECT_EQ(broken.str(),
            "\"\\ufffd\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd|"
            "\\ufffd\\ufffd\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd\"");
  // As bytes (--sjis) every byte above 0x7F is escaped, UTF-8 or not.
  JsonWriter bytes(false);
  bytes.String("\xE3\x81\x82|\x95\xCF\n");
  EXPECT_EQ(bytes.str(), "\"\\u00e3\\u0081\\u0082|\\u0095\\u00cf\\n\"");
}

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
}  // namespace zodader
