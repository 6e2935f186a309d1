// The file-safety functions used directly: bounded reads of regular files, the
// atomic writer, the working folder, the folder lock and the removal of stale
// temporaries. Portable test code only, so that the same tests run on Windows;
// what needs a POSIX facility (FIFOs) is skipped there with the reason.
#include "common/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zodader {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A fresh folder, removed with its contents at the end.
struct Scratch {
  Scratch() {
    std::random_device rd;
    path = fs::temp_directory_path() /
           ("zodader-files-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path path;
};

Bytes Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& p, const Bytes& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A symbolic link, or false where the system does not let this process make one.
bool MakeLink(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  return !ec;
}

// A FIFO, or false where the system has none.
bool MakeFifo(const fs::path& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  return mkfifo(path.c_str(), 0600) == 0;
#endif
}

TEST(ReadFileUpTo, ReadsAtMostTheCap) {
  Scratch s;
  struct Case {
    size_t size;
    size_t cap;
    size_t expected;
  };
  for (const Case c :
       {Case{0, 10, 0}, Case{5, 10, 5}, Case{10, 10, 10}, Case{20, 10, 10}, Case{3, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, cap " + std::to_string(c.cap));
    Bytes content(c.size);
    for (size_t i = 0; i < c.size; ++i) content[i] = static_cast<uint8_t>(i * 7 + 1);
    const fs::path file = s.path / "f.bin";
    Put(file, content);
    const auto got = ReadFileUpTo(file, c.cap);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, Bytes(content.begin(), content.begin() + static_cast<long>(c.expected)));
  }
}

TEST(ReadFileUpTo, OnlyARegularFileIsRead) {
  Scratch s;
  fs::create_directories(s.path / "folder");
  EXPECT_FALSE(ReadFileUpTo(s.path / "folder", 100).has_value());
  EXPECT_FALSE(ReadFileUpTo(s.path / "missing", 100).has_value());
  Bytes buffer(8);
  EXPECT_FALSE(ReadFileInto(s.path / "folder", buffer).has_value());
  EXPECT_FALSE(ReadFileInto(s.path / "missing", buffer).has_value());
}

TEST(ReadFileUpTo, FifoIsRefusedWithoutWaiting) {
  Scratch s;
  if (!MakeFifo(s.path / "fifo")) GTEST_SKIP() << "this system has no FIFOs";
  // Opening a FIFO for reading would wait for a writer for ever.
  EXPECT_FALSE(ReadFileUpTo(s.path / "fifo", 100).has_value());
  Bytes buffer(8);
  EXPECT_FALSE(ReadFileInto(s.path / "fifo", buffer).has_value());
}

TEST(ReadFileUpTo, LinkIsFollowedOnlyWhenAllowed) {
  Scratch s;
  Put(s.path / "real", Text("abc"));
  if (!MakeLink(s.path / "real", s.path / "link")) {
    GTEST_SKIP() << "this process may not make symbolic links";
  }
  EXPECT_EQ(ReadFileUpTo(s.path / "link", 100, Links::kFollow), Text("abc"));
  EXPECT_FALSE(ReadFileUpTo(s.path / "link", 100, Links::kRefuse).has_value());
  Bytes buffer(8);
  EXPECT_FALSE(ReadFileInto(s.path / "link", buffer, Links::kRefuse).has_value());
}

TEST(ReadFileInto, FillsOnlyTheBuffer) {
  Scratch s;
  Put(s.path / "f", Text("0123456789"));
  Bytes memory(6, 0xEE);
  const auto n = ReadFileInto(s.path / "f", std::span<uint8_t>(memory.data(), 4));
  ASSERT_EQ(n, std::optional<size_t>(4));
  EXPECT_EQ(memory, (Bytes{'0', '1', '2', '3', 0xEE, 0xEE}));
  // A short file fills the front only.
  Put(s.path / "g", Text("ab"));
  std::fill(memory.begin(), memory.end(), 0xEE);
  EXPECT_EQ(ReadFileInto(s.path / "g", memory), std::optional<size_t>(2));
  EXPECT_EQ(memory, (Bytes{'a', 'b', 0xEE, 0xEE, 0xEE, 0xEE}));
}

// The single temporary file an unfinished writer of `target` has in the folder.
std::string TemporaryOf(const fs::path& folder, const std::string& target) {
  std::string found;
  for (const std::string& name : Names(folder)) {
    if (name.rfind(target + ".zodader-", 0) == 0 && name.size() > target.size() + 4 &&
        name.substr(name.size() - 4) == ".tmp") {
      EXPECT_TRUE(found.empty()) << "two temporaries: " << found << ", " << name;
      found = name;
    }
  }
  return found;
}

TEST(AtomicFileWriter, NothingChangesUntilCommit) {
  Scratch s;
  const fs::path target = s.path / "db.pdb";
  Put(target, Text("old"));
  {
    AtomicFileWriter writer(target);
    ASSERT_TRUE(writer.ok());
    EXPECT_TRUE(writer.Write(Text("XXXXabcd")));
    EXPECT_TRUE(writer.Seek(0));
    EXPECT_TRUE(writer.Write(Text("HEAD")));
    writer.StartWriteback(0, 8);
    EXPECT_EQ(Read(target), Text("old"));
    const std::string temp = TemporaryOf(s.path, "db.pdb");
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(Names(s.path), (std::set<std::string>{"db.pdb", temp}));
    ASSERT_TRUE(writer.Commit());
  }
  EXPECT_EQ(Read(target), Text("HEADabcd"));
  EXPECT_EQ(Names(s.path), std::set<std::string>{"db.pdb"});
}

TEST(AtomicFileWriter, WriterLeftWithoutCommitLeavesNoTrace) {
  Scratch s;
  const fs::path target = s.path / "db.pdb";
  Put(target, Text("old"));
  {
    AtomicFileWriter writer(target);
    ASSERT_TRUE(writer.Write(Text("new")));
  }
  {
    AtomicFileWriter writer(target);
    ASSERT_TRUE(writer.Write(Text("new")));
    writer.Abandon();
    EXPECT_FALSE(writer.ok());
    EXPECT_FALSE(writer.Write(Text("more")));
    EXPECT_FALSE(writer.Commit());
  }
  EXPECT_EQ(Read(target), Text("old"));
  EXPECT_EQ(Names(s.path), std::set<std::string>{"db.pdb"});
  // A new file appears only at Commit.
  const fs::path fresh = s.path / "fresh.bin";
  const std::array<std::span<const uint8_t>, 0> none{};
  ASSERT_TRUE(WriteFileAtomically(fresh, none));
  EXPECT_EQ(Read(fresh), Bytes{});
}

TEST(AtomicFileWriter, FolderInTheTargetsPlaceIsNeverReplaced) {
  Scratch s;
  const fs::path target = s.path / "db.pdb";
  fs::create_directories(target);
  Put(target / "inside", Text("keep"));
  const Bytes piece = Text("data");
  const std::array<std::span<const uint8_t>, 1> pieces{piece};
  EXPECT_FALSE(WriteFileAtomically(target, pieces));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(Read(target / "inside"), Text("keep"));
  EXPECT_EQ(Names(s.path), std::set<std::string>{"db.pdb"});
}

TEST(AtomicFileWriter, FolderThatIsNotThereFails) {
  Scratch s;
  AtomicFileWriter writer(s.path / "missing" / "db.pdb");
  EXPECT_FALSE(writer.ok());
  EXPECT_FALSE(writer.Commit());
  EXPECT_FALSE(fs::exists(s.path / "missing"));
}

TEST(WorkingFolder, TmpFirstThenAFreshNameOfItsOwn) {
  Scratch s;
  std::optional<WorkingFolder> first = WorkingFolder::Create(s.path);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->path(), s.path / "tmp");
  std::optional<WorkingFolder> second = WorkingFolder::Create(s.path);
  ASSERT_TRUE(second.has_value());
  const std::string name = second->path().filename().string();
  ASSERT_EQ(name.size(), 10u) << name;
  EXPECT_EQ(name.substr(0, 4), "tmp-");
  EXPECT_TRUE(std::all_of(name.begin() + 4, name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  })) << name;
  EXPECT_FALSE(WorkingFolder::Create(s.path / "missing").has_value());
}

TEST(WorkingFolder, TouchesOnlyWhatItWrote) {
  Scratch s;
  std::optional<WorkingFolder> folder = WorkingFolder::Create(s.path);
  ASSERT_TRUE(folder.has_value());
  const fs::path dir = folder->path();
  // Someone else's file, put there after the folder was made.
  Put(dir / "SEEN002.TXT", Text("user"));

  EXPECT_TRUE(folder->WriteFile("SEEN001.TXT", Text("first")));
  EXPECT_TRUE(folder->WriteFile("SEEN001.TXT", Text("again")));  // its own: written anew
  EXPECT_FALSE(folder->WriteFile("SEEN002.TXT", Text("mine")));  // never over another's
  EXPECT_EQ(Read(dir / "SEEN002.TXT"), Text("user"));
  EXPECT_TRUE(folder->Wrote("SEEN001.TXT"));
  EXPECT_FALSE(folder->Wrote("SEEN002.TXT"));

  Bytes buffer(16);
  EXPECT_EQ(folder->ReadFile("SEEN001.TXT", buffer), std::optional<size_t>(5));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), Text("again"));
  EXPECT_FALSE(folder->ReadFile("SEEN002.TXT", buffer).has_value());

  folder->Remove();
  EXPECT_EQ(Names(dir), std::set<std::string>{"SEEN002.TXT"});
  EXPECT_EQ(Read(dir / "SEEN002.TXT"), Text("user"));
}

