// zodader extract's library function: what it writes, what it never writes
// over, and what a killed or cancelled run leaves.
#include "scenario/extract_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/files.h"
#include "samples/archive_packer.h"
#include "support/posix_only.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::FolderContents;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// The string_view leaves out a literal's closing NUL, so the result can be compared byte for byte
// with a file's contents.
Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Two table files, one other file, and a repeat of the first under another case.
Bytes SmallArchive() {
  // The order matters. The first and last names are equal once case is ignored, so the fourth
  // entry overtakes the first. With the table filter on, these four entries come out as one
  // overtaken, one not wanted and two written.
  const std::vector<samples::ArchiveFile> files = {
      {"SEEN163.TXT", Text("first, overtaken")},
      {"NOTES.TXT", Text("not a scenario file")},
      {"SEEN170.TXT", Text("one seven zero")},
      {"seen163.txt", Text("one six three")},
  };
  return samples::PackArchive(files);
}

// Folder contents are compared sorted because a directory listing promises no order. The
// comparison is bytewise, so upper case precedes lower case and "SEEN170.TXT" comes before
// "seen163.txt" in the expected lists.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Names an archive beside the output folder, not in it, so no entry can land on the archive's own
// path. The tests that use this create no file there: the archive's bytes are passed to
// ExtractArchiveFiles separately.
ExtractRequest Into(const fs::path& folder) {
  ExtractRequest r;
  r.archive = folder.parent_path() / "seen.txt";
  r.folder = folder;
  return r;
}

TEST(ExtractArchiveFiles, WritesTheTableFilesWithTheLastEntrysBytes) {
  TempDir dir;
  const fs::path out = dir.path / "out";
  fs::create_directories(out);
  const ExtractReport r = ExtractArchiveFiles(SmallArchive(), Into(out));
  // Compared unsorted on purpose: the list follows the archive's order of surviving entries. The
  // overtaken entry loses its place as well as its bytes, so SEEN170.TXT comes first, and the
  // other name keeps the last entry's spelling.
  EXPECT_EQ(r.written, (std::vector<std::string>{"SEEN170.TXT", "seen163.txt"}));
  EXPECT_EQ(r.not_wanted, 1);
  EXPECT_EQ(r.repeated, 1);
  EXPECT_EQ(r.failed(), 0);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(Sorted(FolderContents(out)), (std::vector<std::string>{"SEEN170.TXT", "seen163.txt"}));
  EXPECT_EQ(ReadAll(out / "seen163.txt"), Text("one six three"));
  EXPECT_EQ(ReadAll(out / "SEEN170.TXT"), Text("one seven zero"));

  const fs::path all = dir.path / "all";
  fs::create_directories(all);
  ExtractRequest every = Into(all);
  // This lifts only the table filter. Repeats are still folded together, so the four entries give
  // three files.
  every.all = true;
  const ExtractReport a = ExtractArchiveFiles(SmallArchive(), every);
  EXPECT_EQ(a.not_wanted, 0);
  EXPECT_EQ(Sorted(FolderContents(all)),
            (std::vector<std::string>{"NOTES.TXT", "SEEN170.TXT", "seen163.txt"}));
  EXPECT_EQ(ReadAll(all / "NOTES.TXT"), Text("not a scenario file"));
}

// Without replace, whatever has an entry's name stays as it is: a file, a link
// (and what it points to), a folder. All of them are counted as existing.
TEST(ExtractArchiveFiles, NeverWritesOverAnythingWithoutReplace) {
  ZODADER_SKIP_ON_WINDOWS("symbolic links, which wine does not make");
  TempDir dir;
  const fs::path out = dir.path / "out";
  // One entry's name is taken by a folder and the other's by a plain file, so a single run meets
  // both obstacles.
  fs::create_directories(out / "seen163.txt");
  WriteAll(out / "SEEN170.TXT", Text("the user's"));
  const ExtractReport r = ExtractArchiveFiles(SmallArchive(), Into(out));
  EXPECT_TRUE(r.written.empty());
  EXPECT_EQ(Sorted(r.existing), (std::vector<std::string>{"SEEN170.TXT", "seen163.txt"}));
  // Entries skipped as existing count towards failed(), so a run that wrote nothing does not look
  // like a success.
  EXPECT_EQ(r.failed(), 2);
  EXPECT_EQ(ReadAll(out / "SEEN170.TXT"), Text("the user's"));
  EXPECT_TRUE(fs::is_directory(out / "seen163.txt"));
  EXPECT_EQ(Sorted(FolderContents(out)), (std::vector<std::string>{"SEEN170.TXT", "seen163.txt"}));

  const fs::path linked = dir.path / "linked";
  fs::create_directories(linked);
  WriteAll(dir.path / "victim", Text("v"));
  fs::create_symlink(dir.path / "victim", linked / "SEEN170.TXT");
  // A dangling link is the harder case: fs::exists follows links and would call the name free, and
  // opening the name for writing would create "nowhere". The last check of this test rules that
  // out.
  fs::create_symlink(dir.path / "nowhere", linked / "seen163.txt");
  const ExtractReport l = ExtractArchiveFiles(SmallArchive(), Into(linked));
  EXPECT_EQ(l.existing.size(), 2u);
  EXPECT_TRUE(fs::is_symlink(linked / "SEEN170.TXT"));
  EXPECT_TRUE(fs::is_symlink(linked / "seen163.txt"));
  EXPECT_EQ(ReadAll(dir.path / "victim"), Text("v"));
  EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
}

