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
  JsonWriter bytes(false);
  bytes.String("\xE3\x81\x82");
  EXPECT_EQ(bytes.str(), "\"\\u00e3\\u0081\\u0082\"");
}

}  // namespace
}  // namespace zodader
