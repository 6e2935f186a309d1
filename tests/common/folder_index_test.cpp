/*
 * Checks how names are found whatever their letter case, through an index over one folder and
 * through a lookup that walks a relative path level by level. Both take the exact spelling when it
 * exists and otherwise the first match in byte order. Each case makes real files in a temporary
 * folder, asks for a spelling and compares the choice together with the rivals reported beside it.
 * The path cases also ask the plain lookup, so the two functions must agree on each result.
 */
#include "common/folder_index.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/case_lookup.h"
#include "support/posix_only.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

using testing::TempDir;
using testing::WriteAll;

TEST(FolderIndex, ExactNameFirstThenFirstInNameOrderApartFromCase) {
  // Six files are written below in three groups of spellings; where case is ignored they would
  // overwrite each other and leave only three.
  ZODADER_SKIP_ON_WINDOWS("a file system where names differing in case are different files");
  TempDir dir;
  for (const char* name : {"SIRO.PDT", "siro.pdt", "Siro.Pdt", "kuro.PDT", "KURO.pdt", "BG001.PDT"})
    WriteAll(dir.path / name, {1});
  const FolderIndex index(dir.path);
  const struct {
    const char* asked;
    const char* found;  // nullptr: none
    // Matches besides the chosen one. SIRO.pdt equals none of the three spellings, so SIRO.PDT
    // wins because 'I' sorts before 'i', and the other two are counted.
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
  // A plain file is given as the folder, so building the index must survive a path that exists but
  // cannot be listed.
  WriteAll(dir.path / "file", {1});
  EXPECT_FALSE(FolderIndex(dir.path / "absent").Find("X"));
  EXPECT_FALSE(FolderIndex(dir.path / "file").Find("X"));
}

}  // namespace
}  // namespace zodader

namespace zodader {
namespace {

namespace fs = std::filesystem;

// Folders and files that differ only in letter case: the lookup takes what
// FindPathIgnoringCase takes (the exact name, else the first in byte order)
// and names each clash on the way.
TEST(LookUpIgnoringCase, NamesEveryClashOnTheWayAndChoosesAsTheLookupDoes) {
  ZODADER_SKIP_ON_WINDOWS("a file system where names differing in case are different files");
  struct Case {
    const char* what;
    std::vector<std::string> files;  // made under the base, with their folders
    const char* relative;
    const char* used;                  // relative to the base; "" for none
    std::vector<std::string> clashes;  // with "BASE" for the base folder
  };
  const Case cases[] = {
      {"no clash", {"pdt/A.PDT"}, "pdt", "pdt", {}},
      {"the exact folder wins",
       {"PDT/A.PDT", "PDT/B.PDT", "pdt/C.PDT"},
       "pdt",
       "pdt",
       {"BASE holds 2 folders named pdt apart from letter case (PDT, pdt); pdt is used"}},
      {"neither exact: the first in byte order, at both levels",
       {"Dat/seen.txt", "DAT/SEEN.TXT", "DAT/Seen.txt"},
       "dat/seen.txt",
       "DAT/SEEN.TXT",
       {"BASE holds 2 folders named dat apart from letter case (DAT, Dat); DAT is used",
        "BASE/DAT holds 2 files named seen.txt apart from letter case (SEEN.TXT, Seen.txt); "
        "SEEN.TXT is used"}},
      {"a file and a folder",
       {"pdt/A.PDT", "Pdt"},
       "pdt",
       "pdt",
       {"BASE holds 2 entries named pdt apart from letter case (Pdt, pdt); pdt is used"}},
      {"nothing there", {"data/seen.txt"}, "dat/seen.txt", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir base;
    for (const std::string& file : c.files) {
      const fs::path p = base.path / file;
      // A stream does not create missing folders; for a file directly under the base the parent
      // already exists and nothing happens.
      fs::create_directories(p.parent_path());
      std::ofstream(p) << "x";
    }
    const CaseLookup found = LookUpIgnoringCase(base.path, c.relative);
    const auto plain = FindPathIgnoringCase(base.path, c.relative);
    if (std::string(c.used).empty()) {
      EXPECT_FALSE(found.path);
      EXPECT_FALSE(plain);
    } else {
      ASSERT_TRUE(found.path);
      EXPECT_EQ(*found.path, base.path / c.used);
      EXPECT_EQ(plain, found.path);
    }
    std::vector<std::string> expected;
    for (std::string line : c.clashes) {
      // The base path is known only at run time. Each expected line holds the placeholder once, so
      // replacing its first occurrence is enough.
      line.replace(line.find("BASE"), 4, base.path.string());
      expected.push_back(line);
    }
    EXPECT_EQ(found.clashes, expected);
  }
}

}  // namespace
}  // namespace zodader
