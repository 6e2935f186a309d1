// verify on the databases convert writes (every one must pass) and on copies
// of them with one fault each (every fault must be reported where it lies).
#include "inspect/verify.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/cli/png.h"
#include "image/preview.h"
#include "inspect/database.h"
#include "inspect/info.h"
#include "pdb/pdb.h"
#include "support/posix_only.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::ReadAll;
using testing::RunCommand;
using testing::TempDir;

// One sample game converted in both modes.
class VerifyConverted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
    dir_ = new TempDir;
    const std::string cli = ZODADER_CLI;
    const fs::path game = dir_->path / "game";
    RunCommand(cli + " sample-game '" + game.string() + "' --seed 7 >/dev/null 2>&1");
    for (const char* mode : {"160x160-8bpp", "320x320-8bpp"}) {
      RunCommand(cli + " convert --game '" + game.string() + "' --out '" +
                 (dir_->path / mode).string() + "' --mode " + mode + " >/dev/null 2>&1");
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line"); }
  static Bytes Load(const char* mode, const char* name) {
    return ReadAll(dir_->path / mode / name);
  }

  static TempDir* dir_;
};
TempDir* VerifyConverted::dir_ = nullptr;

std::string Describe(const VerifyReport& r) {
  std::string s;
  for (const Problem& p : r.AllKept()) {
    s += (p.record ? "record " + std::to_string(*p.record) : std::string("file")) + " at " +
         std::to_string(p.offset) + ": " + p.what + "\n";
  }
  return s;
}

void PutBe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}
uint32_t GetBe32(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

// Pictures of no pixels (a header cut after its magic, a width of 0) become
// records of an empty bitmap, which verify accepts exactly as convert writes them.
TEST_F(VerifyConverted, EmptyPicturesConvertToRecordsThatVerify) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  const fs::path game = dir_->path / "empty-pictures";
  fs::copy(dir_->path / "game", game, fs::copy_options::recursive);
  testing::WriteAll(game / "pdt" / "BG003N.PDT", {'P', 'D', 'T', '1', '0', 0, 0, 0});
  Bytes zero_width = ReadAll(game / "pdt" / "BG001.PDT");
  std::fill(zero_width.begin() + 12, zero_width.begin() + 16, uint8_t{0});  // the width
  testing::WriteAll(game / "pdt" / "BG002.PDT", zero_width);
  const std::string cli = ZODADER_CLI;
  const fs::path out = dir_->path / "empty-out";
  RunCommand(cli + " convert --game '" + game.string() + "' --out '" + out.string() +
             "' >/dev/null 2>&1");
  Bytes images = ReadAll(out / "ulvpdt.pdb");
  const VerifyReport clean = VerifyDatabase(images);
  EXPECT_TRUE(clean.ok()) << Describe(clean);
  const auto db = ReadDatabase(images);
  ASSERT_TRUE(db);
  for (size_t i : {4u, 6u}) {
    const auto rec = db->records[i];
    ASSERT_EQ(rec.size(), 6u) << i;
    EXPECT_EQ(rec[1] == 0 || rec[2] == 0, true) << i;
  }
  images[db->entries[6].offset + 3] = 0x01;  // not the one-byte literal
  const VerifyReport bad = VerifyDatabase(images);
  ASSERT_EQ(bad.problem_count, 1u) << Describe(bad);
  EXPECT_EQ(bad.findings.at(0).problem.record, std::optional<size_t>(6));
}

TEST_F(VerifyConverted, EveryDatabaseConvertWritesVerifies) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  // A second game too: seed 99 once showed a choice whose bare reading also decodes.
  const fs::path other = dir_->path / "seed99";
  const std::string cli = ZODADER_CLI;
  RunCommand(cli + " sample-game '" + (other / "game").string() + "' --seed 99 >/dev/null 2>&1");
  for (const char* mode : {"160x160-8bpp", "320x320-8bpp"}) {
    RunCommand(cli + " convert --game '" + (other / "game").string() + "' --out '" +
               (other / mode).string() + "' --mode " + mode + " >/dev/null 2>&1");
  }
  for (const fs::path& base : {dir_->path, other}) {
    for (const char* mode : {"160x160-8bpp", "320x320-8bpp"}) {
      for (const char* name : {"ulvpdt.pdb", "ulvseen.pdb"}) {
        const Bytes bytes = ReadAll(base / mode / name);
        ASSERT_FALSE(bytes.empty()) << base << " " << mode << " " << name;
        const VerifyReport r = VerifyDatabase(bytes);
        EXPECT_TRUE(r.ok()) << base << " " << mode << " " << name << ":\n" << Describe(r);
        EXPECT_EQ(r.kind, std::string(name) == "ulvpdt.pdb" ? DatabaseKind::kImage
                                                            : DatabaseKind::kScenario);
      }
    }
  }
}

