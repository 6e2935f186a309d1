/*
 * Checks the building, writing, streaming and reading of Palm databases against bytes put together
 * by hand. The layout tests fix where header, entry list, gap, data and tail stand. The file tests
 * then compare what reaches the disk with BuildPdbFile's result, and look at the folder for
 * leftovers after success and failure. The reading tests run built files back through ReadPdb,
 * damage single bytes of them, and finally let a Perl library parse both layouts. Entry positions
 * count from the start of the data, while the offsets in the file count from its first byte.
 */
#include "pdb/pdb.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/files.h"
#include "support/posix_only.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using testing::FolderContents;
using testing::ReadAll;
using testing::TempDir;
using Bytes = std::vector<uint8_t>;

// Big-endian, as the numbers in the database are stored: 8048 is 0x1F70 and gives 00 00 1F 70.
Bytes Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// `more` must not be `out` itself, because the insert may move the bytes it is still reading.
void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// The header bytes after the 32-byte name field, with the record count.
Bytes HeaderTail(const char* type, uint8_t count_hi, uint8_t count_lo) {
  // These are 46 bytes, so with the name field the header takes 78 and the count stands at offsets
  // 76 and 77, high byte first. `type` must have at least four characters. The tests write the
  // count as two bytes by hand, so 995 is 0x03, 0xE3.
  Bytes b = {0x00,
             0x00,  // attributes
             0x00,
             0x00,  // version
             0xAF,
             0x00,
             0x00,
             0x00,  // creation date
             0xAF,
             0x00,
             0x00,
             0x00,  // modification date
             0x00,
             0x00,
             0x00,
             0x00,  // last backup
             0x00,
             0x00,
             0x00,
             0x00,  // modification number
             0x00,
             0x00,
             0x00,
             0x00,  // app info
             0x00,
             0x00,
             0x00,
             0x00,  // sort info
             static_cast<uint8_t>(type[0]),
             static_cast<uint8_t>(type[1]),
             static_cast<uint8_t>(type[2]),
             static_cast<uint8_t>(type[3]),
             'T',
             'a',
             'v',
             'x',  // creator
             0x00,
             0x00,
             0x00,
             0x00,  // unique ID seed
             0x00,
             0x00,
             0x00,
             0x00,  // next record list
             count_hi,
             count_lo};
  return b;
}

// Pads the name with zeros to 32 bytes. A longer name would be cut without a terminating zero; the
// names used here have 18 and 19 characters.
Bytes NameField(const std::string& name) {
  Bytes b(name.begin(), name.end());
  b.resize(32, 0);
  return b;
}

// The templates carry a record count of zero; the layout tests below show that BuildPdbFile puts
// the real count in its place.
TEST(PdbHeader, TemplatesAreByteExact) {
  Bytes image = NameField("Tavixrune pdt File");
  Append(image, HeaderTail("aC18", 0, 0));
  Bytes scenario = NameField("Tavixrune seen File");
  Append(scenario, HeaderTail("aSNX", 0, 0));
  ASSERT_EQ(image.size(), 78u);
  EXPECT_EQ(Bytes(IMAGE_DB_HEADER.begin(), IMAGE_DB_HEADER.end()), image);
  EXPECT_EQ(Bytes(SCENARIO_DB_HEADER.begin(), SCENARIO_DB_HEADER.end()), scenario);
}