TEST(WorkingFolder, RemovesItselfOrIsKept) {
  Scratch s;
  {
    std::optional<WorkingFolder> folder = WorkingFolder::Create(s.path);
    ASSERT_TRUE(folder.has_value());
    ASSERT_TRUE(folder->WriteFile("A.TXT", Text("a")));
    ASSERT_TRUE(folder->WriteFile("B.TXT", Text("")));
  }
  EXPECT_EQ(Names(s.path), std::set<std::string>{});
  {
    std::optional<WorkingFolder> folder = WorkingFolder::Create(s.path);
    ASSERT_TRUE(folder.has_value());
    ASSERT_TRUE(folder->WriteFile("A.TXT", Text("a")));
    folder->Keep();
    EXPECT_FALSE(folder->WriteFile("C.TXT", Text("c")));
  }
  EXPECT_EQ(Names(s.path / "tmp"), std::set<std::string>{"A.TXT"});
  // A moved-from folder removes nothing; the one it moved to does.
  {
    std::optional<WorkingFolder> folder = WorkingFolder::Create(s.path);
    ASSERT_TRUE(folder.has_value());
    ASSERT_TRUE(folder->WriteFile("A.TXT", Text("a")));
    const fs::path dir = folder->path();
    WorkingFolder moved(std::move(*folder));
    folder.reset();
    EXPECT_EQ(Names(dir), (std::set<std::string>{"A.TXT", std::string(kWorkingFolderToken)}));
  }
  EXPECT_EQ(Names(s.path), std::set<std::string>{"tmp"});
}