// The first field of `kind` in a one-record scenario file whose record holds
// it, with the file offset of the field; `accept` picks among them.
struct Found {
  size_t record = 0;
  size_t at = 0;  // file offset of the field
  uint32_t value = 0;
  const ParsedFile* parsed = nullptr;
};
std::optional<Found> FindField(const Bytes& bytes, OutKind kind,
                               const std::function<bool(const ParsedFile&, uint32_t)>& accept,
                               std::vector<ParsedFile>& keep) {
  const auto db = ReadDatabase(bytes);
  const ScenarioLayout layout = MapScenarioRecords(*db);
  keep.reserve(layout.files.size());
  for (const auto& f : layout.files) {
    if (f.records.size() != 1) continue;
    const std::array<std::span<const uint8_t>, 1> recs{db->records[f.records[0]]};
    keep.push_back(ParseOutputFile(recs, layout.texts));
    const ParsedFile& parsed = keep.back();
    for (const auto& ins : parsed.file.instructions) {
      for (const auto& field : ins.fields) {
        if (field.kind == kind && accept(parsed, field.value)) {
          return Found{f.records[0], db->entries[f.records[0]].offset + field.offset, field.value,
                       &parsed};
        }
      }
    }
  }
  return std::nullopt;
}

void PutBe24(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 16);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
  b[at + 2] = static_cast<uint8_t>(v);
}

TEST_F(VerifyConverted, EachFaultIsReportedAtItsRecord) {
  const Bytes images = Load("160x160-8bpp", "ulvpdt.pdb");
  const Bytes scenario = Load("160x160-8bpp", "ulvseen.pdb");
  std::vector<ParsedFile> keep;

  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<size_t> record;
    const char* says;
  };
  std::vector<Case> cases;

  {  // A jump target moved by one byte, onto no instruction start.
    Bytes b = scenario;
    const auto found = FindField(
        b, OutKind::kAddress,
        [](const ParsedFile& p, uint32_t v) {
          return v > 0 && !std::binary_search(p.starts.begin(), p.starts.end(), v + 1) &&
                 v + 1 < p.file.length - 1;
        },
        keep);
    ASSERT_TRUE(found);
    PutBe24(b, found->at, found->value + 1);
    cases.push_back({"jump target moved by one", b, found->record, "is no instruction start"});
  }
  {  // A text address past the end of its text record.
    Bytes b = scenario;
    const auto found = FindField(
        b, OutKind::kTextRef, [](const ParsedFile&, uint32_t) { return true; }, keep);
    ASSERT_TRUE(found);
    const auto db = ReadDatabase(b);
    const ScenarioLayout layout = MapScenarioRecords(*db);
    const uint32_t record = found->value >> 16;
    PutBe24(b, found->at, (record << 16) | static_cast<uint32_t>(layout.texts[record].size() + 2));
    cases.push_back({"text address past its record", b, found->record, "text reference"});
  }
  {  // A picture record cut short: the next record starts two bytes earlier.
    Bytes b = images;
    const auto db = ReadDatabase(b);
    size_t i = 0;
    while (db->records[i].size() <= 8) ++i;  // the first real picture
    PutBe32(b, PdbEntryOffset(i + 1), db->entries[i + 1].offset - 2);
    cases.push_back({"truncated image record", b, i, "the record ends before the bitmap"});
  }
  {  // Two equal unique IDs.
    Bytes b = scenario;
    b[PdbEntryOffset(6) + 5] = b[PdbEntryOffset(5) + 5];
    b[PdbEntryOffset(6) + 6] = b[PdbEntryOffset(5) + 6];
    b[PdbEntryOffset(6) + 7] = b[PdbEntryOffset(5) + 7];
    cases.push_back({"two equal unique IDs", b, 6, "repeats that of record 5"});
  }
  {  // An offset out of order.
    Bytes b = images;
    PutBe32(b, PdbEntryOffset(40), GetBe32(b, PdbEntryOffset(39)) - 2);
    cases.push_back({"offset out of order", b, 40, "below record 39"});
  }
  {  // The header counting one record too many.
    Bytes b = scenario;
    ++b[77];
    cases.push_back({"header count", b, std::nullopt, "header counts"});
  }
  {  // A non-zero tail byte.
    Bytes b = images;
    b.back() = 1;
    cases.push_back({"tail", b, std::nullopt, "tail byte is 0x1"});
  }

  for (const Case& c : cases) {
    const VerifyReport r = VerifyDatabase(c.bytes);
    bool seen = false;
    for (const Problem& p : r.AllKept()) {
      if (p.record == c.record && p.what.find(c.says) != std::string::npos) seen = true;
    }
    EXPECT_TRUE(seen) << c.what << ":\n" << Describe(r);
  }
}