// Three records "AB", "" and "CDEF" in the image layout: N entries plus the
// uncounted end entry.
TEST(PdbFile, ImageLayoutByteForByte) {
  const Bytes data = {'A', 'B', 'C', 'D', 'E', 'F'};
  // A record's length is the distance to the next entry's position: 0 to 2 is "AB", 2 to 2 is
  // empty and 2 to 6 is "CDEF". The fourth entry only marks where the last record ends.
  const std::vector<PdbRecordEntry> entries = {
      {0, 0x34F300}, {2, 0x34F301}, {2, 0x34F302}, {6, 0x34F303}};
  const std::array<std::span<const uint8_t>, 1> pieces{data};
  // The count is 3 although four entries are passed: all four are written, but the header counts
  // three.
  const auto file = BuildPdbFile(IMAGE_DB_HEADER, entries, 3, pieces);
  ASSERT_TRUE(file);

  Bytes expected = NameField("Tavixrune pdt File");
  Append(expected, HeaderTail("aC18", 0x00, 0x03));
  // D = 78 + 8 * 4 + 2 = 112.
  Append(expected, {0, 0, 0, 112, 0x00, 0x34, 0xF3, 0x00});
  Append(expected, {0, 0, 0, 114, 0x00, 0x34, 0xF3, 0x01});
  Append(expected, {0, 0, 0, 114, 0x00, 0x34, 0xF3, 0x02});  // zero-length record
  Append(expected, {0, 0, 0, 118, 0x00, 0x34, 0xF3, 0x03});  // end entry, at the tail
  Append(expected, {0, 0});                                  // gap
  Append(expected, data);
  Append(expected, {0, 0, 0, 0});  // tail
  EXPECT_EQ(*file, expected);
  // The argument is the number of entries written, not the header's count: with 3 the data would
  // begin at 104, on top of the end entry.
  EXPECT_EQ(PdbDataStart(4), 112u);
}

// The scenario layout: T code records, S text records and the counted end entry
// of the text group, data as two pieces; the text positions include the code
// block's length.
TEST(PdbFile, ScenarioLayoutWithTwoPieces) {
  const Bytes code = {0x10, 0x11, 0x12, 0x13, 0x14};
  const Bytes text = {0x20, 0x21, 0x22};
  // Positions run through both pieces as if they were joined. The code records take bytes 0 to 2
  // and 3 to 4, the text starts at 5, and the end entry at 5 + 3 = 8 becomes offset 112 + 8 = 120.
  const std::vector<PdbRecordEntry> entries = {
      {0, 0x34F300}, {3, 0x34F400}, {5, 0x34F500}, {5 + 3, 0x34F501}};
  const std::array<std::span<const uint8_t>, 2> pieces{std::span<const uint8_t>(code),
                                                       std::span<const uint8_t>(text)};
  // Here the count equals the number of entries, unlike in the image layout, so a reader takes the
  // end entry for a record of its own.
  const auto file = BuildPdbFile(SCENARIO_DB_HEADER, entries, 4, pieces);
  ASSERT_TRUE(file);

  Bytes expected = NameField("Tavixrune seen File");
  Append(expected, HeaderTail("aSNX", 0x00, 0x04));
  Append(expected, {0, 0, 0, 112, 0x00, 0x34, 0xF3, 0x00});
  Append(expected, {0, 0, 0, 115, 0x00, 0x34, 0xF4, 0x00});
  Append(expected, {0, 0, 0, 117, 0x00, 0x34, 0xF5, 0x00});
  Append(expected, {0, 0, 0, 120, 0x00, 0x34, 0xF5, 0x01});
  Append(expected, {0, 0});
  Append(expected, code);
  Append(expected, text);
  Append(expected, {0, 0, 0, 0});
  EXPECT_EQ(*file, expected);
  // The last entry points at the 4 tail bytes.
  EXPECT_EQ(expected.size() - 4, 120u);
}

// 995 placeholder records: the image database of a game without pictures.
TEST(PdbFile, NineHundredNinetyFiveRecords) {
  Bytes data;
  std::vector<PdbRecordEntry> entries;
  for (uint32_t i = 0; i < 995; ++i) {
    // The position is taken before the bytes are added, so it is the record's start. Swapping the
    // two lines would give each record's end.
    entries.push_back({static_cast<uint32_t>(data.size()), 0x34F300 + i});
    Append(data, {0xFF, 0xFF, 0xFF, 0xFF});
  }
  entries.push_back({static_cast<uint32_t>(data.size()), 0x34F300 + 995});
  const std::array<std::span<const uint8_t>, 1> pieces{data};
  const auto file = BuildPdbFile(IMAGE_DB_HEADER, entries, 995, pieces);
  ASSERT_TRUE(file);
  const Bytes& f = *file;
  // 78 header bytes, 8 * 996 for the entries and 2 for the gap make 8048; 995 * 4 = 3980 data
  // bytes lead to 12028, and the tail adds 4.
  ASSERT_EQ(f.size(), 12032u);
  EXPECT_EQ(f[76], 0x03);
  EXPECT_EQ(f[77], 0xE3);
  // The loop includes index 995, the end entry, which is in the list but not in the count 0x03E3
  // checked above.
  for (size_t i = 0; i <= 995; ++i) {
    const size_t e = 78 + 8 * i;
    const uint32_t offset = i < 995 ? 8048 + 4 * static_cast<uint32_t>(i) : 12028;
    ASSERT_EQ(Bytes(f.begin() + e, f.begin() + e + 4), Be32(offset)) << "entry " << i;
    ASSERT_EQ(f[e + 4], 0) << "entry " << i;
  }
  // Record 300: attribute 0, then the unique ID 0x34F42C.
  EXPECT_EQ(Bytes(f.begin() + 78 + 8 * 300 + 4, f.begin() + 78 + 8 * 301),
            (Bytes{0x00, 0x34, 0xF4, 0x2C}));
  EXPECT_EQ(Bytes(f.begin() + 78 + 8 * 995 + 4, f.begin() + 78 + 8 * 996),
            (Bytes{0x00, 0x34, 0xF6, 0xE3}));
  EXPECT_EQ(Bytes(f.begin() + 8046, f.begin() + 8048), (Bytes{0, 0}));
  EXPECT_EQ(Bytes(f.begin() + 12028, f.end()), (Bytes{0, 0, 0, 0}));
}