// Of the working folders under a folder, only the one whose token shows its run
// gone and that holds nothing but what a run unpacks is removed; every other one
// is left whole and named.
TEST(RemoveAbandonedWorkingFolders, OnlyAKilledRunsFolderOfItsOwnFilesGoes) {
  Scratch s;
  const Bytes signature = Text("zodader working folder\n");
  const std::string token(kWorkingFolderToken);
  const auto tool_file = [](std::string_view name) { return name.substr(0, 4) == "SEEN"; };
  std::optional<WorkingFolder> live = WorkingFolder::Create(s.path);
  ASSERT_TRUE(live.has_value());
  ASSERT_TRUE(live->WriteFile("SEEN163.TXT", Text("live")));
  std::optional<WorkingFolder> kept = WorkingFolder::Create(s.path);
  ASSERT_TRUE(kept.has_value());
  ASSERT_TRUE(kept->WriteFile("SEEN163.TXT", Text("kept")));
  kept->Keep();
  EXPECT_EQ(Names(kept->path()), std::set<std::string>{"SEEN163.TXT"});

  struct Left {
    std::string folder;
    std::vector<std::pair<std::string, Bytes>> files;
    bool removed;
  };
  const std::vector<Left> cases = {
      {"tmp-Killed", {{token, signature}, {"SEEN170.TXT", Text("a")}, {"SEEN2.TXT", {}}}, true},
      {"tmp-Empty0", {{token, signature}}, true},
      {"tmp-UserAA", {{token, signature}, {"SEEN170.TXT", Text("a")}, {"notes", Text("n")}}, false},
      {"tmp-OldOne", {{"SEEN170.TXT", Text("a")}}, false},  // no token: an older version's
      {"tmp-Unsure", {{token, {}}, {"SEEN170.TXT", Text("a")}}, false},  // not yet signed
      {"tmp-Forged", {{token, Text("something else")}, {"SEEN170.TXT", Text("a")}}, false},
  };
  for (const Left& c : cases) {
    fs::create_directories(s.path / c.folder);
    for (const auto& [name, bytes] : c.files) Put(s.path / c.folder / name, bytes);
  }
  fs::create_directories(s.path / "tmp-SubDir" / "SEEN170.TXT");
  Put(s.path / "tmp-SubDir" / token, signature);
  Put(s.path / "tmp-FileAA", signature);                  // not a folder
  fs::create_directories(s.path / "tmpx" / "SEEN1.TXT");  // not a working folder's name

  const WorkingFolderLeftovers got = RemoveAbandonedWorkingFolders(s.path, tool_file);
  std::vector<fs::path> removed, left = {live->path(), kept->path(), s.path / "tmp-SubDir"};
  for (const Left& c : cases) (c.removed ? removed : left).push_back(s.path / c.folder);
  std::sort(removed.begin(), removed.end());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(got.removed, removed);
  EXPECT_EQ(got.left, left);
  for (const Left& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(fs::exists(s.path / c.folder), !c.removed);
    if (c.removed) continue;
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(Read(s.path / c.folder / name), bytes);
  }
  EXPECT_TRUE(fs::is_directory(s.path / "tmp-SubDir" / "SEEN170.TXT"));
  EXPECT_EQ(Read(s.path / "tmp-FileAA"), signature);
  EXPECT_TRUE(fs::is_directory(s.path / "tmpx" / "SEEN1.TXT"));
  EXPECT_EQ(Read(live->path() / "SEEN163.TXT"), Text("live"));
  live->Remove();
  EXPECT_FALSE(fs::exists(s.path / "tmp"));
}