// One fault of the container is one finding, told first, with the problems
// that follow from it counted under it.
TEST_F(VerifyConverted, OneContainerFaultIsOneFinding) {
  const Bytes scenario = Load("160x160-8bpp", "ulvseen.pdb");
  const Bytes images = Load("160x160-8bpp", "ulvpdt.pdb");
  const auto sdb = ReadDatabase(scenario);
  ASSERT_TRUE(sdb);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string says;  // the start of the one finding
  };
  std::vector<Case> cases;
  {  // Cut inside a text record: every later record lies past the end.
    const size_t last = sdb->entries.size() - 1;
    const size_t r = last - 3;
    const size_t size = sdb->entries[r].offset + 10;
    cases.push_back({"cut", Bytes(scenario.begin(), scenario.begin() + size),
                     "the file ends at " + Hex(size) + ", inside record " + std::to_string(r) +
                         "; records " + std::to_string(r) + "-" + std::to_string(last) +
                         " lie past its end"});
  }
  {  // One offset past the end of the file.
    Bytes b = scenario;
    PutBe32(b, PdbEntryOffset(56), static_cast<uint32_t>(b.size() + 100));
    cases.push_back({"one offset", b,
                     "record 56's offset " + Hex(b.size() + 100) +
                         " points past the end of the file (" + Hex(b.size()) + ")"});
  }
  {  // The header counting five records more than the entries hold.
    Bytes b = scenario;
    b[77] = static_cast<uint8_t>(b[77] + 5);
    cases.push_back({"count", b, "the header counts " + std::to_string(sdb->record_count + 5)});
  }
  {  // The picture database cut in half.
    const auto idb = ReadDatabase(images);
    ASSERT_TRUE(idb);
    const size_t size = images.size() / 2;
    size_t r = 0;
    while (idb->entries[r + 1].offset <= size) ++r;
    cases.push_back({"cut pictures", Bytes(images.begin(), images.begin() + size),
                     "the file ends at " + Hex(size) + ", inside record " + std::to_string(r)});
  }
  for (const Case& c : cases) {
    const VerifyReport r = VerifyDatabase(c.bytes);
    ASSERT_EQ(r.findings.size(), 1u) << c.what << ":\n" << Describe(r);
    const Finding& f = r.findings[0];
    EXPECT_EQ(f.problem.what.rfind(c.says, 0), 0u) << c.what << ": " << f.problem.what;
    EXPECT_GT(f.following, 0u) << c.what;
    EXPECT_EQ(r.problem_count, 1 + f.following) << c.what;
    EXPECT_EQ(f.consequences.size(), f.following) << c.what;
  }
}