TEST(PdbFile, RefusesEntriesThatCannotDescribeTheData) {
  const Bytes data(10, 0x55);
  const std::array<std::span<const uint8_t>, 1> pieces{data};
  struct Case {
    const char* what;
    std::vector<PdbRecordEntry> entries;
    uint32_t count;
  };
  // Each case breaks one rule against ten data bytes: 11 lies past their end, 4 is followed by 2,
  // 0x1000000 needs a 25th bit, and 65536 does not fit the two count bytes.
  const std::vector<Case> cases = {
      {"position past the data", {{0, 1}, {11, 2}}, 1},
      {"decreasing positions", {{4, 1}, {2, 2}, {10, 3}}, 2},
      {"unique ID over 24 bits", {{0, 0x1000000}, {10, 2}}, 1},
      {"count over 65535", {{0, 1}, {10, 2}}, 65536},
  };
  TempDir dir;
  for (const Case& c : cases) {
    EXPECT_FALSE(BuildPdbFile(IMAGE_DB_HEADER, c.entries, c.count, pieces)) << c.what;
    EXPECT_FALSE(WritePdbFile(dir.path / "x.pdb", IMAGE_DB_HEADER, c.entries, c.count, pieces))
        << c.what;
  }
  // A refused call must not leave even an empty file behind.
  EXPECT_TRUE(FolderContents(dir.path).empty());
}

TEST(WritePdbFile, WritesTheBuiltBytesAndReplacesAnOldFile) {
  TempDir dir;
  const fs::path path = dir.path / "ulvpdt.pdb";
  { std::ofstream(path) << "an older, longer file that must disappear completely"; }
  const Bytes data = {1, 2, 3, 4};
  const std::vector<PdbRecordEntry> entries = {{0, 0x34F300}, {4, 0x34F301}};
  const std::array<std::span<const uint8_t>, 1> pieces{data};
  ASSERT_TRUE(WritePdbFile(path, IMAGE_DB_HEADER, entries, 1, pieces));
  // The old text is longer than a bare header, and comparing the whole file also shows up any of
  // its bytes left behind the new ones.
  EXPECT_EQ(ReadAll(path), *BuildPdbFile(IMAGE_DB_HEADER, entries, 1, pieces));
  EXPECT_EQ(FolderContents(dir.path), std::vector<std::string>{"ulvpdt.pdb"});
}

TEST(WritePdbFile, FailsWhenTheFileCannotBeCreated) {
  TempDir dir;
  const Bytes data = {1, 2};
  const std::vector<PdbRecordEntry> entries = {{0, 1}, {2, 2}};
  const std::array<std::span<const uint8_t>, 1> pieces{data};
  // The parent folder is missing and must not be created on the way, which the empty folder below
  // confirms.
  EXPECT_FALSE(WritePdbFile(dir.path / "no-such-folder" / "ulvpdt.pdb", IMAGE_DB_HEADER, entries, 1,
                            pieces));
  EXPECT_TRUE(FolderContents(dir.path).empty());
}

