// The command line: `zodader list FILE... [--utf8]` and `convert --listing`.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing_support.h"
#include "scenario/scenario_names.h"
#include "support/posix_only.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using listing_test::Cp932;
using listing_test::FileWithCode;
using listing_test::FromCp932;
using listing_test::Hex;
using listing_test::ReadAll;
using listing_test::TempDir;
using listing_test::WriteAll;

using CliRun = testing::ShellResult;

std::string Q(const fs::path& p) {
  return testing::ShellQuoted(p);
}

CliRun RunCli(const TempDir& scratch, const std::string& args) {
  return testing::RunCli(scratch.path, args);
}

std::string AsString(const std::vector<uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

TEST(ListingCli, ListsFilesInShiftJisWithCrLf) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir dir;
  const auto a = FileWithCode(Hex("3B 22 01 15 00"));
  const auto b = FileWithCode(Hex("FE 'x' 00 01 15 29 00"));
  WriteAll(dir.path / "SEEN163.TXT", AsString(a));
  WriteAll(dir.path / "other.bin", AsString(b));
  const CliRun r =
      RunCli(dir, "list " + Q(dir.path / "SEEN163.TXT") + " " + Q(dir.path / "other.bin"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ToCrLf(ListScenarioBytes(a, "SEEN163")) + ToCrLf(ListScenarioBytes(b, "other")));
  const std::string title = "\r\n;SEEN163(0x63+000005)\r\n";
  EXPECT_EQ(r.out.substr(0, title.size()), title);
  // The expression that falls below level 0 warns on standard error, naming the
  // file and the instruction's offset (0x63 header + 4).
  EXPECT_EQ(r.err, "zodader: warning: " + (dir.path / "other.bin").string() +
                       ": file offset 0x67: an expression does not close (level!=0)\n");
  // --sjis asks for what a file or a pipe gets anyway; with --utf8 it is refused.
  const CliRun sjis = RunCli(dir, "list --sjis " + Q(dir.path / "SEEN163.TXT"));
  EXPECT_EQ(sjis.out, ToCrLf(ListScenarioBytes(a, "SEEN163")));
  EXPECT_EQ(RunCli(dir, "list --sjis --utf8 " + Q(dir.path / "SEEN163.TXT")).status, 2);
}

// Standard output on a terminal gets UTF-8 without being asked: run under
// script(1), which gives the command a pseudo-terminal.
TEST(ListingCli, TerminalGetsUtf8ByDefault) {
  ZODADER_SKIP_ON_WINDOWS("script(1) and a POSIX shell");
  if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  TempDir dir;
  const auto a = FileWithCode(Hex("FE 'x' 00 01 00"));
  WriteAll(dir.path / "SEEN170.TXT", AsString(a));
  const fs::path typescript = dir.path / "typescript";
  const std::string inner = Q(ZODADER_CLI) + " list " + Q(dir.path / "SEEN170.TXT");
  const std::string cmd = "script -qec " + Q(inner) + " " + Q(typescript) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string seen = ReadAll(typescript);
  EXPECT_NE(seen.find("fe,\"x\",1\t\t;表示＆キー待ち"), std::string::npos) << seen;
}

TEST(ListingCli, Utf8ForATerminal) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir dir;
  const auto a = FileWithCode(Hex("FE 'x' 00 01 58 01 11 FE 'y' 00 23 00"));
  WriteAll(dir.path / "SEEN170.TXT", AsString(a));
  const CliRun r = RunCli(dir, "list --utf8 " + Q(dir.path / "SEEN170.TXT"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, FromCp932(ListScenarioBytes(a, "SEEN170")));
  EXPECT_NE(r.out.find("000000\tfe,\"x\",1\t\t;表示＆キー待ち\n"), std::string::npos);
  EXPECT_NE(r.out.find("\tfe,\"y\"\t\t;置換なし文字列\n"), std::string::npos);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

// A path that names no file (or a folder) is refused before anything is
// listed, even when other files are named with it: a listing of it would be
// that of an empty file.
TEST(ListingCli, APathThatNamesNoFileIsRefused) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir dir;
  WriteAll(dir.path / "SEEN163.TXT", std::string(0x63, '\0'));
  for (const fs::path& bad : {dir.path / "SEEN999.TXT", dir.path}) {
    const CliRun r = RunCli(dir, "list " + Q(dir.path / "SEEN163.TXT") + " " + Q(bad));
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_NE(r.err.find(bad.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing listed"), std::string::npos) << r.err;
  }
}

TEST(ListingCli, NeedsAFile) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir dir;
  EXPECT_EQ(RunCli(dir, "list").status, 2);
}

// The whole road: the sample game's archive is unpacked into OUT/tmp and the
// listing of its files lands in the folder above OUT; no database is written.
TEST(ListingCli, ConvertWithListingWritesSeenDmpAboveTheOutputFolder) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir dir;
  const fs::path game = dir.path / "game";
  const fs::path out = dir.path / "work" / "out";
  fs::create_directories(out);
  ASSERT_EQ(RunCli(dir, "sample-game " + Q(game)).status, 0);
  const CliRun r =
      RunCli(dir, "convert --game " + Q(game) + " --out " + Q(out) + " --scope scenario --listing");
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path dump = dir.path / "work" / "seen.dmp";
  ASSERT_TRUE(fs::is_regular_file(dump));
  EXPECT_FALSE(fs::exists(out / "ulvseen.pdb"));
  std::string expected;
  for (const std::string_view name : ScenarioNameTable) {
    const fs::path file = out / "tmp" / (std::string(name) + ".TXT");
    ASSERT_TRUE(fs::is_regular_file(file)) << file;  // tmp stays
    const std::string bytes = ReadAll(file);
    expected += ToCrLf(ListScenarioBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), name));
  }
  EXPECT_EQ(ReadAll(dump), expected);
  EXPECT_NE(r.out.find("seen.dmp"), std::string::npos);
}

}  // namespace
}  // namespace zodader
