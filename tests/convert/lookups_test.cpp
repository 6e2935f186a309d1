#include "convert/lookups.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "common/characters.h"
#include "common/texts.h"
#include "image/image_names.h"
#include "scenario/scenario_names.h"

namespace zodader {
namespace {

// "未知のPDT名[" and "]です" in Shift-JIS.
const std::string kMessageHead = "\x96\xa2\x92m\x82\xccPDT\x96\xbc[";
const std::string kMessageTail = "]\x82\xc5\x82\xb7";

struct ImageCase {
  std::string name;
  int32_t expected;
  bool message;
};

TEST(FindImageIndex, FindsNamesAndReportsUnknownOnes) {
  const std::vector<ImageCase> cases = {
      {"bg001", 2, false},  // letter case is ignored
      {"BG001", 2, false},    {"ULVLOGO", 1, false},
      {"FGKA11", 774, false},                        // the table's "xFGKA11": its marker is skipped
      {"fgka11", 774, false}, {"xFGKA11", 0, true},  // the given name is never stripped
      {"?", 0, false},                               // silent
      {"??", 0, true},        {"", 0, true},
      {"BG001 ", 0, true},  // lengths must match
      {"BG00", 0, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> messages;
    EXPECT_EQ(FindImageIndex(c.name, &messages), c.expected) << c.name;
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u) << c.name;
      EXPECT_EQ(messages[0], kMessageHead + c.name + kMessageTail) << c.name;
    } else {
      EXPECT_TRUE(messages.empty()) << c.name;
    }
  }
}

TEST(FindImageIndex, EveryTableNameFindsItsOwnRow) {
  for (size_t p = 0; p < ImageNameTable.size(); ++p) {
    const std::string_view name = StripImageMarker(ImageNameTable[p]);
    EXPECT_EQ(FindImageIndex(name), static_cast<int32_t>(p + 1)) << name;
  }
}

// The name index against a scan of the table in order: every name in mixed
// letter case, with a byte changed, cut or lengthened.
TEST(FindImageIndex, AgreesWithAScanOfTheTable) {
  const auto scan = [](std::string_view name) {
    for (size_t p = 0; p < ImageNameTable.size(); ++p) {
      if (EqualsIgnoringAsciiCase(name, StripImageMarker(ImageNameTable[p]))) {
        return static_cast<int32_t>(p + 1);
      }
    }
    return int32_t{0};
  };
  for (size_t p = 0; p < ImageNameTable.size(); ++p) {
    const std::string name(StripImageMarker(ImageNameTable[p]));
    std::string mixed = name;
    for (size_t i = 0; i < mixed.size(); i += 2)
      mixed[i] = static_cast<char>(std::tolower(mixed[i]));
    std::string changed = name;
    changed[p % name.size()] = static_cast<char>(changed[p % name.size()] ^ 0x01);
    for (const std::string& v : {name, mixed, changed, name.substr(0, name.size() - 1), name + "0",
                                 std::string(ImageNameTable[p])}) {
      EXPECT_EQ(FindImageIndex(v), scan(v)) << v;
    }
  }
}

TEST(FindImageIndex, ComparesOtherBytesExactly) {
  std::vector<std::string> messages;
  // Only A-Z and a-z fold: "BG001" with a Shift-JIS full-width "Ｂ" is unknown.
  EXPECT_EQ(FindImageIndex("\x82\x61G001", &messages), 0);
  EXPECT_EQ(messages.size(), 1u);
}

TEST(FindImageIndex, MessageIsCutToFit256Bytes) {
  std::vector<std::string> messages;
  FindImageIndex(std::string(400, 'Q'), &messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].size(), 255u);
  const size_t room = 255 - kMessageHead.size() - kMessageTail.size();
  EXPECT_EQ(messages[0], kMessageHead + std::string(room, 'Q') + kMessageTail);

  // A two-byte character that would straddle the cut is left out whole.
  std::string kanji;
  while (kanji.size() < 300) kanji += "\x8a\xbf";
  const std::string m = UnknownPictureMessage("Q" + kanji);
  EXPECT_LE(m.size(), 255u);
  const std::string inner =
      m.substr(kMessageHead.size(), m.size() - kMessageHead.size() - kMessageTail.size());
  EXPECT_EQ(inner.size() % 2, 1u);  // "Q" and whole characters
  EXPECT_EQ(m.substr(m.size() - kMessageTail.size()), kMessageTail);
  EXPECT_EQ(UnknownPictureMessage("ab"), kMessageHead + "ab" + kMessageTail);
}

TEST(FindImageIndex, MessageTextMatchesTheFixedFormat) {
  const std::string_view format = texts::kUnknownPdtNameFormat;
  EXPECT_EQ(std::string(format), kMessageHead + "%s" + kMessageTail);
}

TEST(FindScenarioIndex, Cases) {
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {163, 1},  {170, 2}, {444, 52}, {440, 51},       {703, 0},
      {501, 0},  {500, 0}, {499, 0},  {7, 0},          {-1, 0},
      {-163, 0}, {0, 0},   {1163, 0}, {2147483647, 0}, {-2147483647 - 1, 0},
  };
  for (const auto& [number, expected] : cases) {
    EXPECT_EQ(FindScenarioIndex(number), expected) << number;
  }
  // Every name below 500 is found at its position; the others are refused.
  for (size_t p = 0; p < ScenarioNameTable.size(); ++p) {
    const int number = std::stoi(std::string(ScenarioNameTable[p].substr(4)));
    EXPECT_EQ(FindScenarioIndex(number), number < 500 ? static_cast<int32_t>(p + 1) : 0) << number;
  }
}

}  // namespace
}  // namespace zodader