TEST(FolderLock, OneHolderAtATime) {
  Scratch s;
  {
    FolderLock first = FolderLock::Acquire(s.path);
    ASSERT_EQ(first.outcome(), FolderLock::Outcome::kAcquired);
    EXPECT_TRUE(fs::is_regular_file(s.path / std::string(kFolderLockName)));
    const FolderLock second = FolderLock::Acquire(s.path);
    EXPECT_EQ(second.outcome(), FolderLock::Outcome::kBusy);
    const FolderLock moved(std::move(first));
    EXPECT_EQ(FolderLock::Acquire(s.path).outcome(), FolderLock::Outcome::kBusy);
  }
  EXPECT_EQ(Names(s.path), std::set<std::string>{});
  const FolderLock again = FolderLock::Acquire(s.path);
  EXPECT_EQ(again.outcome(), FolderLock::Outcome::kAcquired);
}

TEST(FolderLock, LockFileLeftByAKilledRunIsTakenAndRemoved) {
  Scratch s;
  const fs::path file = s.path / std::string(kFolderLockName);
  for (const Bytes& left : {Text("zodader output folder lock\n"), Bytes{}}) {
    Put(file, left);
    {
      const FolderLock lock = FolderLock::Acquire(s.path);
      EXPECT_EQ(lock.outcome(), FolderLock::Outcome::kAcquired);
    }
    EXPECT_FALSE(fs::exists(file));
  }
  // A file of that name that the tool did not write serves as the lock but stays.
  Put(file, Text("the user's notes"));
  {
    const FolderLock lock = FolderLock::Acquire(s.path);
    EXPECT_EQ(lock.outcome(), FolderLock::Outcome::kAcquired);
  }
  EXPECT_EQ(Read(file), Text("the user's notes"));
}

// A lock file that is not a plain file turns the lock off for nobody: the
// folder cannot be locked, and what is there stays as it was.
TEST(FolderLock, LockFileThatIsNoPlainFileCannotBeTaken) {
  Scratch s;
  const fs::path file = s.path / std::string(kFolderLockName);
  fs::create_directories(file / "inside");
  EXPECT_EQ(FolderLock::Acquire(s.path).outcome(), FolderLock::Outcome::kUnavailable);
  EXPECT_TRUE(fs::is_directory(file / "inside"));
  fs::remove_all(file);

  Put(s.path / "elsewhere", Text("zodader output folder lock\n"));
  if (MakeLink(s.path / "elsewhere", file)) {
    EXPECT_EQ(FolderLock::Acquire(s.path).outcome(), FolderLock::Outcome::kUnavailable);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(Read(s.path / "elsewhere"), Text("zodader output folder lock\n"));
    fs::remove(file);
  }
  if (MakeFifo(file)) {
    EXPECT_EQ(FolderLock::Acquire(s.path).outcome(), FolderLock::Outcome::kUnavailable);
    EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
    fs::remove(file);
  }
  EXPECT_EQ(FolderLock::Acquire(s.path / "missing").outcome(), FolderLock::Outcome::kUnavailable);
}