// Text records are checked on their own, and a code problem that comes from a
// damaged text record is counted under that record's finding.
TEST_F(VerifyConverted, DamagedTextsAreFoundAtTheirRecord) {
  const Bytes scenario = Load("160x160-8bpp", "ulvseen.pdb");
  const auto db = ReadDatabase(scenario);
  ASSERT_TRUE(db);
  const ScenarioLayout layout = MapScenarioRecords(*db);
  ASSERT_GE(layout.text_records.size(), 2u);
  const size_t r = layout.text_records[1];
  const size_t start = db->entries[r].offset;
  const auto rec = db->records[r];
  // The first text of record 1 and the zero byte behind it.
  const size_t nul = static_cast<size_t>(std::find(rec.begin(), rec.end(), 0) - rec.begin());
  ASSERT_GT(nul, 2u);
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint8_t>> set;  // record offset, byte
    const char* says;
  };
  const Case cases[] = {
      {"control byte", {{0, 0x03}}, "control byte 0x3 at record offset 0x0"},
      {"lead byte without a trail byte", {{0, 0x82}, {1, 0x0A}}, "control byte 0xA"},
      {"lead byte at the end", {{nul - 1, 0x82}}, "broken Shift-JIS at record offset"},
      {"a character the normalisation narrows",
       {{0, 0x82}, {1, 0x60}},
       "bytes 0x82 0x60 at record offset 0x0 can only be a character the text normalisation"},
      {"no Shift-JIS character", {{0, 0xFD}}, "byte 0xFD at record offset 0x0 is no Shift-JIS"},
  };
  for (const Case& c : cases) {
    Bytes b = scenario;
    for (const auto& [at, byte] : c.set) b[start + at] = byte;
    const VerifyReport report = VerifyDatabase(b);
    ASSERT_EQ(report.findings.size(), 1u) << c.what << ":\n" << Describe(report);
    EXPECT_EQ(report.findings[0].problem.record, std::optional<size_t>(r)) << c.what;
    EXPECT_NE(report.findings[0].problem.what.find(c.says), std::string::npos)
        << c.what << ": " << report.findings[0].problem.what;
  }
  // The zero byte that ends the first text replaced by a control byte: the
  // two texts run together, the code's reference to the second one names no
  // text start, and that follows from the text record.
  Bytes merged = scenario;
  merged[start + nul] = 0x01;
  const VerifyReport report = VerifyDatabase(merged);
  ASSERT_EQ(report.findings.size(), 1u) << Describe(report);
  const Finding& f = report.findings[0];
  EXPECT_EQ(f.problem.record, std::optional<size_t>(r));
  EXPECT_NE(f.problem.what.find("control byte 0x1"), std::string::npos) << f.problem.what;
  ASSERT_GT(f.following, 0u) << Describe(report);
  bool code_follows = false;
  for (const Problem& p : f.consequences) {
    code_follows = code_follows || (p.record != std::optional<size_t>(r) &&
                                    (p.what.find("text reference") != std::string::npos ||
                                     p.what.find("no output opcode") != std::string::npos ||
                                     p.what.find("decode") != std::string::npos));
  }
  EXPECT_TRUE(code_follows) << Describe(report);
}

TEST(Verify, ReadsAnyBytes) {
  // Short, empty and arbitrary inputs give problems, never a crash.
  EXPECT_FALSE(VerifyDatabase({}).ok());
  Bytes b(200, 0xFF);
  EXPECT_FALSE(VerifyDatabase(b).ok());
  std::copy(SCENARIO_DB_HEADER.begin(), SCENARIO_DB_HEADER.end(), b.begin());
  b[76] = 0x00;
  b[77] = 0x05;  // five entries of 0xFF bytes
  const VerifyReport r = VerifyDatabase(b);
  EXPECT_EQ(r.kind, DatabaseKind::kScenario);
  EXPECT_FALSE(r.ok());
}

}  // namespace
}  // namespace zodader

