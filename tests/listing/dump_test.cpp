// DumpScenarioListing: seen.dmp above the output folder, the 77 files of tmp in
// table order, CR LF and Shift-JIS, progress, cancel and the failures.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "common/texts.h"
#include "job/context.h"
#include "listing/listing.h"
#include "listing_support.h"
#include "scenario/scenario_names.h"
#include "support/recording_ui.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using listing_test::Cp932;
using listing_test::FileWithCode;
using listing_test::FolderReader;
using listing_test::Hex;
using listing_test::ReadAll;
using listing_test::TempDir;
using listing_test::WriteAll;
using testing::RecordingUi;
using testing::UiEvent;

std::string AsString(const std::vector<uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

// dir is declared first because out and tmp are built from its path, and it is destroyed last. The
// listing lands in dir.path, one level above out, so it goes away with the rest. A context from
// Context() points at this fixture's cancel and ui and must not outlive it.
struct Fixture {
  TempDir dir;
  fs::path out = dir.path / "out";
  fs::path tmp = out / "tmp";
  RecordingUi ui;
  std::atomic<int> cancel{0};
  Fixture() { fs::create_directories(tmp); }
  ConversionContext Context() {
    ConversionContext ctx;
    ctx.output_folder = out;
    ctx.cancel_requested = &cancel;
    ctx.ui = &ui;
    return ctx;
  }
};

// Built with the lister itself, so the tests here check order, joining and line ends; the text of
// single instructions is pinned in files_test.cpp.
std::string ExpectedFor(const std::vector<uint8_t>& file, std::string_view name) {
  return ToCrLf(ListScenarioBytes(file, name));
}

TEST(ListingDump, ListsTheSeventySevenFilesInTableOrder) {
  Fixture f;
  // Nine code bytes: 3B 22 01 15 at offset 0, FE 'x' 00 01 at 4 and the final 00 at 8, which gives
  // the offsets and the size 000009 spelled out below.
  const auto seen163 = FileWithCode(Hex("3B 22 01 15 FE 'x' 00 01 00"));
  const auto seen170 = FileWithCode(Hex("07 00 01 00"));
  const auto seen173 = FileWithCode(Hex("16 02 15 00"));
  WriteAll(f.tmp / "SEEN163.TXT", AsString(seen163));
  WriteAll(f.tmp / "SEEN170.TXT", AsString(seen170));
  WriteAll(f.tmp / "seen173.txt", AsString(seen173));  // found whatever the letter case
  fs::create_directories(f.tmp / "SEEN180.TXT");       // cannot be read: listed as empty
  WriteAll(f.tmp / "SEEN999.TXT", AsString(seen163));  // not in the table

  const ScenarioSummary s = DumpScenarioListing(f.Context(), FolderReader(f.tmp));
  EXPECT_TRUE(s.ran);
  EXPECT_TRUE(s.listing);
  EXPECT_TRUE(s.written);
  // Counted from what was there to list: three files; the other names (and
  // the folder in SEEN180.TXT's place) are listed as empty.
  EXPECT_EQ(s.files, 3);
  // 77 names less the three files. The folder counts as missing, and SEEN999.TXT counts nowhere
  // because the names come from the table, not from the folder.
  EXPECT_EQ(s.missing_files, 74);
  EXPECT_EQ(s.path, f.dir.path / "seen.dmp");

  std::string expected;
  for (const std::string_view name : ScenarioNameTable) {
    if (name == "SEEN163") {
      expected += ExpectedFor(seen163, name);
    } else if (name == "SEEN170") {
      expected += ExpectedFor(seen170, name);
    } else if (name == "SEEN173") {
      expected += ExpectedFor(seen173, name);
    } else {
      expected += ExpectedFor({}, name);
    }
  }
  const std::string written = ReadAll(f.dir.path / "seen.dmp");
  EXPECT_EQ(written, expected);

  // The first file byte for byte, with CR LF and the Shift-JIS of iconv.
  const std::string first = Cp932(
      "\r\n;SEEN163(0x63+000009)\r\n;\tfxxxx is flag.\r\n;\tbxxxx is bit flag.\r\n;\tvxxxx is "
      "variable length value.\r\n;\t@xxxx is constant string.\r\n"
      "000000\t3b,f0012,v5\t\t;f0012 = 5\r\n000004\tfe,\"x\",1\t\t;表示＆キー待ち\r\n"
      "000008\t00\t\t;終端\r\n");
  EXPECT_EQ(written.substr(0, first.size()), first);
  // The size is the file length less 0x63 in 32 bits, so an empty file shows 0 - 0x63 as ffffff9d.
  // It still gets a header and one terminator.
  const std::string empty_180 = Cp932(
      "\r\n;SEEN180(0x63+ffffff9d)\r\n;\tfxxxx is flag.\r\n;\tbxxxx is bit flag.\r\n;\tvxxxx is "
      "variable length value.\r\n;\t@xxxx is constant string.\r\n000000\t00\t\t;終端\r\n");
  EXPECT_NE(written.find(empty_180), std::string::npos);

  // CR LF only.
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\n') {
      ASSERT_TRUE(i > 0 && written[i - 1] == '\r') << i;
    }
    if (written[i] == '\r') {
      ASSERT_TRUE(i + 1 < written.size() && written[i + 1] == '\n') << i;
    }
  }

  // 1000 * k / 77 after the k-th file.
  std::vector<std::string> percents;
  // The percent text takes tenths and the bar whole percents: file 1 gives 1000 / 77 = 12, so
  // "1.2%" and position 1; file 77 gives 1000, so position 100. Multiplying before dividing is
  // what lets the last step reach 100.
  std::vector<int> positions;
  for (int k = 1; k <= 77; ++k) {
    percents.push_back(FormatPercent(1000 * k / 77));
    positions.push_back(1000 * k / 77 / 10);
  }
  EXPECT_EQ(f.ui.Texts(UiEvent::kPercent), percents);
  EXPECT_EQ(f.ui.Positions(), positions);
  // A literal, since the list above is made with FormatPercent as well and would not show a change
  // in its format.
  EXPECT_EQ(f.ui.Texts(UiEvent::kPercent).front(), "1.2%");
  EXPECT_TRUE(f.ui.Texts(UiEvent::kMessage).empty());
  // tmp and its files stay.
  EXPECT_TRUE(fs::exists(f.tmp / "SEEN163.TXT"));
}