// A write that fails once the file exists (here: past a file-size limit) is a
// failure too, and leaves neither a partial database nor a temporary file.
TEST(WritePdbFileDeathTest, FailsWhenTheWriteFailsHalfway) {
  ZODADER_SKIP_ON_WINDOWS("a file-size limit (setrlimit)");
#ifndef _WIN32
  // The threadsafe style starts the test program anew for the child instead of only forking. The
  // limit and the ignored signal are set in that child, so the tests that follow are not affected.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const fs::path path = dir.path / "ulvpdt.pdb";
  { std::ofstream(path) << "old"; }
  const auto write_with_limit = [&path] {
    // Going past the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead, and that error is what WritePdbFile has to
    // report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Bytes data(100000, 0x77);
    // The file would take 78 + 16 + 2 + 100000 + 4 = 100100 bytes, far over the limit of 4096.
    const std::vector<PdbRecordEntry> entries = {{0, 1}, {100000, 2}};
    const std::array<std::span<const uint8_t>, 1> pieces{data};
    const bool ok = WritePdbFile(path, IMAGE_DB_HEADER, entries, 1, pieces);
    // The codes are turned round: 0 means that WritePdbFile failed as expected. _Exit leaves at
    // once, without running destructors or exit handlers.
    std::_Exit(ok ? 1 : 0);
  };
  EXPECT_EXIT(write_with_limit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(FolderContents(dir.path), std::vector<std::string>{"ulvpdt.pdb"});
#endif
}

// A database streamed piece by piece (pieces past the writeback step too) is
// the file WritePdbFile writes; until Finish only the temporary file exists,
// and a stream that is not finished, or whose entries are refused or not as
// many as its room, leaves the old file and nothing else.
TEST(PdbFileStream, GivesWritePdbFilesBytesOrNothing) {
  TempDir dir;
  const fs::path path = dir.path / "ulvpdt.pdb";
  // The fixed seed gives the same record sizes in every run, because the standard defines the
  // output of mt19937.
  std::mt19937 rng(5);
  std::vector<Bytes> records;
  std::vector<PdbRecordEntry> entries;
  uint32_t position = 0;
  for (uint32_t i = 0; i < 300; ++i) {
    entries.push_back({position, 0x34F300 + i});
    // Every seventh record has 4 bytes, the others an even size from 0 to 39998, so small and
    // large appends alternate. The fill byte is the index modulo 256, which makes swapped
    // neighbours visible.
    Bytes r(i % 7 == 0 ? 4 : (rng() % 20000) * 2, static_cast<uint8_t>(i));
    position += static_cast<uint32_t>(r.size());
    records.push_back(std::move(r));
  }
  entries.push_back({position, 0x34F300 + 300});
  // The spans point into the vectors in `records`, which must stay unchanged while `pieces` is in
  // use.
  const std::vector<std::span<const uint8_t>> pieces(records.begin(), records.end());
  const auto expected = BuildPdbFile(IMAGE_DB_HEADER, entries, 300, pieces);
  ASSERT_TRUE(expected);
  ASSERT_GT(expected->size(), 3u << 20);

  // `room` is the number of entries the stream is opened for, end entry included. Returning a
  // unique_ptr lets the caller choose the stream's end: in the one-line uses below it is destroyed
  // with the statement, before the folder is looked at.
  const auto stream_all = [&](size_t room) {
    auto stream = std::make_unique<PdbFileStream>(path, room);
    EXPECT_TRUE(stream->ok());
    for (const auto& r : records) stream->Append(r);
    EXPECT_TRUE(stream->ok());
    return stream;
  };
  { std::ofstream(path) << "old"; }
  {
    const auto stream = stream_all(entries.size());
    EXPECT_EQ(FolderContents(dir.path).size(), 2u);  // the old file and the temporary one
    EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));
  }  // not finished
  EXPECT_EQ(FolderContents(dir.path), std::vector<std::string>{"ulvpdt.pdb"});
  EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));

  EXPECT_FALSE(stream_all(entries.size() + 1)->Finish(IMAGE_DB_HEADER, entries, 300));
  std::vector<PdbRecordEntry> decreasing = entries;
  // Entry 5 now starts one byte after entry 6, so the positions decrease there while the number of
  // entries still fits the room.
  decreasing[5].data_position = decreasing[6].data_position + 1;
  EXPECT_FALSE(stream_all(entries.size())->Finish(IMAGE_DB_HEADER, decreasing, 300));
  EXPECT_EQ(FolderContents(dir.path), std::vector<std::string>{"ulvpdt.pdb"});
  EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));

  EXPECT_TRUE(stream_all(entries.size())->Finish(IMAGE_DB_HEADER, entries, 300));
  EXPECT_EQ(ReadAll(path), *expected);
  EXPECT_EQ(FolderContents(dir.path), std::vector<std::string>{"ulvpdt.pdb"});

  const PdbFileStream nowhere(dir.path / "no-such-folder" / "ulvpdt.pdb", 2);
  EXPECT_FALSE(nowhere.ok());
}

