/*
 * Runs the scenario conversion on made-up games and checks the database bytes, the statuses,
 * percents and messages shown, and what is left on disk. A typical test assembles instruction
 * streams, packs them into dat/seen.txt of a temporary game, runs the conversion and reads the
 * result back raw or through ReadPdb. The user interface is a recorder whose on_event callback
 * runs in the middle of a conversion, so tests use it to cancel at a known file or to look into
 * the working folder before it is removed. The last tests go through the step that can write a
 * listing instead of the database.
 */
#include "convert/convert_scenario.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/conversion_job.h"
#include "common/texts.h"
#include "pdb/pdb.h"
#include "samples/archive_packer.h"
#include "samples/scenario_assembler.h"
#include "scenario/archive.h"
#include "scenario/scenario_names.h"
#include "support/posix_only.h"
#include "support/recording_ui.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;
using Bytes = std::vector<uint8_t>;
using samples::ArchiveFile;
using samples::ScenarioAssembler;
using testing::RecordingUi;
using testing::UiEvent;

// Reads four bytes, highest first, with no range check, so at + 3 must lie inside b. The bytes are
// widened before shifting because a plain uint8_t becomes a signed int, which 0x80 << 24 would
// overflow. Bytes 00 00 F0 08 give 0xF008.
uint32_t Be32(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

class DiagnosingUi : public RecordingUi {
 public:
  void Diagnostic(std::string_view text) override { diagnostics.emplace_back(text); }
  std::vector<std::string> diagnostics;
};

// A game folder with dat/seen.txt holding `files`, and an output folder.
struct Game {
  // Declared first because the two paths below are built from it; members are initialised in this
  // order, and the folder is destroyed after them.
  TempDir dir;
  fs::path game = dir.path / "game";
  fs::path out = dir.path / "out";
  DiagnosingUi ui;
  std::atomic<int> cancel{0};

  explicit Game(const std::vector<ArchiveFile>& files,
                samples::PackMode mode = samples::PackMode::kGreedy) {
    fs::create_directories(out);
    WriteAll(game / "dat" / "seen.txt", samples::PackArchive(files, mode));
  }

  // The context points at this object's cancel flag and user interface, so the Game has to outlive
  // each run made with it.
  ConversionContext Context() {
    ConversionContext ctx;
    ctx.game_folder = game;
    ctx.output_folder = out;
    ctx.cancel_requested = &cancel;
    ctx.ui = &ui;
    return ctx;
  }

  ScenarioSummary Run(ProgressSpan span = {1000, 0}) { return ConvertScenario(Context(), span); }
  fs::path Database() const { return out / "ulvseen.pdb"; }
  fs::path Tmp() const { return out / "tmp"; }
};

// Names the entry after its place in the name table, which must be a valid index: position 0 gives
// SEEN163.TXT and position 2 SEEN173.TXT.
ArchiveFile File(size_t table_position, const Bytes& bytes) {
  return {std::string(ScenarioNameTable[table_position]) + ".TXT", bytes};
}

Bytes MessageFile(std::string_view text) {
  ScenarioAssembler a;
  a.Op(0xFE).T(text).Op(0x01);
  return a.Finish();
}

// The per-mille values shown, from the percent texts "%d.%d%%".
std::vector<int> ProgressValues(RecordingUi& ui) {
  std::vector<int> out;
  for (const auto& t : ui.Texts(UiEvent::kPercent)) {
    // Whole and tenth are joined to per mille without rounding, so "49.3%" becomes 493. Expecting
    // two fields also catches a text that lost its decimal.
    int whole = 0, tenth = 0;
    EXPECT_EQ(std::sscanf(t.c_str(), "%d.%d%%", &whole, &tenth), 2) << t;
    out.push_back(whole * 10 + tenth);
  }
  return out;
}

// Builds the status sequence of a run: extraction, the names of pass 1, its end text, the names
// again for passes 2 and 3, and their end text. Both end texts are added even for short counts,
// because a cancelled run still shows them; (6, 0) gives nine entries.
std::vector<std::string> ExpectedStatuses(size_t pass1_files, size_t pass23_files) {
  std::vector<std::string> s = {std::string(texts::kStatusExtract)};
  for (size_t i = 0; i < pass1_files; ++i) s.emplace_back(ScenarioNameTable[i]);
  s.emplace_back(texts::kStatusPass1End);
  for (size_t i = 0; i < pass23_files; ++i) s.emplace_back(ScenarioNameTable[i]);
  s.emplace_back(texts::kStatusPass23End);
  return s;
}

TEST(ConvertScenario, WritesTheDatabaseByteForByte) {
  // One file with a message and a key wait; the 76 others are not in the
  // archive and are converted as empty files.
  Game g({File(0, MessageFile("A"))});
  const ScenarioSummary s = g.Run();
  ASSERT_TRUE(s.written);
  EXPECT_EQ(s.code_records, 77);
  EXPECT_EQ(s.text_records, 1);
  EXPECT_EQ(s.texts, 1);
  EXPECT_EQ(s.files, 1);
  EXPECT_EQ(s.path, g.Database());
  // Files absent from the archive are no reason for a message box; they are reported as
  // diagnostics only.
  EXPECT_TRUE(g.ui.Texts(UiEvent::kMessage).empty());

  // N = 77 + 1 + 1 = 79, D = 88 + 8 * 78 = 712, the code is FC 00 00 02 (4
  // bytes), the text area 00 00 'A' 00 (4 bytes), then the end record.
  Bytes expected = {'T', 'a', 'v', 'i', 'x', 'r', 'u', 'n', 'e', ' ', 's', 'e', 'e', 'n', ' ', 'F',
                    'i', 'l', 'e', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0};
  const Bytes header_tail = {0,    0,   0,   0,  // attributes, version
                             0xAF, 0,   0,   0,  // created
                             0xAF, 0,   0,   0,  // modified
                             0,    0,   0,   0,  // backed up
                             0,    0,   0,   0,  // modification number
                             0,    0,   0,   0,  // app info
                             0,    0,   0,   0,  // sort info
                             'a',  'S', 'N', 'X', 'T', 'a', 'v', 'x', 0, 0, 0, 0,  // unique ID seed
                             0,    0,   0,   0,  // next record list
                             0,    79};
  expected.insert(expected.end(), header_tail.begin(), header_tail.end());
  // The 32-byte name field and the 46 bytes behind it end exactly where the record entries begin.
  ASSERT_EQ(expected.size(), 78u);
  // Appends one eight-byte record entry: the offset with its high byte first, a zero attribute
  // byte, and the low 24 bits of the ID.
  auto entry = [&](uint32_t offset, uint32_t id) {
    const Bytes e = {static_cast<uint8_t>(offset >> 24),
                     static_cast<uint8_t>(offset >> 16),
                     static_cast<uint8_t>(offset >> 8),
                     static_cast<uint8_t>(offset),
                     0,
                     static_cast<uint8_t>(id >> 16),
                     static_cast<uint8_t>(id >> 8),
                     static_cast<uint8_t>(id)};
    expected.insert(expected.end(), e.begin(), e.end());
  };
  // 78 header bytes, 79 entries of 8 and the 2-byte gap put the first record at 712.
  entry(712, 0x34F300);
  // The 76 empty files have records of no length, so they all share offset 716, the end of the
  // first file's four bytes, with text record 0 starting there too.
  for (uint32_t i = 1; i < 77; ++i) entry(716, 0x34F300 + i);
  entry(716, 0x34F500);                        // text record 0
  entry(720, 0x34F501);                        // the end entry
  const Bytes rest = {0,    0,                 // gap
                      0xFC, 0x00, 0x00, 0x02,  // the code of SEEN163
                      0,    0,    'A',  0,     // the text area
                      0,    0,    0,    0};    // the end record
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(ReadAll(g.Database()), expected);
  EXPECT_FALSE(fs::exists(g.Tmp()));
}

TEST(ConvertScenario, StatusAndProgressFollowTheFiles) {
  for (const ProgressSpan span : {ProgressSpan{1000, 0}, ProgressSpan{500, 0}}) {
    Game g({File(0, MessageFile("A"))});
    ASSERT_TRUE(g.Run(span).written);
    EXPECT_EQ(g.ui.Texts(UiEvent::kStatus), ExpectedStatuses(77, 77));
    std::vector<int> expected;
    // Each of the 77 files counts twice, once in pass 1 and once in passes 2 and 3 together, hence
    // 154 steps. Multiplying before dividing matters: 77 * 1000 / 154 is 500, while 77 / 154 would
    // be 0.
    for (int i = 0; i < 154; ++i) expected.push_back(i * span.span / 154 + span.base);
    expected.push_back(span.span + span.base);
    EXPECT_EQ(ProgressValues(g.ui), expected);
    if (span.span == 1000) {
      EXPECT_EQ(expected[1], 6);
      EXPECT_EQ(expected[76], 493);
      EXPECT_EQ(expected[77], 500);
      EXPECT_EQ(expected[153], 993);
    } else {
      EXPECT_EQ(expected[76], 246);
      EXPECT_EQ(expected[77], 250);
      EXPECT_EQ(expected[153], 496);
    }
  }
}

// 15,360 instructions of four output bytes (0x56 with 0x1000), then a jump
// back to 0 and `tail` more such instructions; `odd` puts a key wait before
// the jump.
Bytes SplitFile(bool odd, size_t tail) {
  // The loop yields 15,360 * 4 = 61,440 (0xF000) bytes of output, and the backward jump adds four,
  // so the file can be split at 0xF004. The extra key wait shifts that point by one byte to the
  // odd offset 0xF005, and the tail decides the size of the second record.
  ScenarioAssembler a;
  const samples::Label top = a.Mark();
  for (int i = 0; i < 15360; ++i) a.Op(0x56).V(0x1000);
  if (odd) a.Op(0x01);
  a.Op(0x1C).A(top);
  for (size_t i = 0; i < tail; ++i) a.Op(0x56).V(0x1000);
  a.Op(0x01);
  return a.Finish();
}

TEST(ConvertScenario, SplitFileGetsASecondRecord) {
  for (const bool odd : {false, true}) {
    Game g({File(0, MessageFile("A")), File(1, SplitFile(odd, 10))});
    const ScenarioSummary s = g.Run();
    ASSERT_TRUE(s.written);
    EXPECT_EQ(s.code_records, 78);
    const Bytes db = ReadAll(g.Database());
    const auto pdb = ReadPdb(db);
    ASSERT_TRUE(pdb);
    ASSERT_EQ(pdb->record_count, 78 + 1 + 1);
    // Unique IDs: 0x34F300, 0x34F301, then the split record 0x34F401, then the rest.
    EXPECT_EQ(pdb->entries[0].unique_id, 0x34F300u);
    EXPECT_EQ(pdb->entries[1].unique_id, 0x34F301u);
    EXPECT_EQ(pdb->entries[2].unique_id, 0x34F401u);
    EXPECT_EQ(pdb->entries[3].unique_id, 0x34F302u);
    EXPECT_EQ(pdb->entries[78].unique_id, 0x34F500u);
    // Entries are 8 bytes, one for each code and text record plus the end entry, which the 88
    // already includes: 78 + 8 + 2.
    const uint32_t d = 88 + 8 * (78 + 1);
    EXPECT_EQ(pdb->entries[0].offset, d);
    const uint32_t file1 = pdb->entries[1].offset;
    EXPECT_EQ(file1, d + 4);  // behind SEEN163's four bytes
    // s = 0xF004 (even) or 0xF005 (odd, the second record at s + 1).
    const uint32_t second = odd ? 0xF006 : 0xF004;
    EXPECT_EQ(pdb->entries[2].offset, file1 + second);
    // The second record opens with the marker: the offset of the code behind it.
    EXPECT_EQ(Be32(db, file1 + second), second + 4);
    if (odd) {
      EXPECT_EQ(db[file1 + 0xF005], 0);  // the pad byte ends the first record
    }
    // The record behind the split: the tail's 10 instructions, a key wait, the pad.
    EXPECT_EQ(pdb->records[2].size(), 4u + 10 * 4 + 1 + 1);
    // At 61,444 or 61,446 bytes the first record is large but must not be reported as too big.
    for (const auto& note : g.ui.diagnostics)
      EXPECT_EQ(note.find("Palm record"), std::string::npos) << note;
  }
}

TEST(ConvertScenario, WarnsAboutARecordOverAPalmRecord) {
  // The part behind the split holds the 4-byte marker, 16,500 * 4 bytes, a key wait and a pad
  // byte, 66,006 in all, which is above the 65,505 the diagnostic must mention. The conversion
  // still succeeds.
  Game g({File(0, SplitFile(false, 16500))});
  const ScenarioSummary s = g.Run();
  ASSERT_TRUE(s.written);
  EXPECT_EQ(s.oversize, 1);
  ASSERT_EQ(g.ui.diagnostics.size(), 76u + 1u);  // 76 missing files and the large record
  bool warned = false;
  for (const auto& d : g.ui.diagnostics) {
    if (d.find("0x34F400") != std::string::npos && d.find("SEEN163.TXT") != std::string::npos &&
        d.find("65505") != std::string::npos) {
      warned = true;
    }
  }
  EXPECT_TRUE(warned);
}

TEST(ConvertScenario, DatabaseLayoutHolds) {
  // Texts over several records and a split file among ordinary ones.
  std::vector<ArchiveFile> files;
  for (size_t i = 0; i < 77; ++i) {
    ScenarioAssembler a;
    for (int k = 0; k < 60; ++k) {
      // The file name and k make each text different, so merging equal texts could not shrink the
      // text area. Padding to 120 gives 121 bytes with the terminator.
      std::string text = std::string(ScenarioNameTable[i]) + " text " + std::to_string(k);
      text.resize(120, '.');
      a.Op(0xFE).T(text);
    }
    a.Op(0x01);
    files.push_back(File(i, a.Finish()));
  }
  // This file has no texts, which leaves 76 files of 60, and it splits, which makes 78 code
  // records.
  files[5] = File(5, SplitFile(false, 5));
  Game g(files);
  const ScenarioSummary s = g.Run();
  ASSERT_TRUE(s.written);
  const Bytes db = ReadAll(g.Database());
  const auto pdb = ReadPdb(db);
  ASSERT_TRUE(pdb);
  const uint32_t t = 78;
  const uint32_t texts = pdb->record_count - t - 1;
  EXPECT_EQ(s.code_records, static_cast<int>(t));
  EXPECT_EQ(s.text_records, static_cast<int>(texts));
  EXPECT_GE(texts, 4u);  // 76 * 60 texts of 121 bytes
  EXPECT_EQ(pdb->name, "Tavixrune seen File");
  EXPECT_EQ(pdb->type, "aSNX");
  EXPECT_EQ(pdb->creator, "Tavx");
  EXPECT_EQ(pdb->entries.front().offset, 88 + 8 * (t + texts));
  EXPECT_EQ(db[78 + 8 * pdb->record_count], 0);
  EXPECT_EQ(db[79 + 8 * pdb->record_count], 0);
  EXPECT_EQ(pdb->entries.back().offset, db.size() - 4);
  EXPECT_EQ(pdb->entries.back().unique_id, 0x34F500u + texts);
  EXPECT_EQ(Be32(db, db.size() - 4), 0u);
  std::vector<uint32_t> ids;
  for (const auto& e : pdb->entries) {
    EXPECT_EQ(e.attributes, 0);
    ids.push_back(e.unique_id);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  // Text records: each one closes past 32,768 bytes and holds at most 33,024.
  for (uint32_t j = 0; j + 1 < texts; ++j) {
    // The loop leaves out the last text record, which holds only the rest and may be short.
    const size_t size = pdb->records[t + j].size();
    EXPECT_GT(size, 32768u) << j;
    EXPECT_LE(size, 33024u) << j;
    EXPECT_EQ(size % 2, 0u);
  }
  // Text record 0 starts with its two zero bytes and the first text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pdb->records[t].data()) + 2),
            std::string("SEEN163 text 0") + std::string(120 - 14, '.'));
}

TEST(ConvertScenario, CancelDuringPass1WritesNothing) {
  Game g({File(0, MessageFile("A")), File(1, MessageFile("B"))});
  WriteAll(g.Database(), {'o', 'l', 'd'});
  // The flag goes up as the sixth name is shown. The stop comes before the seventh name but after
  // that file's progress value, 6 * 1000 / 154 = 38, so six names meet seven values.
  g.ui.on_event = [&](const UiEvent& e) {
    if (e.kind == UiEvent::kStatus && e.text == ScenarioNameTable[5]) g.cancel.store(1);
  };
  const ScenarioSummary s = g.Run();
  EXPECT_FALSE(s.written);
  EXPECT_EQ(g.ui.Texts(UiEvent::kStatus), ExpectedStatuses(6, 0));
  std::vector<int> expected;
  for (int i = 0; i <= 6; ++i) expected.push_back(i * 1000 / 154);
  expected.push_back(500);  // passes 2 and 3 report once and stop
  EXPECT_EQ(ProgressValues(g.ui), expected);
  EXPECT_EQ(ReadAll(g.Database()), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(g.Tmp()));
  // The old database is the only entry left: no working folder and no half-written file under
  // another name.
  EXPECT_EQ(std::distance(fs::directory_iterator(g.out), fs::directory_iterator()), 1);
}

TEST(ConvertScenario, CancelDuringPasses2And3WritesNothing) {
  Game g({File(0, MessageFile("A"))});
  WriteAll(g.Database(), {'o', 'l', 'd'});
  int seen = 0;
  g.ui.on_event = [&](const UiEvent& e) {
    // Each name is shown once in pass 1 and again in passes 2 and 3. The counter goes up only for
    // this name, thanks to the order of the && operands, so cancelling waits for the second
    // showing.
    if (e.kind == UiEvent::kStatus && e.text == ScenarioNameTable[3] && ++seen == 2) {
      g.cancel.store(1);
    }
  };
  EXPECT_FALSE(g.Run().written);
  EXPECT_EQ(g.ui.Texts(UiEvent::kStatus), ExpectedStatuses(77, 4));
  const std::vector<int> values = ProgressValues(g.ui);
  ASSERT_EQ(values.size(), 77u + 5u);
  // 77 steps of pass 1 and four more files are behind the last value: 81 * 1000 / 154 = 525.
  EXPECT_EQ(values.back(), (77 + 4) * 1000 / 154);
  EXPECT_EQ(ReadAll(g.Database()), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(g.Tmp()));
}

// Everything under `root` without following links: each path with its kind and
// its bytes (a link: its target).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present; a missing root
  // gives an empty map.
  if (!fs::exists(fs::symlink_status(root, ec))) return tree;
  auto add = [&](const fs::path& p) {
    // Keys start with the root's own name, as in out/tmp/notes.txt, which lets a caller erase a
    // single known path.
    const std::string key = p.lexically_relative(root.parent_path()).string();
    const fs::file_status st = fs::symlink_status(p);
    // Tested before the other kinds and read as a link, so a redirected link shows up even if its
    // new target has equal content.
    if (fs::is_symlink(st)) {
      tree[key] = std::string("link ").append(fs::read_symlink(p).string());
    } else if (fs::is_directory(st)) {
      tree[key] = "folder";
    } else {
      const Bytes b = ReadAll(p);
      tree[key] = std::string("file ").append(b.begin(), b.end());
    }
  };
  add(root);
  // A root that is itself a link is recorded but not entered. The recursive iterator likewise does
  // not descend into linked folders by default.
  if (fs::is_directory(fs::symlink_status(root))) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      add(it->path());
    }
  }
  return tree;
}