TEST(ListingDump, CancelAfterTheSecondFileLeavesTwoListings) {
  Fixture f;
  const auto code = FileWithCode(Hex("01 00"));
  for (const std::string_view name : ScenarioNameTable) {
    WriteAll(f.tmp / (std::string(name) + ".TXT"), AsString(code));
  }
  int percents = 0;
  // The percent event comes after a file has been listed, so setting the flag on the second one
  // lets two files through and stops before the third. Other events do not raise the counter, as
  // && tests the kind first.
  f.ui.on_event = [&](const UiEvent& e) {
    if (e.kind == UiEvent::kPercent && ++percents == 2) f.cancel.store(1);
  };
  const ScenarioSummary s = DumpScenarioListing(f.Context(), FolderReader(f.tmp));
  EXPECT_EQ(s.files, 2);
  // A cancelled listing still counts as written: what was listed up to then is kept.
  EXPECT_TRUE(s.written);
  EXPECT_EQ(ReadAll(f.dir.path / "seen.dmp"),
            ExpectedFor(code, ScenarioNameTable[0]) + ExpectedFor(code, ScenarioNameTable[1]));
  EXPECT_EQ(f.ui.Texts(UiEvent::kPercent), (std::vector<std::string>{"1.2%", "2.5%"}));
}

TEST(ListingDump, ReplacesAnOldListing) {
  Fixture f;
  // At 1 MiB the old file is far longer than 77 headers with their terminators, so any tail left
  // by overwriting without truncation would break the comparison.
  WriteAll(f.dir.path / "seen.dmp", std::string(1 << 20, 'x'));
  const ScenarioSummary s = DumpScenarioListing(f.Context(), FolderReader(f.tmp));
  EXPECT_TRUE(s.written);
  std::string expected;
  for (const std::string_view name : ScenarioNameTable) expected += ExpectedFor({}, name);
  EXPECT_EQ(ReadAll(f.dir.path / "seen.dmp"), expected);
}

