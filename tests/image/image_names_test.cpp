#include "image/image_names.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace zodader {
namespace {

std::string Folded(std::string_view name) {
  std::string s(StripImageMarker(name));
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

TEST(ImageNameTable, NamesAreShortUpperCaseAndDistinct) {
  std::set<std::string> seen;
  for (size_t i = 0; i < ImageNameTable.size(); ++i) {
    const std::string_view name = StripImageMarker(ImageNameTable[i]);
    ASSERT_FALSE(name.empty()) << "row " << i;
    EXPECT_LE(name.size(), 8u) << "row " << i << " " << name;
    for (char c : name) {
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
          << "row " << i << " " << name;
    }
    EXPECT_TRUE(seen.insert(Folded(ImageNameTable[i])).second) << "row " << i << " " << name;
  }
  EXPECT_EQ(seen.size(), 995u);
}

TEST(ImageNameTable, MarkersStandAtExactlyTheirRows) {
  const std::map<size_t, std::string_view> marked = {
      {773, "xFGKA11"},  {774, "xFGKA12A"}, {775, "xFGKA12B"}, {776, "xFGKA13"},  {787, "xFGKA20"},
      {790, "aFGKA22A"}, {791, "aFGKA22B"}, {792, "aFGKA23"},  {817, "xFGKN15"},  {818, "aFGKN16"},
      {819, "aFGKN17A"}, {820, "aFGKN17B"}, {830, "xFGMG08"},  {831, "xFGMG09"},  {832, "xFGMG10"},
      {846, "xFGMG19"},  {855, "aFGMG23"},  {856, "aFGMG24"},  {905, "xFGMZ19"},  {906, "xFGMZ20"},
      {907, "xFGMZ21"},  {908, "xFGMZ22"},  {913, "aFGMZ25A"}, {914, "aFGMZ25B"}, {915, "aFGMZ25C"},
      {916, "aFGMZ25D"}, {917, "aFGMZ25E"}, {918, "aFGMZ25F"},
  };
  int a = 0;
  int x = 0;
  for (size_t i = 0; i < ImageNameTable.size(); ++i) {
    const std::string_view entry = ImageNameTable[i];
    const bool has_marker = entry.front() == 'a' || entry.front() == 'x';
    const auto it = marked.find(i);
    if (it == marked.end()) {
      EXPECT_FALSE(has_marker) << "row " << i << " " << entry;
    } else {
      EXPECT_EQ(entry, it->second) << "row " << i;
      a += entry.front() == 'a';
      x += entry.front() == 'x';
    }
  }
  EXPECT_EQ(a, 14);
  EXPECT_EQ(x, 14);
  EXPECT_EQ(StripImageMarker("xFGKA11"), "FGKA11");
  EXPECT_EQ(StripImageMarker("XFGKA11"), "XFGKA11");  // only the lower-case letters mark
}

TEST(ImageNameTable, FamiliesFillTheirRows) {
  struct Family {
    size_t first, last;
    std::string_view prefix, first_name, last_name;
  };
  const Family families[] = {
      {0, 0, "ULVLOGO", "ULVLOGO", "ULVLOGO"},
      {1, 120, "BG", "BG001", "BG062"},
      {121, 636, "CG", "CGHH02N", "CGYK31S"},
      {637, 638, "CONF_", "CONF_01", "CONF_02"},
      {639, 640, "DAYS_", "DAYS_7", "DAYS_8"},
      {641, 670, "DAY_", "DAY_000", "DAY_814"},
      {671, 761, "D_", "D_001", "D_WALK0X"},
      {762, 919, "FG", "FGKA01", "FGPO01"},
      {920, 921, "FLY_", "FLY_04", "FLY_05"},
      {922, 922, "GRDAT", "GRDAT", "GRDAT"},
      {923, 926, "KDAY_", "KDAY_01", "KDAY_04"},
      {927, 927, "ZEMLOGO0", "ZEMLOGO0", "ZEMLOGO0"},
      {928, 928, "KURO", "KURO", "KURO"},
      {929, 934, "MSG_", "MSG_01", "MSG_10"},
      {935, 975, "R", "R1_00A", "R2_31"},
      {976, 980, "RMB_", "RMB_1", "RMB_5"},
      {981, 981, "SAYONARA", "SAYONARA", "SAYONARA"},
      {982, 982, "SIRO", "SIRO", "SIRO"},
      {983, 994, "TMENU", "TMENU00", "TMENU12"},
  };
  size_t next = 0;
  for (const Family& f : families) {
    EXPECT_EQ(f.first, next) << f.prefix;
    next = f.last + 1;
    EXPECT_EQ(StripImageMarker(ImageNameTable[f.first]), f.first_name);
    EXPECT_EQ(StripImageMarker(ImageNameTable[f.last]), f.last_name);
    for (size_t i = f.first; i <= f.last; ++i) {
      EXPECT_TRUE(StripImageMarker(ImageNameTable[i]).starts_with(f.prefix))
          << "row " << i << " " << ImageNameTable[i];
    }
  }
  EXPECT_EQ(next, 995u);
  // "R" families: R1_ then R2_, nothing else.
  for (size_t i = 935; i <= 975; ++i) {
    const std::string_view n = ImageNameTable[i];
    EXPECT_TRUE(n.starts_with("R1_") || n.starts_with("R2_")) << n;
  }
}

// The groups of the event and foreground pictures, each a run of consecutive rows.
TEST(ImageNameTable, PictureGroupsHaveTheirCounts) {
  const std::pair<std::string_view, int> groups[] = {
      {"CGHH", 2},  {"CGHI", 39}, {"CGHR", 44}, {"CGKA", 37},   {"CGKN", 58},
      {"CGKS", 8},  {"CGMC", 30}, {"CGMG", 57}, {"CGMODE", 29}, {"CGMZ", 97},
      {"CGPO", 4},  {"CGUR", 84}, {"CGYK", 27}, {"FGKA", 31},   {"FGKN", 28},
      {"FGMG", 36}, {"FGMP", 6},  {"FGMZ", 56}, {"FGPO", 1},
  };
  size_t row = 121;
  for (const auto& [prefix, count] : groups) {
    if (prefix == "FGKA") {
      EXPECT_EQ(row, 637u);
      row = 762;
    }
    for (int k = 0; k < count; ++k, ++row) {
      const std::string_view name = StripImageMarker(ImageNameTable[row]);
      EXPECT_TRUE(name.starts_with(prefix)) << "row " << row << " " << name << " not " << prefix;
    }
  }
  EXPECT_EQ(row, 920u);
  EXPECT_EQ(ImageNameTable[773], "xFGKA11");
  EXPECT_EQ(ImageNameTable[1], "BG001");
}

}  // namespace
}  // namespace zodader
