// Both fixed name tables against their count and digest: a changed, missing, added or
// reordered name fails here (the numbers come from tests/reference/name_tables.py).
#include "image/image_names.h"

#include <gtest/gtest.h>

#include "scenario/scenario_names.h"
#include "support/name_digest.h"

namespace zodader {
namespace {

template <typename Table>
uint64_t DigestOf(const Table& table) {
  testing::NameDigest d;
  for (const std::string_view name : table) d.Add(name);
  return d.value();
}

TEST(NameTables, CountOrderAndDigest) {
  EXPECT_EQ(ImageNameTable.size(), testing::kImageNamesCount);
  EXPECT_EQ(DigestOf(ImageNameTable), testing::kImageNamesDigest);
  EXPECT_EQ(ScenarioNameTable.size(), testing::kScenarioNamesCount);
  EXPECT_EQ(DigestOf(ScenarioNameTable), testing::kScenarioNamesDigest);
  // The digest sees the order: two rows swapped give another number.
  auto swapped = ImageNameTable;
  std::swap(swapped[5], swapped[6]);
  EXPECT_NE(DigestOf(swapped), testing::kImageNamesDigest);
}

TEST(NameTables, OnlyTheLowerCaseMarkerIsStripped) {
  EXPECT_EQ(StripImageMarker("xFGKA11"), "FGKA11");
  EXPECT_EQ(StripImageMarker("aFGKA22A"), "FGKA22A");
  EXPECT_EQ(StripImageMarker("XFGKA11"), "XFGKA11");
  EXPECT_EQ(StripImageMarker("BG001"), "BG001");
  EXPECT_EQ(StripImageMarker(""), "");
}

}  // namespace
}  // namespace zodader