TEST(ListingDump, ListingThatCannotBeCreatedListsNothing) {
  Fixture f;
  fs::create_directories(f.dir.path / "seen.dmp");  // a folder where the file would go
  WriteAll(f.tmp / "SEEN163.TXT", AsString(FileWithCode(Hex("15 29 00"))));
  const ScenarioSummary s = DumpScenarioListing(f.Context(), FolderReader(f.tmp));
  EXPECT_TRUE(s.listing);
  EXPECT_FALSE(s.written);
  // SEEN163.TXT is there and readable, so 0 shows that the failed creation stops the work before
  // the first file.
  EXPECT_EQ(s.files, 0);
  EXPECT_NE(s.listing_error, 0);
  // The caller shows the failure (RunScenarioStep).
  EXPECT_TRUE(f.ui.Texts(UiEvent::kMessage).empty());
  EXPECT_TRUE(f.ui.Texts(UiEvent::kPercent).empty());
  EXPECT_TRUE(fs::is_directory(f.dir.path / "seen.dmp"));
}

TEST(ListingDump, UnclosedExpressionsComeBackInTheSummary) {
  Fixture f;
  WriteAll(f.tmp / "SEEN170.TXT", AsString(FileWithCode(Hex("15 28 00 00"))));
  // Three expressions: 15 29 falls below level 0 at 0x63, 15 28 07 is abandoned while open at
  // 0x65, and 15 28 29 closes and is not reported. The entries come in table order, then by file
  // offset.
  WriteAll(f.tmp / "SEEN173.TXT", AsString(FileWithCode(Hex("15 29 15 28 07 15 28 29 00 00 00"))));
  const ScenarioSummary s = DumpScenarioListing(f.Context(), FolderReader(f.tmp));
  EXPECT_TRUE(s.written);
  // An unclosed expression is a finding about the script, not a failure to write.
  EXPECT_EQ(s.listing_error, 0);
  EXPECT_EQ(s.unclosed_expressions,
            (std::vector<UnclosedExpression>{
                {"SEEN170.TXT", 0x63}, {"SEEN173.TXT", 0x63}, {"SEEN173.TXT", 0x65}}));
  EXPECT_TRUE(f.ui.Texts(UiEvent::kMessage).empty());
}

// (Absolute: on Windows "/a" is a folder of the current drive.)
TEST(ListingDump, PathIsTheFolderAboveTheOutputFolder) {
  EXPECT_EQ(ListingPathFor("/a/b"), fs::absolute("/a/seen.dmp"));
  // parent_path() of "/a/b/" is "/a/b", so a trailing separator has to be dropped before going up;
  // otherwise the listing would land inside the output folder.
  EXPECT_EQ(ListingPathFor("/a/b/"), fs::absolute("/a/seen.dmp"));
  EXPECT_EQ(ListingPathFor("/a/b//"), fs::absolute("/a/seen.dmp"));
  EXPECT_EQ(ListingPathFor("/a/./b/../c"), fs::absolute("/a/seen.dmp"));
  EXPECT_EQ(ListingPathFor("/a/b/."), fs::absolute("/a/seen.dmp"));
  EXPECT_EQ(ListingPathFor("/a"), fs::absolute("/seen.dmp"));
  // The root has no folder above it, so the listing stays in the root.
  EXPECT_EQ(ListingPathFor("/"), fs::absolute("/seen.dmp"));
  // A relative folder is resolved against the current one first; "out" by itself has an empty
  // parent path.
  EXPECT_EQ(ListingPathFor("out"), fs::current_path().lexically_normal() / "seen.dmp");
  EXPECT_EQ(ListingPathFor("."), fs::current_path().parent_path() / "seen.dmp");
}

TEST(ListingDump, OutputFolderWithATrailingSeparator) {
  Fixture f;
  ConversionContext ctx = f.Context();
  // The same trailing separator as in the path test, here through the whole dump: the file must
  // appear beside out, not in it.
  ctx.output_folder = f.out.string() + "/";
  const ScenarioSummary s = DumpScenarioListing(ctx, FolderReader(f.tmp));
  EXPECT_TRUE(s.written);
  EXPECT_TRUE(fs::is_regular_file(f.dir.path / "seen.dmp"));
  EXPECT_FALSE(fs::exists(f.out / "seen.dmp"));
}

}  // namespace
}  // namespace zodader