// "NAME.zodader-" + the process id and counter this process's writer puts into
// its names, taken from a real temporary.
std::string OwnMarker(const fs::path& folder) {
  AtomicFileWriter writer(folder / "probe");
  const std::string temp = TemporaryOf(folder, "probe");
  const size_t dash = temp.rfind('-');
  return temp.substr(std::string("probe").size(), dash + 1 - std::string("probe").size());
}

// A temporary is removed only when its lock shows its writer gone; the process id
// in its name decides nothing (this process's own id included, as when a
// process id comes round again).
TEST(RemoveStaleTemporaries, OnlyFilesWhoseWriterIsGone) {
  Scratch s;
  const std::string own = OwnMarker(s.path);  // ".zodader-PID-"
  ASSERT_EQ(own.substr(0, 9), ".zodader-") << own;
  // A live writer's temporary, with bytes in it.
  AtomicFileWriter live(s.path / "ulvseen.pdb");
  ASSERT_TRUE(live.Write(Text("live bytes")));
  const std::string live_temp = TemporaryOf(s.path, "ulvseen.pdb");
  const std::vector<std::string> removed = {
      "ulvpdt.pdb" + own + "7.tmp",
      "ulvseen.pdb.zodader-1-2.tmp",
      "ulvseen.pdb.zodader-4294967295-0.tmp",
  };
  const std::vector<std::string> kept = {
      "notes.zodader-1-1.tmp",                 // not a target's
      "ulvseen.pdb.tmp1234",                   // not the pattern
      "ulvpdt.pdb.zodader-1-x.tmp",            // not digits
      "ulvpdt.pdb.zodader--1.tmp",             // no process id
      "ulvpdt.pdb.zodader-12345678901-1.tmp",  // too many digits
      "xulvpdt.pdb.zodader-1-1.tmp",
  };
  for (const std::string& name : removed) Put(s.path / name, Text("t"));
  for (const std::string& name : kept) Put(s.path / name, Text("k"));
  // Empty: its writer may not have locked it yet.
  Put(s.path / "ulvpdt.pdb.zodader-1-3.tmp", Bytes{});
  // A folder of the pattern is no temporary file.
  fs::create_directories(s.path / "ulvpdt.pdb.zodader-1-4.tmp" / "inside");

  constexpr std::array<std::string_view, 2> kTargets{"ulvpdt.pdb", "ulvseen.pdb"};
  EXPECT_EQ(RemoveStaleTemporaries(s.path, kTargets), 3);
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({"ulvpdt.pdb.zodader-1-3.tmp", "ulvpdt.pdb.zodader-1-4.tmp", live_temp});
  EXPECT_EQ(Names(s.path), expected);
  for (const std::string& name : kept) EXPECT_EQ(Read(s.path / name), Text("k")) << name;
  EXPECT_TRUE(fs::is_directory(s.path / "ulvpdt.pdb.zodader-1-4.tmp" / "inside"));

  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(Read(s.path / "ulvseen.pdb"), Text("live bytes"));
}

TEST(RemoveStaleTemporaries, LinkOfThePatternIsNeverFollowed) {
  Scratch s;
  Put(s.path / "victim", Text("v"));
  if (!MakeLink(s.path / "victim", s.path / "ulvpdt.pdb.zodader-1-5.tmp")) {
    GTEST_SKIP() << "this process may not make symbolic links";
  }
  constexpr std::array<std::string_view, 1> kTargets{"ulvpdt.pdb"};
  EXPECT_EQ(RemoveStaleTemporaries(s.path, kTargets), 0);
  EXPECT_TRUE(fs::is_symlink(s.path / "ulvpdt.pdb.zodader-1-5.tmp"));
  EXPECT_EQ(Read(s.path / "victim"), Text("v"));
}

}  // namespace
}  // namespace zodader
