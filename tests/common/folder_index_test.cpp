/*
 * Fills a temporary folder with names that differ in letter case and checks which one FolderIndex
 * picks.
 */
#include "common/folder_index.h"

#include <gtest/gtest.h>

#include "support/temp_files.h"

namespace zodader {
namespace {

using testing::TempDir;
using testing::WriteAll;

// SIRO.PDT, Siro.Pdt and siro.pdt must be three separate files, so the temporary folder has to be
// on a case-sensitive file system.
TEST(FolderIndex, ExactNameFirstThenFirstInNameOrderApartFromCase) {
  TempDir dir;
  for (const char* name : {"SIRO.PDT", "siro.pdt", "Siro.Pdt", "kuro.PDT", "KURO.pdt", "BG001.PDT"})
    WriteAll(dir.path / name, {1});
  const FolderIndex index(dir.path);
  // others counts the matches besides the one returned. "SIRO.pdt" has no exact match, so SIRO.PDT
  // wins, as upper case sorts first, with 2 others.
  const struct {
    const char* asked;
    const char* found;  // nullptr: none
    size_t others;
  } cases[] = {
      {"SIRO.PDT", "SIRO.PDT", 2}, {"siro.pdt", "siro.pdt", 2}, {"SIRO.pdt", "SIRO.PDT", 2},
      {"KURO.PDT", "KURO.pdt", 1}, {"kuro.PDT", "kuro.PDT", 1}, {"bg001.pdt", "BG001.PDT", 0},
      {"BG001.PD", nullptr, 0},    {"BG0011.PDT", nullptr, 0},
  };
  for (const auto& c : cases) {
    const auto entry = index.Find(c.asked);
    if (c.found == nullptr) {
      EXPECT_FALSE(entry) << c.asked;
      continue;
    }
    ASSERT_TRUE(entry) << c.asked;
    EXPECT_EQ(entry->path, dir.path / c.found) << c.asked;
    EXPECT_EQ(entry->others, c.others) << c.asked;
  }
  EXPECT_EQ(index.NamesLike("siro.PDT"),
            (std::vector<std::string>{"SIRO.PDT", "Siro.Pdt", "siro.pdt"}));
}

TEST(FolderIndex, FolderThatCannotBeReadIsEmpty) {
  TempDir dir;
  // A plain file given as the folder must behave like an absent one.
  WriteAll(dir.path / "file", {1});
  EXPECT_FALSE(FolderIndex(dir.path / "absent").Find("X"));
  EXPECT_FALSE(FolderIndex(dir.path / "file").Find("X"));
}

}  // namespace
}  // namespace zodader