TEST(ReadPdb, ReadsBackWhatWasBuilt) {
  const Bytes data = {'A', 'B', 'C', 'D', 'E', 'F'};
  const std::vector<PdbRecordEntry> entries = {
      {0, 0x34F300}, {2, 0x34F301}, {2, 0x34F302}, {6, 0x34F303}};
  const std::array<std::span<const uint8_t>, 1> pieces{data};
  const Bytes file = *BuildPdbFile(IMAGE_DB_HEADER, entries, 3, pieces);
  const auto db = ReadPdb(file);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->name, "Tavixrune pdt File");
  EXPECT_EQ(db->type, "aC18");
  EXPECT_EQ(db->creator, "Tavx");
  EXPECT_EQ(db->record_count, 3);
  ASSERT_EQ(db->entries.size(), 3u);
  EXPECT_EQ(db->entries[1].offset, 114u);
  EXPECT_EQ(db->entries[2].unique_id, 0x34F302u);
  // The first record's offset is 112, but three entries and the gap end at 104. The 8 bytes
  // between hold the end entry, whose offset 118 stops the last record before the tail.
  ASSERT_TRUE(db->end_entry);
  EXPECT_EQ(db->end_entry->offset, 118u);
  EXPECT_EQ(db->end_entry->unique_id, 0x34F303u);
  ASSERT_EQ(db->records.size(), 3u);
  EXPECT_EQ(Bytes(db->records[0].begin(), db->records[0].end()), (Bytes{'A', 'B'}));
  EXPECT_TRUE(db->records[1].empty());
  EXPECT_EQ(Bytes(db->records[2].begin(), db->records[2].end()), (Bytes{'C', 'D', 'E', 'F'}));

  // The scenario layout has no room for an uncounted entry: its last record is
  // the counted end entry, which sees the tail.
  const std::vector<PdbRecordEntry> counted = {{0, 0x34F300}, {6, 0x34F500}};
  const Bytes scenario = *BuildPdbFile(SCENARIO_DB_HEADER, counted, 2, pieces);
  const auto sdb = ReadPdb(scenario);
  ASSERT_TRUE(sdb);
  EXPECT_EQ(sdb->name, "Tavixrune seen File");
  EXPECT_EQ(sdb->type, "aSNX");
  EXPECT_FALSE(sdb->end_entry);
  ASSERT_EQ(sdb->records.size(), 2u);
  // The first record ends at the second entry's offset, 96 + 6 = 102, and the second runs from
  // there to the end of the file.
  EXPECT_EQ(sdb->records[0].size(), 6u);
  EXPECT_EQ(Bytes(sdb->records[1].begin(), sdb->records[1].end()), (Bytes{0, 0, 0, 0}));
}