// Replace swaps in a new file: a link is replaced itself, never written through.
TEST(ExtractArchiveFiles, ReplaceSwapsFilesAndLinksButNotFolders) {
  ZODADER_SKIP_ON_WINDOWS("symbolic links, which wine does not make");
  TempDir dir;
  const fs::path out = dir.path / "out";
  // The folder stays in the way even with replace. Its entry must be reported as a write failure
  // with a reason, and the other entry must still be written.
  fs::create_directories(out / "seen163.txt");
  WriteAll(dir.path / "victim", Text("v"));
  fs::create_symlink(dir.path / "victim", out / "SEEN170.TXT");
  ExtractRequest request = Into(out);
  request.replace = true;
  const ExtractReport r = ExtractArchiveFiles(SmallArchive(), request);
  EXPECT_EQ(r.written, std::vector<std::string>{"SEEN170.TXT"});
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].kind, ExtractProblem::Kind::kWriteFailed);
  EXPECT_EQ(r.problems[0].name, "seen163.txt");
  EXPECT_FALSE(r.problems[0].reason.empty());
  EXPECT_FALSE(fs::is_symlink(out / "SEEN170.TXT"));
  EXPECT_EQ(ReadAll(out / "SEEN170.TXT"), Text("one seven zero"));
  EXPECT_EQ(ReadAll(dir.path / "victim"), Text("v"));
  EXPECT_TRUE(fs::is_directory(out / "seen163.txt"));
  // The exact listing also shows that the failed swap left no temporary file behind.
  EXPECT_EQ(Sorted(FolderContents(out)), (std::vector<std::string>{"SEEN170.TXT", "seen163.txt"}));
}

TEST(ExtractArchiveFiles, TheArchiveItselfIsNeverAnEntrysFile) {
  TempDir dir;
  // The name is no scenario table name, so `all` is needed for the entry to be considered, and
  // `replace` keeps the existing-file rule from stopping it first. That leaves the comparison with
  // the archive's path as the reason for refusal.
  const std::vector<samples::ArchiveFile> files = {{"seen.txt", Text("over the archive")}};
  const Bytes archive = samples::PackArchive(files);
  WriteAll(dir.path / "seen.txt", archive);
  ExtractRequest request;
  request.archive = dir.path / "seen.txt";
  request.folder = dir.path;
  request.all = true;
  request.replace = true;
  const ExtractReport r = ExtractArchiveFiles(archive, request);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].kind, ExtractProblem::Kind::kIsTheArchive);
  EXPECT_EQ(ReadAll(dir.path / "seen.txt"), archive);
}

TEST(ExtractArchiveFiles, CancelStopsBeforeTheNextEntry) {
  TempDir dir;
  // Set before the call, so the flag has to be looked at ahead of the very first entry. Any check
  // made only after an entry would leave a file in the folder.
  const std::atomic<int> cancel{1};
  ExtractRequest request = Into(dir.path);
  request.cancel = &cancel;
  const ExtractReport r = ExtractArchiveFiles(SmallArchive(), request);
  EXPECT_TRUE(r.cancelled);
  EXPECT_TRUE(r.written.empty());
  EXPECT_TRUE(FolderContents(dir.path).empty());
}

// A killed extraction leaves no file at an entry's name, only its writer's
// temporary (with bytes, unlocked once the writer is gone); the next run
// removes that and writes the file.
TEST(ExtractArchiveFiles, LeftoversOfAKilledRunGoAndNothingHalfWrittenStays) {
  TempDir dir;
  // A leftover is tied to its entry by the name in front of the suffix. SEEN170.TXT is wanted in
  // this run, so its leftover goes; NOTES.TXT is filtered out, so the one below with the same
  // suffix stays.
  const std::string left = "SEEN170.TXT.zodader-1-2.tmp";
  WriteAll(dir.path / left, Text("one sev"));
  WriteAll(dir.path / "NOTES.TXT.zodader-1-2.tmp", Text("not wanted: stays"));
  const ExtractReport r = ExtractArchiveFiles(SmallArchive(), Into(dir.path));
  EXPECT_EQ(r.failed(), 0);
  EXPECT_EQ(Sorted(FolderContents(dir.path)),
            (std::vector<std::string>{"NOTES.TXT.zodader-1-2.tmp", "SEEN170.TXT", "seen163.txt"}));
  EXPECT_EQ(ReadAll(dir.path / "SEEN170.TXT"), Text("one seven zero"));
}

TEST(IsScenarioTableFile, TheTableNamesWithTxtInAnyCase) {
  for (const char* name : {"SEEN163.TXT", "seen163.txt", "SeEn703.TxT", "SEEN644.TXT"}) {
    EXPECT_TRUE(IsScenarioTableFile(name)) << name;
  }
  // Most of these miss a valid name by one detail: a number the table lacks, no extension, a
  // trailing space, a cut or different extension, a character in front, or an extra digit.
  for (const char* name : {"SEEN164.TXT", "SEEN163", "SEEN163.TXT ", "SEEN163.TX", "SEEN163.DAT",
                           "XSEEN163.TXT", "SEEN1630.TXT", ""}) {
    EXPECT_FALSE(IsScenarioTableFile(name)) << name;
  }
  // Table entries carry no extension, so one is added here. The count must equal the table's size,
  // which means no entry is refused.
  size_t count = 0;
  for (const std::string_view n : ScenarioNameTable) {
    count += IsScenarioTableFile(std::string(n) + ".txt") ? 1 : 0;
  }
  EXPECT_EQ(count, ScenarioNameTable.size());
}

}  // namespace
}  // namespace zodader
