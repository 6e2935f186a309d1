// The JSON writer of the --json outputs: commas, nesting and string escapes.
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
      .Field("bytes", std::string("\x82\xA0\x7F"))  // not UTF-8: escaped byte by byte
      .EndObject();
  EXPECT_EQ(json.str(),
            "{\"n\":5,\"ok\":true,\"list\":[\"a\\\"b\\\\c\\u000a\",null,{}],"
            "\"utf8\":\"\xE3\x81\x82\",\"bytes\":\"\\u0082\\u00a0\\u007f\"}");
  // Byte runs that look like UTF-8 but are not: a lead byte above 0xF4, an
  // overlong form, a surrogate, a code point above U+10FFFF, a cut sequence.
  JsonWriter broken;
  broken.String("\xFE\x80\x81|\xE0\x80\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xF0\x9F\x98");
  EXPECT_EQ(broken.str(),
            "\"\\u00fe\\u0080\\u0081|\\u00e0\\u0080\\u00af|\\u00ed\\u00a0\\u0080|"
            "\\u00f4\\u0090\\u0080\\u0080|\\u00f0\\u009f\\u0098\"");
  JsonWriter bytes(false);
  bytes.String("\xE3\x81\x82");
  EXPECT_EQ(bytes.str(), "\"\\u00e3\\u0081\\u0082\"");
}

}  // namespace
}  // namespace zodader