TEST(ReadPdb, RefusesDamagedFiles) {
  const Bytes data = {'A', 'B', 'C', 'D'};
  const std::vector<PdbRecordEntry> entries = {{0, 1}, {2, 2}, {4, 3}};
  const std::array<std::span<const uint8_t>, 1> pieces{data};
  const Bytes good = *BuildPdbFile(IMAGE_DB_HEADER, entries, 2, pieces);
  ASSERT_TRUE(ReadPdb(good));

  // One byte less than the 78 of the header. The next cut, at 90, falls inside the second entry,
  // which covers bytes 86 to 93.
  EXPECT_FALSE(ReadPdb(Bytes(good.begin(), good.begin() + 77))) << "short header";
  EXPECT_FALSE(ReadPdb(Bytes(good.begin(), good.begin() + 90))) << "entries cut off";
  Bytes past_end = good;
  // The offset 106, or 0x0000006A, becomes 0x0010006A in a file of 112 bytes.
  past_end[78 + 8 + 1] = 0x10;  // record 1 far past the end
  EXPECT_FALSE(ReadPdb(past_end)) << "offset past the end";
  Bytes decreasing = good;
  // Record 0 moves to 107, one past record 1 at 106.
  decreasing[78 + 3] = static_cast<uint8_t>(decreasing[78 + 8 + 3] + 1);
  EXPECT_FALSE(ReadPdb(decreasing)) << "decreasing offsets";
  Bytes inside_entries = good;
  // The two counted entries alone reach up to byte 94, so 80 points into the first of them.
  inside_entries[78 + 3] = 80;
  EXPECT_FALSE(ReadPdb(inside_entries)) << "offset inside the entry list";
  Bytes huge_count = good;
  // The count becomes 0xFF02, or 65282, whose entries would need 522256 bytes.
  huge_count[76] = 0xFF;
  EXPECT_FALSE(ReadPdb(huge_count)) << "more entries than bytes";
}

// Perl's Palm::PDB, an independent reader, parses both layouts.
std::string RunPerl(const fs::path& script, const fs::path& db) {
  // Perl's error output is dropped, so a script that dies shows up as missing text in the
  // comparison. If popen fails, the result is an empty string.
  const std::string cmd = "perl '" + script.string() + "' '" + db.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool PerlHasPalmPdb() {
  // Loads both modules and runs an empty program; the status is 0 only if both were found.
  return std::system("perl -MPalm::PDB -MPalm::Raw -e 1 2>/dev/null") == 0;
}

TEST(PdbInterop, PalmPdbReadsBothLayouts) {
  if (!PerlHasPalmPdb()) GTEST_SKIP() << "perl's Palm::PDB is not installed";
  TempDir dir;
  const fs::path script = dir.path / "dump.pl";
  {
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // on disk before Perl opens it.
    std::ofstream(script) << R"(use strict; use Palm::PDB; use Palm::Raw;
my $pdb = Palm::PDB->new; $pdb->Load($ARGV[0]) or die;
print "name=$pdb->{name} type=$pdb->{type} creator=$pdb->{creator}\n";
print "ctime=$pdb->{ctime} mtime=$pdb->{mtime}\n";
printf "records=%d\n", scalar @{$pdb->{records}};
for my $r (@{$pdb->{records}}) { printf "%06x %s\n", $r->{id}, unpack("H*", $r->{data}); }
)";
  }
  const Bytes data = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  const std::array<std::span<const uint8_t>, 1> pieces{data};

  const fs::path image = dir.path / "image.pdb";
  const std::vector<PdbRecordEntry> image_entries = {
      {0, 0x34F300}, {2, 0x34F301}, {2, 0x34F302}, {6, 0x34F303}};
  ASSERT_TRUE(WritePdbFile(image, IMAGE_DB_HEADER, image_entries, 3, pieces));
  // 0xAF000000 seconds after 1904 is 853168000 seconds after 1970. The last
  // counted record runs to the end of the file, so the reader sees the tail.
  EXPECT_EQ(RunPerl(script, image),
            "name=Tavixrune pdt File type=aC18 creator=Tavx\n"
            "ctime=853168000 mtime=853168000\n"
            "records=3\n"
            "34f300 1234\n"
            "34f301 \n"
            "34f302 56789abc00000000\n");

  const fs::path scenario = dir.path / "scenario.pdb";
  const std::vector<PdbRecordEntry> scenario_entries = {
      {0, 0x34F300}, {4, 0x34F500}, {6, 0x34F501}};
  ASSERT_TRUE(WritePdbFile(scenario, SCENARIO_DB_HEADER, scenario_entries, 3, pieces));
  // With the end entry counted, the tail becomes the separate record 34f501, and 34f500 ends
  // cleanly after 9abc. In the image file above the same four zeros hang on to the last record.
  EXPECT_EQ(RunPerl(script, scenario),
            "name=Tavixrune seen File type=aSNX creator=Tavx\n"
            "ctime=853168000 mtime=853168000\n"
            "records=3\n"
            "34f300 12345678\n"
            "34f500 9abc\n"
            "34f501 00000000\n");
}

}  // namespace
}  // namespace zodader