namespace zodader {
namespace {

struct CliRun {
  int status = -1;
  std::string out;
};
// `args` to the command line, or (with `command_line` false) a whole shell command.
CliRun RunCli(const std::string& args, bool command_line = true) {
  CliRun r;
  FILE* pipe = popen(
      ((command_line ? std::string(ZODADER_CLI) + " " : std::string()) + args + " 2>/dev/null")
          .c_str(),
      "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int status = pclose(pipe);
#ifndef _WIN32  // never run there: its tests skip themselves
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
  r.status = status;
#endif
  return r;
}

// A database is outside input: its name, type and texts reach the terminal
// escaped, so its bytes cannot drive the terminal (colours, cursor, title).
TEST_F(VerifyConverted, BytesOfTheDatabaseCannotDriveTheTerminal) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  Bytes seen = Load("160x160-8bpp", "ulvseen.pdb");
  const std::string name = "\x1b]0;title\x07\x1b[31m";
  std::copy(name.begin(), name.end(), seen.begin());
  seen[name.size()] = 0;
  seen[61] = 0x1B;  // the type's second byte
  const auto info = DescribeDatabase(Load("160x160-8bpp", "ulvseen.pdb"));
  ASSERT_TRUE(info);
  size_t texts_changed = 0;
  for (const RecordInfo& r : info->records) {
    if (r.role != "text" || r.size == 0) continue;
    seen[r.offset] = 0x1B;  // the first text of each text record starts with ESC
    ++texts_changed;
  }
  ASSERT_GT(texts_changed, 0u);
  const fs::path evil = dir_->path / "evil.pdb";
  testing::WriteAll(evil, seen);
  seen[61] = 'S';  // a scenario database again, for disasm
  const fs::path evil_seen = dir_->path / "evil_seen.pdb";
  testing::WriteAll(evil_seen, seen);

  const std::string original = "'" + (dir_->path / "160x160-8bpp" / "ulvseen.pdb").string() + "'";
  const struct {
    std::string args;
    int status;
    std::string shown;  // an escaped form the output must hold
  } cases[] = {
      {"info '" + evil.string() + "'", 1, "\"\\x1b]0;title\\x07\\x1b[31m\", type \"a\\x1bNX\""},
      {"verify '" + evil.string() + "'", 1, "type \"a\\x1bNX\""},
      {"disasm '" + evil_seen.string() + "'", 0, "\"\\x1b"},
      {"disasm --sjis '" + evil_seen.string() + "'", 0, "\"\\x1b"},
      {"diff " + original + " '" + evil_seen.string() + "'", 1, "\"\\x1b"},
  };
  for (const auto& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.args << "\n" << r.out.substr(0, 2000);
    const auto control = std::find_if(r.out.begin(), r.out.end(), [](char ch) {
      const auto b = static_cast<unsigned char>(ch);
      return (b < 0x20 && b != '\n') || b == 0x7F;
    });
    EXPECT_EQ(control, r.out.end())
        << c.args << ": a control byte at " << (control - r.out.begin());
  }
}

// verify names the cause first and counts what follows from it; -v lists it.
TEST_F(VerifyConverted, VerifyTellsTheCauseFirst) {
  const Bytes scenario = Load("160x160-8bpp", "ulvseen.pdb");
  const fs::path cut = dir_->path / "cut-seen.pdb";
  const size_t size = scenario.size() * 2 / 3;
  testing::WriteAll(cut, Bytes(scenario.begin(), scenario.begin() + static_cast<long>(size)));
  const CliRun brief = RunCli("verify '" + cut.string() + "'");
  EXPECT_EQ(brief.status, 1);
  const auto lines = [](const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  // The summary, the cause and the count of what follows from it.
  EXPECT_EQ(lines(brief.out), 3u) << brief.out;
  char at[96];
  std::snprintf(at, sizeof at, "  at 0x%zX: the file ends at 0x%zX, inside record ", size, size);
  EXPECT_NE(brief.out.find(at), std::string::npos) << brief.out;
  EXPECT_NE(brief.out.find("problem(s) follow from it (-v lists them)\n"), std::string::npos)
      << brief.out;
  const CliRun full = RunCli("verify -v '" + cut.string() + "'");
  EXPECT_EQ(full.status, 1);
  EXPECT_GT(lines(full.out), 3u) << full.out;
  EXPECT_NE(full.out.find("\n      record "), std::string::npos) << full.out;
  const CliRun json = RunCli("verify --json '" + cut.string() + "'");
  EXPECT_NE(json.out.find("\"following\":"), std::string::npos) << json.out.substr(0, 500);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZODADER_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZODADER_UNDER_ASAN 1
#endif
#endif

// A scenario database of one code record (SEEN163) and one text record.
[[maybe_unused]] Bytes OneCodeRecord(const Bytes& code) {
  const Bytes texts = {0, 0, 'H', 'i', 0, 0};
  const PdbRecordEntry entries[] = {{0, 0x34F300},
                                    {static_cast<uint32_t>(code.size()), 0x34F500},
                                    {static_cast<uint32_t>(code.size() + texts.size()), 0x34F501}};
  const std::array<std::span<const uint8_t>, 2> data{code, texts};
  return BuildPdbFile(SCENARIO_DB_HEADER, entries, 3, data).value();
}

// The inspectors decode record by record in bounded memory: a code record
// larger than the converter writes is refused, one just within it decodes,
// both under a limit of the address space far below what keeping every
// instruction would take.
TEST(BoundedInspectors, LargeCodeRecordsUnderAMemoryLimit) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell and a memory limit (ulimit)");
#ifdef ZODADER_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
  TempDir dir;
  const fs::path huge = dir.path / "huge.pdb";
  testing::WriteAll(huge, OneCodeRecord(Bytes(size_t{64} << 20, 0xFF)));
  Bytes other = ReadAll(huge);
  other[1000] = 0x01;
  const fs::path huge_other = dir.path / "huge-other.pdb";
  testing::WriteAll(huge_other, other);
  const fs::path within = dir.path / "within.pdb";
  testing::WriteAll(within, OneCodeRecord(Bytes(size_t{8} << 20, 0x01)));
  const std::string limit = "ulimit -v " + std::to_string(size_t{384} << 10) + "; ";
  const std::string refused = "more than the 8 MiB of code the converter writes at most";
  const struct {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"verify '" + huge.string() + "'", 1, refused},
      {"disasm '" + huge.string() + "'", 1, refused},
      {"diff '" + huge.string() + "' '" + huge_other.string() + "'", 1, "not decoded"},
      {"verify '" + within.string() + "'", 1, "no code record for SEEN170"},
      {"disasm '" + within.string() + "' --file SEEN163", 0, "  7FFFFF  01 wait-key\n"},
  };
  for (const auto& c : cases) {
    const CliRun r = RunCli(limit + std::string(ZODADER_CLI) + " " + c.args, false);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out.substr(0, 1000);
  }
#endif
}

// info, render and diff say where a database disagrees with its file.
TEST_F(VerifyConverted, InfoRenderAndDiffNameTheFault) {
  const Bytes scenario = Load("160x160-8bpp", "ulvseen.pdb");
  const Bytes images = Load("160x160-8bpp", "ulvpdt.pdb");
  const fs::path cut_seen = dir_->path / "cut-info-seen.pdb";
  testing::WriteAll(cut_seen, Bytes(scenario.begin(), scenario.begin() + 400000));
  Bytes miscounted = scenario;
  miscounted[77] = static_cast<uint8_t>(miscounted[77] + 3);
  const fs::path counted = dir_->path / "miscounted-seen.pdb";
  testing::WriteAll(counted, miscounted);
  for (const fs::path& bad : {cut_seen, counted}) {
    const CliRun info = RunCli("info --json '" + bad.string() + "'");
    EXPECT_EQ(info.status, 1) << bad;
    EXPECT_EQ(info.out.find("\"container_faults\":[]"), std::string::npos)
        << info.out.substr(0, 600);
  }
  const CliRun text = RunCli("info '" + cut_seen.string() + "'");
  EXPECT_NE(text.out.find("PAST THE END OF THE FILE"), std::string::npos) << text.out;

  // render reads what the cut file holds.
  const size_t half = images.size() / 2;
  const fs::path cut_images = dir_->path / "cut-ulvpdt.pdb";
  testing::WriteAll(cut_images, Bytes(images.begin(), images.begin() + static_cast<long>(half)));
  const fs::path pngs = dir_->path / "cut-render";
  const CliRun render = RunCli("render '" + cut_images.string() + "' '" + pngs.string() + "'");
  EXPECT_EQ(render.status, 1) << render.out;
  EXPECT_NE(render.out.find(" cut off, contact_sheet.png, index.html"), std::string::npos)
      << render.out;
  EXPECT_TRUE(fs::is_regular_file(pngs / "contact_sheet.png"));
  EXPECT_TRUE(fs::is_regular_file(pngs / "001_BG001.png"));
  EXPECT_EQ(RunCli("render '" + (dir_->path / "160x160-8bpp" / "ulvseen.pdb").string() + "' '" +
                   pngs.string() + "'")
                .status,
            2);

  // diff of two kinds says so first and counts the differences last.
  const CliRun d = RunCli("diff '" + (dir_->path / "160x160-8bpp" / "ulvpdt.pdb").string() + "' '" +
                          (dir_->path / "160x160-8bpp" / "ulvseen.pdb").string() + "'");
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.out.rfind("A is an image database, B a scenario database: databases of different "
                        "kinds\n",
                        0),
            0u)
      << d.out.substr(0, 300);
  const size_t last = d.out.rfind('\n', d.out.size() - 2);
  const size_t lines = static_cast<size_t>(std::count(d.out.begin(), d.out.end(), '\n'));
  EXPECT_EQ(d.out.substr(last + 1), std::to_string(lines - 1) + " difference(s)\n");
}

// pdt never writes over what it made in this run or over one of its inputs.
TEST_F(VerifyConverted, PdtKeepsItsInputsAndEarlierPngs) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  const fs::path source = dir_->path / "game" / "pdt" / "FGKA11.PDT";
  const fs::path twin = dir_->path / "twin" / "FGKA11.PDT";
  fs::create_directories(twin.parent_path());
  fs::copy_file(source, twin, fs::copy_options::overwrite_existing);
  const fs::path pngs = dir_->path / "twin-pngs";
  const CliRun both = RunCli("pdt '" + source.string() + "' '" + twin.string() + "' --out '" +
                             pngs.string() + "' --json");
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.out.find("FGKA11.png was written from another file"), std::string::npos)
      << both.out;
  const fs::path input = pngs / "input.png";  // a PDT file that happens to be named .png
  fs::copy_file(source, input);
  EXPECT_EQ(RunCli("pdt '" + input.string() + "' --out '" + pngs.string() + "'").status, 1);
  EXPECT_EQ(ReadAll(input), ReadAll(source));
}