// Whatever is in the output folder's `tmp` (or in its place) before the run, the
// run neither reads it, changes it, deletes it nor writes through it; its
// database is the one a clean output folder gets; and it leaves nothing behind.
TEST(ConvertScenario, WorkingFolderIsTheRunsOwn) {
  const std::vector<ArchiveFile> files = {File(0, MessageFile("new game")),
                                          File(2, MessageFile("B"))};
  Game clean(files);
  ASSERT_TRUE(clean.Run().written);
  const Bytes expected = ReadAll(clean.Database());

  struct Case {
    const char* what;
    std::function<void(const fs::path& out, const fs::path& elsewhere)> make;
  };
  const std::vector<Case> cases = {
      {"a stale tmp of another game, with a file the new archive lacks",
       [](const fs::path& out, const fs::path&) {
         // This name is also in the new archive, so reading the old file instead of the unpacked
         // one would change the database.
         WriteAll(out / "tmp" / "SEEN163.TXT", MessageFile("old game"));
         WriteAll(out / "tmp" / "seen170.txt", MessageFile("old game's only file"));
       }},
#ifndef _WIN32  // links need privileges on Windows
      {"the user's files and a link to a file elsewhere",
       [](const fs::path& out, const fs::path& elsewhere) {
         WriteAll(out / "tmp" / "notes.txt", {'n'});
         WriteAll(out / "tmp" / "KEEP.DAT", {'k'});
         WriteAll(elsewhere / "victim.txt", {'v'});
         // The run unpacks a file of this very name; writing through the link would overwrite
         // victim.txt.
         fs::create_symlink(elsewhere / "victim.txt", out / "tmp" / "SEEN163.TXT");
       }},
      {"tmp a link to another folder",
       [](const fs::path& out, const fs::path& elsewhere) {
         WriteAll(elsewhere / "diary.txt", {'d'});
         WriteAll(elsewhere / "SEEN173.TXT", MessageFile("not this game"));
         fs::create_directory_symlink(elsewhere, out / "tmp");
       }},
#endif
      {"tmp a plain file",
       [](const fs::path& out, const fs::path&) {
         WriteAll(out / "tmp", {'p', 'l', 'a', 'i', 'n'});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g(files);
    const fs::path elsewhere = g.dir.path / "elsewhere";
    fs::create_directories(elsewhere);
    c.make(g.out, elsewhere);
    const auto out_before = Snapshot(g.out);
    const auto elsewhere_before = Snapshot(elsewhere);
    std::vector<fs::path> own;
    g.ui.on_event = [&](const UiEvent& e) {
      // At the end of pass 1 the files are unpacked and the working folder still exists. Its name
      // begins with tmp- because tmp is taken; rfind with position 0 tests just that prefix.
      if (e.kind != UiEvent::kStatus || e.text != texts::kStatusPass1End) return;
      for (const auto& entry : fs::directory_iterator(g.out)) {
        if (entry.path().filename().string().rfind("tmp-", 0) == 0) own.push_back(entry.path());
      }
    };
    ASSERT_TRUE(g.Run().written);
    EXPECT_EQ(ReadAll(g.Database()), expected);
    auto out_after = Snapshot(g.out);
    out_after.erase((fs::path("out") / "ulvseen.pdb").string());
    EXPECT_EQ(out_after, out_before);
    EXPECT_EQ(Snapshot(elsewhere), elsewhere_before);
    ASSERT_EQ(own.size(), 1u) << "a working folder of the run's own";
    EXPECT_FALSE(fs::exists(own[0]));
  }
}

TEST(ConvertScenario, UnpacksOnlyTheTableFilesAndRemovesExactlyThem) {
  Game g({File(0, MessageFile("A")), {"seen999.txt", MessageFile("B")}, {"KEEP.DAT", {1, 2}}});
  std::vector<std::string> during;
  g.ui.on_event = [&](const UiEvent& e) {
    if (e.kind == UiEvent::kStatus && e.text == texts::kStatusPass1End) {
      // With no tmp there beforehand, the run uses that plain name.
      for (const auto& entry : fs::directory_iterator(g.Tmp())) {
        // The run marks its working folder with this file; it is not an unpacked one, so it is
        // left out of the list.
        if (entry.path().filename() != kWorkingFolderToken)
          during.push_back(entry.path().filename().string());
      }
    }
  };
  ASSERT_TRUE(g.Run().written);
  EXPECT_EQ(during, std::vector<std::string>{"SEEN163.TXT"});
  EXPECT_FALSE(fs::exists(g.Tmp()));
}

// 2,000 entries, each declaring 1 MiB (a 4,000-byte stream of zeros shared by
// all), repeating the table's names: each name is unpacked once, at most 1 MiB.
TEST(ConvertScenario, ArchiveBombUnpacksAtMostTheTableOnce) {
  samples::RawArchiveBuilder raw;
  const Bytes stream = samples::PackStream(Bytes(kMaxUnpackedSize, 0), samples::PackMode::kGreedy);
  for (size_t i = 0; i < 2000; ++i) {
    // Even entries walk through the 77 table names 12 or 13 times; odd ones are named 1.TXT, 3.TXT
    // and so on, which the table lacks.
    std::string name = i % 2 == 0 ? std::string(ScenarioNameTable[i / 2 % 77]) : std::to_string(i);
    name.append(".TXT");
    raw.AddEntry(name);
  }
  const uint32_t block =
      raw.AppendData(samples::MakeBlock(stream, {static_cast<uint32_t>(kMaxUnpackedSize), -1}));
  // All entries point at one block, so a small archive declares about 2,000 MiB.
  for (size_t i = 0; i < 2000; ++i) raw.SetBlockOffset(i, block);
  Game g({});
  WriteAll(g.game / "dat" / "seen.txt", raw.Build());
  size_t files = 0;
  uintmax_t bytes = 0;
  g.ui.on_event = [&](const UiEvent& e) {
    if (e.kind == UiEvent::kStatus && e.text == texts::kStatusPass1End) {
      for (const auto& entry : fs::directory_iterator(g.Tmp())) {
        if (entry.path().filename() == kWorkingFolderToken) continue;
        ++files;
        bytes += entry.file_size();
      }
    }
  };
  EXPECT_TRUE(g.Run().written);
  EXPECT_EQ(files, 77u);
  EXPECT_EQ(bytes, 77u * kMaxUnpackedSize);
  EXPECT_FALSE(fs::exists(g.Tmp()));
}

TEST(ConvertScenario, FindsFilesWhateverTheirLetterCase) {
  // Set up by hand because Game writes the archive under lower-case names. The context also leaves
  // the cancel flag at its default.
  TempDir dir;
  const fs::path game = dir.path / "game";
  const fs::path out = dir.path / "out";
  fs::create_directories(out);
  const std::vector<ArchiveFile> files = {{"seen163.txt", MessageFile("A")}};
  WriteAll(game / "DAT" / "SEEN.TXT", samples::PackArchive(files));
  DiagnosingUi ui;
  ConversionContext ctx;
  ctx.game_folder = game;
  ctx.output_folder = out;
  ctx.ui = &ui;
  const ScenarioSummary s = ConvertScenario(ctx, {1000, 0});
  ASSERT_TRUE(s.written);
  EXPECT_EQ(s.texts, 1);
  EXPECT_FALSE(fs::exists(out / "tmp"));
}

// An archive that is missing, a folder or a FIFO: the message, and the old
// database stays (converting nothing would replace it with an empty one).
TEST(ConvertScenario, UnreadableArchiveWritesNoDatabase) {
  const std::vector<std::function<void(const fs::path& game)>> cases = {
      [](const fs::path&) {},
      [](const fs::path& game) { fs::create_directories(game / "dat" / "seen.txt"); },
#ifndef _WIN32  // no FIFOs on Windows
      [](const fs::path& game) {
        fs::create_directories(game / "dat");
        // Opening a FIFO for reading normally waits for a writer, so a run that just opened it
        // would hang here. ASSERT_EQ leaves only this lambda; the case goes on after a failure.
        ASSERT_EQ(mkfifo((game / "dat" / "seen.txt").c_str(), 0600), 0);
      },
#endif
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    TempDir dir;
    DiagnosingUi ui;
    ConversionContext ctx;
    ctx.game_folder = dir.path / "game";
    ctx.output_folder = dir.path / "out";
    ctx.ui = &ui;
    cases[k](ctx.game_folder);
    WriteAll(ctx.output_folder / "ulvseen.pdb", {'o', 'l', 'd'});
    const ScenarioSummary s = ConvertScenario(ctx, {1000, 0});
    EXPECT_EQ(ui.Texts(UiEvent::kMessage),
              std::vector<std::string>{std::string(texts::kArchiveOpenFailed)});
    EXPECT_FALSE(s.written);
    EXPECT_TRUE(s.archive_unreadable);
    EXPECT_EQ(ReadAll(ctx.output_folder / "ulvseen.pdb"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(testing::FolderContents(ctx.output_folder), std::vector<std::string>{"ulvseen.pdb"});
  }
}

TEST(ConvertScenario, FailedWriteShowsTheMessage) {
  Game g({File(0, MessageFile("A"))});
  fs::create_directories(g.Database());  // a folder where the database should go
  const ScenarioSummary s = g.Run();
  EXPECT_FALSE(s.written);
  EXPECT_EQ(g.ui.Texts(UiEvent::kMessage),
            std::vector<std::string>{std::string(texts::kScenarioDbCreateFailed)});
  // The folder in the way must be neither replaced nor removed.
  EXPECT_TRUE(fs::is_directory(g.Database()));
  EXPECT_FALSE(fs::exists(g.Tmp()));
}

TEST(ConvertScenario, TooManyTextRecordsStopWithoutADatabase) {
  // 4,000 distinct texts of 255 bytes need 32 text records.
  std::vector<ArchiveFile> files;
  // A record closes once it is past 32,768 bytes, which takes 129 texts (129 * 255 = 32,895). 31
  // records thus hold 3,999 texts and the last of the 4,000 needs a 32nd.
  for (size_t f = 0; f < 5; ++f) {
    ScenarioAssembler a;
    for (size_t k = 0; k < 800; ++k) {
      std::string text = "f";
      text += std::to_string(f);
      text += 'k';
      text += std::to_string(k);
      text.resize(254, '-');
      a.Op(0xFE).T(text);
    }
    files.push_back(File(f, a.Finish()));
  }
  Game g(files, samples::PackMode::kLiteralsOnly);
  WriteAll(g.Database(), {'o', 'l', 'd'});
  const ScenarioSummary s = g.Run();
  EXPECT_FALSE(s.written);
  const auto messages = g.ui.Texts(UiEvent::kMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("31 text records"), std::string::npos) << messages[0];
  EXPECT_EQ(ReadAll(g.Database()), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(g.Tmp()));
}

TEST(ConvertScenario, ConstantStringPictureIndexTooLargeStops) {
  ScenarioAssembler a;
  a.Op(0x0B, 0x10).SRef(0x8000).V(1);
  // The offending file is at position 2, so the message has to name SEEN173.TXT and not the first
  // file.
  Game g({File(0, MessageFile("A")), File(2, a.Finish())});
  const ScenarioSummary s = g.Run();
  EXPECT_FALSE(s.written);
  const auto messages = g.ui.Texts(UiEvent::kMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("SEEN173.TXT"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("0x8000"), std::string::npos) << messages[0];
  EXPECT_FALSE(fs::exists(g.Database()));
  EXPECT_FALSE(fs::exists(g.Tmp()));
  // The end status is shown even when passes 2 and 3 stop on an error.
  EXPECT_EQ(g.ui.Texts(UiEvent::kStatus).back(), texts::kStatusPass23End);
}

TEST(ConvertScenario, UnknownPictureNameShowsItsMessageAndGoesOn) {
  ScenarioAssembler a;
  // Three picture names: one unknown, a question mark, and a known one in lower case. Only NOPE
  // brings up a message, although it and ? both end as index 0 in the code below; bg001 becomes 2.
  a.Op(0x0B, 0x01).S("NOPE").V(0).Op(0x0B, 0x01).S("?").V(0).Op(0x0B, 0x01).S("bg001").V(0);
  Game g({File(0, a.Finish())});
  ASSERT_TRUE(g.Run().written);
  const auto messages = g.ui.Texts(UiEvent::kMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("[NOPE]"), std::string::npos);
  const Bytes db = ReadAll(g.Database());
  const auto pdb = ReadPdb(db);
  ASSERT_TRUE(pdb);
  const Bytes code(pdb->records[0].begin(), pdb->records[0].end());
  EXPECT_EQ(code, (Bytes{0x0B, 0x01, 0, 0, 0x0B, 0x01, 0, 0, 0x0B, 0x01, 0, 2}));
}

TEST(ScenarioStep, ListingKeyLeavesTmpInPlace) {
  Game g({File(0, MessageFile("A"))});
  // With this set the step writes the listing in place of the database and keeps the working
  // folder, whose path the last diagnostic gives.
  g.ui.listing_key = true;
  const ScenarioSummary s = RunScenarioStep(g.Context(), {1000, 0}, &g.ui);
  EXPECT_TRUE(s.listing);
  EXPECT_TRUE(s.written);  // the listing, in the folder above the output folder
  EXPECT_EQ(s.path, g.dir.path / "seen.dmp");
  EXPECT_TRUE(fs::exists(g.dir.path / "seen.dmp"));
  EXPECT_FALSE(fs::exists(g.Database()));
  EXPECT_TRUE(fs::exists(g.Tmp() / "SEEN163.TXT"));
  EXPECT_EQ(s.working_folder, g.Tmp());
  ASSERT_FALSE(g.ui.diagnostics.empty());
  EXPECT_NE(g.ui.diagnostics.back().find(g.Tmp().string()), std::string::npos);
  // No pass ran: the status line only showed the extraction.
  EXPECT_EQ(g.ui.Texts(UiEvent::kStatus),
            std::vector<std::string>{std::string(texts::kStatusExtract)});
}

// The listing's notices are shown by the step, in file order, each as the
// "level!=0" box of the job's user interface; a listing that cannot be written
// shows its failure instead of notices. The working folder is named after both.
TEST(ScenarioStep, ListingShowsItsNoticesOrItsFailure) {
  Bytes unclosed(0x63, 0);
  // The listing answers these bytes with a level!=0 notice. Two such files around an ordinary one
  // must therefore give two notices, none for the middle.
  unclosed.insert(unclosed.end(), {0x15, 0x28, 0x00, 0x00});
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "seen.dmp cannot be made" : "seen.dmp is written");
    Game g({File(0, unclosed), File(1, MessageFile("B")), File(2, unclosed)});
    g.ui.listing_key = true;
    if (blocked) fs::create_directories(g.dir.path / "seen.dmp");
    const ScenarioSummary s = RunScenarioStep(g.Context(), {1000, 0}, &g.ui);
    EXPECT_EQ(s.written, !blocked);
    const std::vector<std::string> expected =
        blocked ? std::vector<std::string>{std::string(texts::kListingCreateFailed)}
                : std::vector<std::string>{"level!=0", "level!=0"};
    EXPECT_EQ(g.ui.Texts(UiEvent::kMessage), expected);
    ASSERT_FALSE(g.ui.diagnostics.empty());
    EXPECT_NE(g.ui.diagnostics.back().find(g.Tmp().string()), std::string::npos);
  }
}

TEST(ScenarioStep, ListingCancelledWhileUnpackingKeepsTheOldListing) {
  Game g({File(0, MessageFile("A")), File(1, MessageFile("B"))});
  g.ui.listing_key = true;
  WriteAll(g.dir.path / "seen.dmp", {'o', 'l', 'd'});
  // The extraction status is the first one shown, so the flag is already set when unpacking
  // proceeds.
  g.ui.on_event = [&](const UiEvent& e) {
    if (e.kind == UiEvent::kStatus && e.text == texts::kStatusExtract) g.cancel.store(1);
  };
  const ScenarioSummary s = RunScenarioStep(g.Context(), {1000, 0}, &g.ui);
  EXPECT_TRUE(s.listing);
  EXPECT_FALSE(s.written);
  EXPECT_EQ(ReadAll(g.dir.path / "seen.dmp"), (Bytes{'o', 'l', 'd'}));
  // Unlike a finished listing, a cancelled one removes its working folder.
  EXPECT_TRUE(testing::FolderContents(g.out).empty());
}

}  // namespace
}  // namespace zodader