// info names each picture record's mode by its header byte, and a byte of no
// mode as such.
TEST_F(VerifyConverted, InfoNamesThePictureModes) {
  for (const char* mode : {"160x160-8bpp", "320x320-8bpp"}) {
    const std::string screen = std::string(mode).substr(0, 7);
    const std::string other = screen == "160x160" ? "320x320" : "160x160";
    Bytes pictures = Load(mode, "ulvpdt.pdb");
    const fs::path path = dir_->path / (std::string(mode) + "-pictures.pdb");
    testing::WriteAll(path, pictures);
    const CliRun info = RunCli("info '" + path.string() + "'");
    EXPECT_EQ(info.status, 0) << mode;
    EXPECT_NE(info.out.find(" picture " + screen + " "), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find(" picture " + other + " "), std::string::npos) << info.out;

    // The first record's header byte changed to one of no mode.
    const size_t first = GetBe32(pictures, PdbEntryOffset(0));
    pictures[first] = 0x13;
    testing::WriteAll(path, pictures);
    EXPECT_NE(RunCli("info '" + path.string() + "'").out.find(" picture mode byte 19 "),
              std::string::npos)
        << mode;
  }
}

TEST_F(VerifyConverted, CommandsExitByWhatTheyFound) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  const fs::path out = dir_->path / "160x160-8bpp";
  const std::string seen = "'" + (out / "ulvseen.pdb").string() + "'";
  EXPECT_EQ(RunCli("verify '" + out.string() + "'").status, 0);
  const CliRun json = RunCli("verify --json '" + out.string() + "'");
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"ok\":true}\n"), std::string::npos) << json.out;

  Bytes damaged = Load("160x160-8bpp", "ulvseen.pdb");
  damaged[PdbEntryOffset(3) + 7] ^= 1;  // a unique ID no record has
  const fs::path bad = dir_->path / "bad.pdb";
  testing::WriteAll(bad, damaged);
  EXPECT_EQ(RunCli("verify '" + bad.string() + "'").status, 1);
  EXPECT_EQ(RunCli("verify '" + (dir_->path / "none").string() + "'").status, 2);

  const CliRun info = RunCli("info " + seen);
  EXPECT_EQ(info.status, 0);
  // a header that promises records the file does not hold is a problem info sees
  Bytes header_only = Load("160x160-8bpp", "ulvseen.pdb");
  header_only.resize(78);
  const fs::path cut = dir_->path / "header-only.pdb";
  testing::WriteAll(cut, header_only);
  EXPECT_EQ(RunCli("info '" + cut.string() + "'").status, 1);
  EXPECT_NE(info.out.find("code SEEN163"), std::string::npos) << info.out;
  const CliRun listing = RunCli("disasm " + seen + " --file seen163");
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(listing.out.rfind("SEEN163:\n", 0), 0u) << listing.out;
  EXPECT_EQ(RunCli("disasm '" + (out / "ulvpdt.pdb").string() + "'").status, 2);

  // extract: the table's files, then a refusal to overwrite them.
  const fs::path unpacked = dir_->path / "unpacked";
  const std::string game = "'" + (dir_->path / "game").string() + "'";
  EXPECT_EQ(RunCli("extract " + game + " '" + unpacked.string() + "'").status, 0);
  EXPECT_TRUE(fs::is_regular_file(unpacked / "SEEN163.TXT"));
  testing::WriteAll(unpacked / "SEEN163.TXT", {1, 2, 3});
  EXPECT_EQ(RunCli("extract " + game + " '" + unpacked.string() + "'").status, 1);
  EXPECT_EQ(ReadAll(unpacked / "SEEN163.TXT"), (Bytes{1, 2, 3}));
  EXPECT_EQ(RunCli("extract " + game + " '" + unpacked.string() + "' --force").status, 0);
  EXPECT_GT(ReadAll(unpacked / "SEEN163.TXT").size(), 3u);

  // diff: equal, then one pixel and one packed value changed.
  const std::string images = "'" + (out / "ulvpdt.pdb").string() + "'";
  EXPECT_EQ(RunCli("diff " + images + " " + images).out, "equal\n");
  Bytes pictures = Load("160x160-8bpp", "ulvpdt.pdb");
  const auto db = ReadDatabase(pictures);
  size_t literal = 0;  // record 1's first literal run starts at byte 3: its second byte is pixel 1
  ASSERT_LT(db->records[1][3], 0x20);
  literal = db->entries[1].offset + 5;
  pictures[literal] ^= 1;
  const fs::path changed = dir_->path / "changed.pdb";
  testing::WriteAll(changed, pictures);
  const CliRun d = RunCli("diff " + images + " '" + changed.string() + "'");
  EXPECT_EQ(d.status, 1);
  EXPECT_NE(d.out.find("record 1 (" + std::to_string(db->records[1].size())), std::string::npos)
      << d.out;
  EXPECT_NE(d.out.find("pixels: row 0, column 1"), std::string::npos) << d.out;

  // pdt: the source picture at full size, the mask as alpha.
  const fs::path pngs = dir_->path / "pngs";
  const fs::path source = dir_->path / "game" / "pdt" / "FGKA11.PDT";
  ASSERT_TRUE(fs::is_regular_file(source));
  EXPECT_EQ(RunCli("pdt '" + source.string() + "' --out '" + pngs.string() + "'").status, 0);
  RgbaImage want;
  ASSERT_EQ(DecodePdtPicture(ReadAll(source), want), PdtResult::kOk);
  const auto png = cli::ReadPngRgba(pngs / "FGKA11.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, want.width);
  EXPECT_EQ(png->rgba, want.rgba);
  EXPECT_EQ(
      RunCli("pdt '" + (out / "ulvpdt.pdb").string() + "' --out '" + pngs.string() + "'").status,
      1);
}

}  // namespace
}  // namespace zodader
