#include "image/convert_images.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/conversion_job.h"
#include "common/texts.h"
#include "image/image_names.h"
#include "image/pdt.h"
#include "image/record.h"
#include "image/record_decoder.h"
#include "image/scale.h"
#include "pdb/pdb.h"
#include "samples/pdt_encoder.h"
#include "samples/rng.h"
#include "support/posix_only.h"
#include "support/recording_ui.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using testing::FolderContents;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;
using Bytes = std::vector<uint8_t>;
using testing::RecordingUi;
using testing::UiEvent;

constexpr int32_t kMode160 = 0x10;
constexpr int32_t kMode320 = 0x90;

// A flat picture of one colour (blue, green, red), optionally with a mask.
Bytes FlatPdt(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r, bool masked = false) {
  Bytes bgr;
  for (int32_t i = 0; i < w * h; ++i) bgr.insert(bgr.end(), {b, g, r});
  Bytes mask;
  if (masked) mask.assign(static_cast<size_t>(w) * h, 255);
  return samples::EncodePdt(w, h, bgr, mask);
}

// A picture of random pixels (no compressor shrinks it).
Bytes NoisePdt(int32_t w, int32_t h, uint64_t seed, bool masked) {
  samples::Rng rng(seed);
  Bytes bgr(static_cast<size_t>(w) * h * 3);
  for (auto& v : bgr) v = static_cast<uint8_t>(rng.Below(256));
  Bytes mask;
  if (masked) {
    mask.resize(static_cast<size_t>(w) * h);
    for (auto& v : mask) v = rng.Chance(80) ? 255 : static_cast<uint8_t>(rng.Below(255));
  }
  return samples::EncodePdt(w, h, bgr, mask);
}

// A picture with flat areas, a gradient and repeating rows.
Bytes VariedPdt(int32_t w, int32_t h, uint64_t seed, bool masked) {
  samples::Rng rng(seed);
  Bytes bgr(static_cast<size_t>(w) * h * 3);
  const auto c0 = static_cast<uint8_t>(rng.Below(256));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = bgr.data() + (static_cast<size_t>(y) * w + x) * 3;
      p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
      p[1] = static_cast<uint8_t>(y < h / 2 ? c0 : (x / 8) * 40);
      p[2] = static_cast<uint8_t>(rng.Chance(5) ? rng.Below(256) : 128);
    }
  }
  Bytes mask;
  if (masked) {
    mask.resize(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) mask[static_cast<size_t>(y) * w + x] = x < w / 3 ? 0 : 255;
    }
  }
  return samples::EncodePdt(w, h, bgr, mask);
}

fs::path PicturePath(const fs::path& game, std::string_view name) {
  return game / "pdt" / (std::string(name) + ".PDT");
}

struct Conversion {
  RecordingUi ui;
  std::atomic<int> cancel{0};
  ConversionContext ctx;
  Conversion(const fs::path& game, const fs::path& out, int32_t mode, unsigned threads) {
    ctx.settings.DisplayMode = mode;
    ctx.settings.ConversionScope = kScopeImages;
    ctx.game_folder = game;
    ctx.output_folder = out;
    ctx.cancel_requested = &cancel;
    ctx.ui = &ui;
    ctx.worker_threads = threads;
  }
  // `ahead`: the workers start first, as they do beside the scenario, and the
  // database is written as they go; `meanwhile` runs before the records are taken.
  ImageSummary Convert(ProgressSpan span = {1000, 0}, bool ahead = false,
                       const std::function<void()>& meanwhile = nullptr) {
    if (!ahead) return ConvertImages(ctx, span);
    StartedPictures started = StartPictureConversion(ctx);
    EXPECT_TRUE(started) << "no workers started";
    if (meanwhile) meanwhile();
    return ConvertImages(ctx, span, started.get());
  }
};

// A game whose first picture file is not a picture and whose last is a white
// 8 x 4 picture: every record but the last is the placeholder, 994 x 4 bytes
// of data, record i at 8048 + 4i, the last one at 12024.
void WriteOnePictureAndAFileThatIsNot(const fs::path& game) {
  WriteAll(PicturePath(game, "ULVLOGO"), Bytes(40, 'j'));
  WriteAll(PicturePath(game, "TMENU12"), FlatPdt(8, 4, 255, 255, 255));
}

TEST(ConvertImages, GameOfPlaceholdersAndOnePictureGivesItsDatabase) {
  TempDir game;
  TempDir out;
  WriteOnePictureAndAFileThatIsNot(game.path);
  Conversion run(game.path, out.path, kMode160, 4);
  const ImageSummary s = run.Convert();
  EXPECT_TRUE(s.ran);
  ASSERT_TRUE(s.written);
  EXPECT_EQ(s.records, 995);
  EXPECT_EQ(s.missing, 993);
  EXPECT_EQ(s.not_picture, 1);
  EXPECT_EQ(s.path, out.path / "ulvpdt.pdb");
  EXPECT_TRUE(run.ui.Texts(UiEvent::kMessage).empty());

  const Bytes f = ReadAll(out.path / "ulvpdt.pdb");
  ASSERT_GT(f.size(), 12028u);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 76),
            Bytes(IMAGE_DB_HEADER.begin(), IMAGE_DB_HEADER.begin() + 76));
  EXPECT_EQ(f[76], 0x03);
  EXPECT_EQ(f[77], 0xE3);
  const auto entry = [](uint32_t i, uint32_t offset) {
    const uint32_t id = 0x34F300 + i;
    return Bytes{static_cast<uint8_t>(offset >> 24),
                 static_cast<uint8_t>(offset >> 16),
                 static_cast<uint8_t>(offset >> 8),
                 static_cast<uint8_t>(offset),
                 0x00,
                 static_cast<uint8_t>(id >> 16),
                 static_cast<uint8_t>(id >> 8),
                 static_cast<uint8_t>(id)};
  };
  for (uint32_t i = 0; i <= 994; ++i) {
    const uint8_t* e = f.data() + 78 + 8 * i;
    ASSERT_EQ(Bytes(e, e + 8), entry(i, 8048 + 4 * i)) << "entry " << i;
  }
  // The end entry: past the last record, whose 4-byte end mark closes the file.
  const auto end = static_cast<uint32_t>(f.size() - 4);
  EXPECT_EQ(Bytes(f.data() + 78 + 8 * 995, f.data() + 78 + 8 * 996), entry(995, end));
  EXPECT_EQ(f[8046], 0);
  EXPECT_EQ(f[8047], 0);
  for (size_t i = 8048; i < 12024; ++i) ASSERT_EQ(f[i], 0xFF) << "byte " << i;
  // The white picture's record: the mode byte, width / 2 and height of 2 x 1.
  EXPECT_EQ(Bytes(f.begin() + 12024, f.begin() + 12027), (Bytes{0x12, 0x01, 0x01}));
  EXPECT_EQ(Bytes(f.end() - 4, f.end()), (Bytes{0, 0, 0, 0}));
}

// A game in which not one picture converts (a failed copy that left every file
// empty, say) writes no database over the old one: the message names the
// folder and what became of its files, by reason.
TEST(ConvertImages, NoPictureConvertedWritesNothingAndCountsTheReasons) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& game)> make;
    const char* reasons;
  };
  const std::vector<Case> cases = {
      {"every file empty",
       [](const fs::path& g) {
         for (const std::string_view name : ImageNameTable) {
           WriteAll(PicturePath(g, StripImageMarker(name)), {});
         }
       },
       "995 not a PDT file"},
      {"one file that is not a picture",
       [](const fs::path& g) { WriteAll(PicturePath(g, "ULVLOGO"), Bytes(40, 'j')); },
       "994 missing, 1 not a PDT file"},
      {"too large and damaged",
       [](const fs::path& g) {
         Bytes huge = FlatPdt(8, 4, 1, 2, 3);
         huge[12] = 0xFF;  // the width field: 65,535 pixels
         huge[13] = 0xFF;
         WriteAll(PicturePath(g, "SIRO"), huge);
         Bytes cut = FlatPdt(64, 48, 1, 2, 3);
         cut[32] = 0x00;  // the first item refers back before the first pixel
         WriteAll(PicturePath(g, "KURO"), cut);
       },
       "993 missing, 1 too large, 1 damaged"},
  };
  for (const Case& c : cases) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(c.what + std::string(ahead ? ", started ahead" : ""));
      TempDir game;
      TempDir out;
      c.make(game.path);
      WriteAll(out.path / "ulvpdt.pdb", {'o', 'l', 'd'});
      Conversion run(game.path, out.path, kMode160, 2);
      const ImageSummary s = run.Convert({1000, 0}, ahead);
      EXPECT_FALSE(s.written);
      EXPECT_TRUE(s.no_pictures);
      const std::string expected = FillLastHole(
          WithPath(&run.ui, texts::kNoPicturesConvertedFormat, game.path / "pdt"), c.reasons);
      EXPECT_EQ(run.ui.Texts(UiEvent::kMessage), std::vector<std::string>{expected});
      EXPECT_EQ(s.cause.message, expected);
      EXPECT_EQ(ReadAll(out.path / "ulvpdt.pdb"), (Bytes{'o', 'l', 'd'}));
      EXPECT_EQ(FolderContents(out.path), std::vector<std::string>{"ulvpdt.pdb"});
    }
  }
}

// Without one readable picture file (no pdt folder, or only things that are not
// regular files) the folder is named and no database replaces the old one.
TEST(ConvertImages, NoReadablePictureWritesNothingAndNamesTheFolder) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& game)> make;
    const char* folder;
  };
  const std::vector<Case> cases = {
      {"no pdt folder", [](const fs::path&) {}, "pdt"},
#ifndef _WIN32  // found as "pdt" where names ignore case
      {"an empty PDT folder", [](const fs::path& g) { fs::create_directories(g / "PDT"); }, "PDT"},
#endif
#ifndef _WIN32  // no FIFOs on Windows
      {"a FIFO and a folder named like pictures",
       [](const fs::path& g) {
         fs::create_directories(g / "pdt" / "SIRO.PDT");
         ASSERT_EQ(mkfifo((g / "pdt" / "KURO.PDT").c_str(), 0600), 0);
       },
       "pdt"},
#endif
  };
  for (const Case& c : cases) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(c.what + std::string(ahead ? ", started ahead" : ""));
      TempDir game;
      TempDir out;
      c.make(game.path);
      WriteAll(out.path / "ulvpdt.pdb", {'o', 'l', 'd'});
      Conversion run(game.path, out.path, kMode160, 2);
      const ImageSummary s = run.Convert({1000, 0}, ahead);
      EXPECT_FALSE(s.written);
      EXPECT_TRUE(s.no_pictures);
      const std::string folder = (game.path / c.folder).string();
      EXPECT_EQ(run.ui.Texts(UiEvent::kMessage),
                std::vector<std::string>{WithPath(&run.ui, texts::kNoPicturesFormat, folder)});
      EXPECT_NE(run.ui.Texts(UiEvent::kMessage)[0].find(folder), std::string::npos);
      EXPECT_EQ(ReadAll(out.path / "ulvpdt.pdb"), (Bytes{'o', 'l', 'd'}));
      EXPECT_EQ(FolderContents(out.path), std::vector<std::string>{"ulvpdt.pdb"});
      // The progress stops short of the end: nothing was written.
      EXPECT_NE(run.ui.Texts(UiEvent::kPercent).back(), "100.0%");
    }
  }
}

// Row 773 is "xFGKA11": its marker is skipped, so FGKA11.PDT becomes record 773.
// A white 8 x 4 picture reduces to two (160 modes) or eight (320 modes) bytes of
// index 0.
TEST(ConvertImages, MarkedNameReadsTheFileWithoutTheMarker) {
  struct Case {
    int32_t mode;
    Bytes record;
  };
  const Case cases[] = {
      {kMode160, {0x12, 0x01, 0x01, 0x01, 0x00, 0x00}},  // a literal run of 2
      {kMode320, {0x92, 0x02, 0x02, 0x00, 0x00, 0x60}},  // literal, then 7 from distance 1
  };
  TempDir game;
  WriteAll(PicturePath(game.path, "FGKA11"), FlatPdt(8, 4, 255, 255, 255));
  for (const Case& c : cases) {
    TempDir out;
    Conversion run(game.path, out.path, c.mode, 2);
    const ImageSummary s = run.Convert();
    ASSERT_TRUE(s.written);
    EXPECT_EQ(s.missing, 994);
    const Bytes f = ReadAll(out.path / "ulvpdt.pdb");
    const auto db = ReadPdb(f);
    ASSERT_TRUE(db);
    ASSERT_EQ(db->records.size(), 995u);
    EXPECT_EQ(Bytes(db->records[773].begin(), db->records[773].end()), c.record);
    for (size_t i = 0; i < 995; ++i) {
      if (i != 773) {
        ASSERT_EQ(db->records[i].size(), 4u) << "record " << i;
      }
    }
    // Records after 773 moved by the 2 extra bytes.
    EXPECT_EQ(db->entries[774].offset, 8048u + 4 * 774 + 2);
    EXPECT_EQ(db->end_entry->offset, 12030u);
    EXPECT_EQ(f.size(), 12034u);
  }
}

TEST(ConvertImages, FindsFolderAndFileWhateverTheirLetterCase) {
  TempDir game;
  const Bytes white = FlatPdt(8, 4, 255, 255, 255);
  WriteAll(game.path / "Pdt" / "bg001.pdt", white);
  WriteAll(game.path / "Pdt" / "FgKa11.Pdt", white);
  WriteAll(game.path / "Pdt" / "SIRO.PDT", white);
  TempDir out;
  Conversion run(game.path, out.path, kMode160, 1);
  const ImageSummary s = run.Convert();
  ASSERT_TRUE(s.written);
  EXPECT_EQ(s.missing, 992);
  const Bytes f = ReadAll(out.path / "ulvpdt.pdb");
  const auto db = ReadPdb(f);
  ASSERT_TRUE(db);
  for (size_t row : {size_t{1}, size_t{773}, size_t{982}}) {
    EXPECT_EQ(db->records[row].size(), 6u) << "row " << row;
    EXPECT_EQ(db->records[row][0], 0x12) << "row " << row;
  }
}

// The job thread reports 0 before the first picture, 997 before the last
// (994 x 1000 / 996) and 1000 once the file is written; each picture's status
// is its name without the marker, the last status "output PDB".
TEST(ConvertImages, ReportsProgressAndStatusOncePerPictureInOrder) {
  for (unsigned threads : {1u, 4u}) {
    for (const ProgressSpan span : {ProgressSpan{1000, 0}, ProgressSpan{500, 500}}) {
      TempDir game;
      WriteAll(PicturePath(game.path, "FGKA11"), FlatPdt(8, 4, 255, 255, 255));
      TempDir out;
      Conversion run(game.path, out.path, kMode160, threads);
      ASSERT_TRUE(run.Convert(span).written);

      std::vector<UiEvent> expected;
      const auto progress = [&](int32_t v) {
        expected.push_back({UiEvent::kPosition, {}, v / 10});
        expected.push_back({UiEvent::kPercent, FormatPercent(v)});
      };
      for (int32_t i = 0; i < 995; ++i) {
        progress(span.base + i * span.span / 996);
        expected.push_back({UiEvent::kStatus, std::string(StripImageMarker(ImageNameTable[i]))});
      }
      progress(span.base + span.span);
      expected.push_back({UiEvent::kStatus, "output PDB"});
      EXPECT_EQ(run.ui.Events(), expected) << "threads " << threads << " base " << span.base;

      const auto statuses = run.ui.Texts(UiEvent::kStatus);
      EXPECT_EQ(statuses[773], "FGKA11");
      EXPECT_EQ(statuses[790], "FGKA22A");
      const auto percents = run.ui.Texts(UiEvent::kPercent);
      if (span.base == 0) {
        EXPECT_EQ(percents.front(), "0.0%");
        EXPECT_EQ(percents[994], "99.7%");
        EXPECT_EQ(percents.back(), "100.0%");
      }
    }
  }
}

// A cancel during the loop: the converter stops at its next poll, writes
// nothing and leaves an existing database as it was.
TEST(ConvertImages, CancelMidwayWritesNothing) {
  TempDir game;
  for (size_t row = 0; row < 995; row += 7) {
    WriteAll(PicturePath(game.path, StripImageMarker(ImageNameTable[row])),
             VariedPdt(64, 48, row, row % 3 == 0));
  }
  for (unsigned threads : {1u, 6u}) {
    TempDir out;
    const Bytes old = {'o', 'l', 'd'};
    WriteAll(out.path / "ulvpdt.pdb", old);
    Conversion run(game.path, out.path, kMode320, threads);
    run.ui.on_event = [&run](const UiEvent& e) {
      if (e.kind == UiEvent::kStatus && e.text == StripImageMarker(ImageNameTable[900])) {
        run.cancel.store(1);
      }
    };
    const ImageSummary s = run.Convert();
    EXPECT_TRUE(s.ran);
    EXPECT_FALSE(s.written);
    EXPECT_EQ(ReadAll(out.path / "ulvpdt.pdb"), old);
    EXPECT_EQ(FolderContents(out.path), std::vector<std::string>{"ulvpdt.pdb"});
    // Statuses up to row 900, the progress of row 901, then nothing.
    const auto statuses = run.ui.Texts(UiEvent::kStatus);
    ASSERT_EQ(statuses.size(), 901u) << "threads " << threads;
    EXPECT_EQ(run.ui.Texts(UiEvent::kPercent).back(), FormatPercent(901 * 1000 / 996));
    EXPECT_TRUE(run.ui.Texts(UiEvent::kMessage).empty());
  }
}

// A cancel that arrives after the last poll still means no file, also when
// the database was written ahead (its temporary file goes too).
TEST(ConvertImages, CancelAfterTheLastPictureWritesNothing) {
  TempDir game;
  WriteOnePictureAndAFileThatIsNot(game.path);
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead);
    TempDir out;
    Conversion run(game.path, out.path, kMode160, 3);
    run.ui.on_event = [&run](const UiEvent& e) {
      if (e.kind == UiEvent::kStatus && e.text == "TMENU12") run.cancel.store(1);
    };
    EXPECT_FALSE(run.Convert({1000, 0}, ahead).written);
    EXPECT_TRUE(FolderContents(out.path).empty());
    EXPECT_EQ(run.ui.Texts(UiEvent::kStatus).back(), "TMENU12");
  }
}

// Pictures started ahead: while the caller is busy elsewhere the database is
// written to a temporary file only; an old one stays until the records are
// taken, and a cancel before that leaves it and nothing else.
TEST(ConvertImages, DatabaseWrittenAheadReplacesTheOldOneOnlyAtTheEnd) {
  TempDir game;
  WriteOnePictureAndAFileThatIsNot(game.path);
  const Bytes old = {'o', 'l', 'd'};
  TempDir reference_out;
  Conversion reference(game.path, reference_out.path, kMode160, 1);
  ASSERT_TRUE(reference.Convert().written);
  const Bytes expected = ReadAll(reference_out.path / "ulvpdt.pdb");
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    TempDir out;
    WriteAll(out.path / "ulvpdt.pdb", old);
    Conversion run(game.path, out.path, kMode160, 4);
    const ImageSummary s = run.Convert({1000, 0}, true, [&] {
      // Long enough for the workers and the writer to be done.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(ReadAll(out.path / "ulvpdt.pdb"), old);
      if (cancel) run.cancel.store(1);
    });
    EXPECT_EQ(s.written, !cancel);
    EXPECT_EQ(ReadAll(out.path / "ulvpdt.pdb"), cancel ? old : expected);
    EXPECT_EQ(FolderContents(out.path), std::vector<std::string>{"ulvpdt.pdb"});
    EXPECT_EQ(run.ui.Texts(UiEvent::kStatus),
              cancel ? std::vector<std::string>{} : reference.ui.Texts(UiEvent::kStatus));
    EXPECT_EQ(run.ui.Positions().size(), cancel ? 1u : reference.ui.Positions().size());
  }
}

TEST(ConvertImages, FileThatCannotBeCreatedShowsTheMessage) {
  TempDir game;
  TempDir out;
  WriteOnePictureAndAFileThatIsNot(game.path);
  const fs::path missing = out.path / "no-such-folder";
  Conversion run(game.path, missing, kMode160, 2);
  const ImageSummary s = run.Convert();
  EXPECT_FALSE(s.written);
  EXPECT_EQ(run.ui.Texts(UiEvent::kMessage),
            std::vector<std::string>{std::string(texts::kImageDbCreateFailed)});
  EXPECT_EQ(run.ui.Texts(UiEvent::kStatus).back(), "output PDB");
  EXPECT_TRUE(FolderContents(out.path).empty());
}

// A write that fails after the file was created (here past a file-size limit)
// shows the same message and leaves no partial file; an older database stays.
TEST(ConvertImagesDeathTest, WriteFailingHalfwayShowsTheMessageAndLeavesNoPartialFile) {
  ZODADER_SKIP_ON_WINDOWS("a file-size limit (setrlimit)");
#ifndef _WIN32
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir game;
  TempDir out;
  const Bytes old = {'o', 'l', 'd'};
  WriteAll(out.path / "ulvpdt.pdb", old);
  WriteOnePictureAndAFileThatIsNot(game.path);
  const auto convert_with_limit = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8192, 8192};  // the database is over 12,028 bytes
    setrlimit(RLIMIT_FSIZE, &limit);
    // Both ways: the job thread writing, and a writer ahead of it.
    for (const bool ahead : {false, true}) {
      Conversion run(game.path, out.path, kMode160, 2);
      const ImageSummary s = run.Convert({1000, 0}, ahead);
      const bool shown = run.ui.Texts(UiEvent::kMessage) ==
                         std::vector<std::string>{std::string(texts::kImageDbCreateFailed)};
      if (s.written || !shown) std::_Exit(1);
      if (FolderContents(out.path) != std::vector<std::string>{"ulvpdt.pdb"}) std::_Exit(2);
    }
    std::_Exit(0);
  };
  EXPECT_EXIT(convert_with_limit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(out.path / "ulvpdt.pdb"), old);
  EXPECT_EQ(FolderContents(out.path), std::vector<std::string>{"ulvpdt.pdb"});
#endif
}

// Files that are not pictures, too large or damaged become placeholders, each
// counted under its reason.
TEST(ConvertImages, PicturesThatCannotBeConvertedBecomePlaceholders) {
  TempDir game;
  struct Case {
    std::string_view name;
    Bytes file;
    const char* reason160;  // what the file becomes in each mode
    const char* reason320;
  };
  samples::PdtStreamWriter before_start;  // copies from before the first pixel
  before_start.Word(samples::ColourCopyWord(4, 1));
  Bytes huge_size_field = FlatPdt(16, 16, 1, 2, 3);
  huge_size_field[8] = 0x00;
  huge_size_field[9] = 0x00;
  huge_size_field[10] = 0x20;  // claims 2 MiB
  Bytes long_file = FlatPdt(16, 16, 9, 9, 9);
  long_file.resize(1536 * 1024, 0xEE);  // past 1 MiB: read up to 1 MiB, still a picture

  const std::vector<Case> cases = {
      {"BG001", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}, "not_picture", "not_picture"},
      {"BG002", Bytes{'P', 'D', 'T', '1', '1', 0, 0, 0}, "not_picture", "not_picture"},
      {"BG003", FlatPdt(800, 601, 0, 0, 0), "too_large", "too_large"},   // 480,800 pixels
      {"BG004", FlatPdt(300, 1100, 0, 0, 0), "too_large", "too_large"},  // H2 275 / 550
      {"BG005", FlatPdt(300, 511, 0, 0, 0), "picture", "too_large"},     // H2 128 / 256
      {"BG006", FlatPdt(1030, 200, 0, 0, 0), "picture", "too_large"},    // W2 258 / 516
      {"BG007", samples::AssemblePdt(8, 8, before_start.bytes(), std::nullopt), "damaged",
       "damaged"},
      {"BG008", huge_size_field, "damaged", "damaged"},
      {"BG009", FlatPdt(0, 10, 0, 0, 0), "picture",
       "picture"},  // no pixels: header and one literal
      {"BG010", long_file, "picture", "picture"},
      {"BG011", FlatPdt(300, 510, 0, 0, 0), "picture", "picture"},   // H2 = 255 fits
      {"BG012", FlatPdt(1020, 200, 0, 0, 0), "picture", "picture"},  // W2 = 510 fits
  };
  for (const Case& c : cases) WriteAll(PicturePath(game.path, c.name), c.file);

  for (int32_t mode : {kMode160, kMode320}) {
    TempDir out;
    Conversion run(game.path, out.path, mode, 3);
    const ImageSummary s = run.Convert();
    ASSERT_TRUE(s.written);
    const Bytes f = ReadAll(out.path / "ulvpdt.pdb");
    const auto db = ReadPdb(f);
    ASSERT_TRUE(db);
    int not_picture = 0;
    int too_large = 0;
    int damaged = 0;
    for (const Case& c : cases) {
      // BG001 .. BG012 are rows 1, 4, 5, 7, ...: find the row by name.
      size_t row = 0;
      while (ImageNameTable[row] != c.name) ++row;
      const Bytes rec(db->records[row].begin(), db->records[row].end());
      const std::string reason = mode == kMode160 ? c.reason160 : c.reason320;
      if (reason == "picture") {
        EXPECT_NE(rec, (Bytes{0xFF, 0xFF, 0xFF, 0xFF})) << c.name << " mode " << mode;
        EXPECT_TRUE(DecodeImageRecord(rec)) << c.name << " mode " << mode;
      } else {
        EXPECT_EQ(rec, (Bytes{0xFF, 0xFF, 0xFF, 0xFF})) << c.name << " mode " << mode;
      }
      not_picture += reason == "not_picture";
      too_large += reason == "too_large";
      damaged += reason == "damaged";
    }
    EXPECT_EQ(s.not_picture, not_picture) << "mode " << mode;
    EXPECT_EQ(s.too_large, too_large) << "mode " << mode;
    EXPECT_EQ(s.damaged, damaged) << "mode " << mode;
    EXPECT_EQ(s.missing, 995 - static_cast<int>(cases.size())) << "mode " << mode;
  }
}

// The input buffer is 1 MiB of zeros under the file's bytes: a file shorter than
// its header, or whose size field or mask offset points past its end, reads
// those zeros and is a picture, not a placeholder.
TEST(ConvertImages, ShortFilesReadTheInputBuffersZeros) {
  TempDir game;
  const auto header = [](uint32_t size, int32_t w, int32_t h, uint32_t word20, uint32_t mask) {
    Bytes f{'P', 'D', 'T', '1', '0', 0, 0, 0};
    for (uint32_t v : {size, static_cast<uint32_t>(w), static_cast<uint32_t>(h), word20, 0u, mask})
      for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return f;
  };
  // White, then red; the size field reaches 17 bytes past the file, whose zeros
  // copy the red pixel 8 times. Pixels 10 and 11 stay black.
  Bytes zeros_past = header(32 + 7 + 17, 12, 1, 0, 0);
  zeros_past.insert(zeros_past.end(), {0xC0, 255, 255, 255, 0, 0, 255});
  const struct {
    std::string_view name;
    Bytes file;
    Bytes record160, record320;
  } cases[] = {
      {"BG001",
       Bytes{'P', 'D', 'T', '1', '0'},  // every field 0: an empty bitmap
       {0x12, 0x00, 0x00, 0x00, 0x00, 0x00},
       {0x92, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"BG002",
       zeros_past,
       {0x12, 0x02, 0x01, 0x03, 0x6F, 0x7D, 0xA1, 0xD7},
       {0x92, 0x03, 0x01, 0x01, 0x0E, 0x7D, 0x20, 0x00, 0xD7, 0x00}},
      // Mask offset 20 inside the header: the word at 20 is the mask stream (flag
      // 0x80, byte 0xFF), so the black pixel is opaque: 255 - 215.
      {"BG003",
       header(22, 1, 1, 0xFF80, 20),
       {0x12, 0x01, 0x01, 0x01, 0x28, 0x28},
       {0x92, 0x01, 0x01, 0x01, 0x28, 0x28}},
  };
  for (const auto& c : cases) WriteAll(PicturePath(game.path, c.name), c.file);
  for (int32_t mode : {kMode160, kMode320}) {
    TempDir out;
    Conversion run(game.path, out.path, mode, 1);
    const ImageSummary s = run.Convert();
    ASSERT_TRUE(s.written);
    EXPECT_EQ(s.damaged + s.not_picture + s.too_large, 0);
    const Bytes f = ReadAll(out.path / "ulvpdt.pdb");
    const auto db = ReadPdb(f);
    ASSERT_TRUE(db);
    for (const auto& c : cases) {
      size_t row = 0;
      while (ImageNameTable[row] != c.name) ++row;
      const Bytes rec(db->records[row].begin(), db->records[row].end());
      EXPECT_EQ(rec, mode == kMode160 ? c.record160 : c.record320) << c.name << " mode " << mode;
    }
  }
}

// The record of one picture, by the straightforward decoder, filter and match
// search on zeroed buffers: what the builder's fast paths must reproduce.
Bytes ExpectedRecord(const Bytes& file, int32_t mode) {
  Bytes pixels(kPixelBufferBytes, 0);
  Bytes mask(kMaskBufferBytes, 0);
  PdtImage image;
  image.file = file;
  image.pixels = pixels;
  image.mask = mask;
  if (DecodePdtReference(image) != PdtResult::kOk) return {};
  ScaleImageReference(image, mode);
  Bytes out(MaxRecordSize(static_cast<size_t>(image.width) * image.height));
  out.resize(CompressImageReference(image, mode, out));
  return out;
}

// A game of varied pictures: every worker count gives the same bytes, and each
// record is the picture of its row.
TEST(ConvertImages, AnyNumberOfWorkersGivesTheSameDatabase) {
  TempDir game;
  std::vector<std::pair<size_t, Bytes>> pictures;
  for (size_t row = 0; row < 995; row += 5) {
    Bytes file;
    if (row % 25 == 0) {
      file = NoisePdt(40 + static_cast<int32_t>(row % 60), 30 + static_cast<int32_t>(row % 17), row,
                      row % 2 == 0);
    } else {
      file = VariedPdt(17 + static_cast<int32_t>(row % 300), 9 + static_cast<int32_t>(row % 200),
                       row, row % 3 == 0);
    }
    WriteAll(PicturePath(game.path, StripImageMarker(ImageNameTable[row])), file);
    pictures.emplace_back(row, file);
  }
  for (int32_t mode : {kMode160, kMode320}) {
    Bytes reference;
    for (unsigned threads : {1u, 2u, 7u, 16u, 102u, 107u}) {
      // Past 100: the same counts, started ahead with their writer.
      const bool ahead = threads > 100;
      if (ahead) threads -= 100;
      TempDir out;
      Conversion run(game.path, out.path, mode, threads);
      ASSERT_TRUE(run.Convert({1000, 0}, ahead).written);
      const Bytes f = ReadAll(out.path / "ulvpdt.pdb");
      if (reference.empty()) {
        reference = f;
        const auto db = ReadPdb(f);
        ASSERT_TRUE(db);
        for (const auto& [row, file] : pictures) {
          const Bytes rec(db->records[row].begin(), db->records[row].end());
          ASSERT_EQ(rec, ExpectedRecord(file, mode)) << "row " << row << " mode " << mode;
        }
      } else {
        EXPECT_EQ(f, reference) << "threads " << threads << " mode " << mode;
      }
    }
  }
}

// The first `noise_pixels` pixels random, the rest black: the record's length
// grows by about two bytes for every nine noise pixels, so it can be set closely.
Bytes PartNoisePdt(int32_t w, int32_t h, size_t noise_pixels, uint64_t seed) {
  samples::Rng rng(seed);
  Bytes bgr(static_cast<size_t>(w) * h * 3, 0);
  for (size_t i = 0; i < noise_pixels * 3 && i < bgr.size(); ++i) {
    bgr[i] = static_cast<uint8_t>(rng.Below(256));
  }
  return samples::EncodePdt(w, h, bgr, {});
}

// A record longer than a Palm device installs (65,505 bytes) is written as it
// is, counted and named in a warning; one at the limit's edge is not.
class DiagnosticUi : public RecordingUi {
 public:
  void Diagnostic(std::string_view text) override { diagnostics.emplace_back(text); }
  std::vector<std::string> diagnostics;
};

TEST(ConvertImages, WarnsAboutRecordsOverTheRecordLimit) {
  TempDir game;
  WriteAll(PicturePath(game.path, "BG002"), NoisePdt(640, 480, 7, false));
  WriteAll(PicturePath(game.path, "BG003"), NoisePdt(320, 240, 8, false));
  WriteAll(PicturePath(game.path, "BG003N"), PartNoisePdt(640, 480, 250181, 7));
  WriteAll(PicturePath(game.path, "BG004"), PartNoisePdt(640, 480, 250183, 7));
  TempDir out;
  DiagnosticUi ui;
  std::atomic<int> cancel{0};
  ConversionContext ctx;
  ctx.settings.DisplayMode = kMode320;
  ctx.game_folder = game.path;
  ctx.output_folder = out.path;
  ctx.cancel_requested = &cancel;
  ctx.ui = &ui;
  ctx.worker_threads = 2;
  const ImageSummary s = ConvertImages(ctx, {1000, 0});
  ASSERT_TRUE(s.written);
  const auto db = ReadPdb(ReadAll(out.path / "ulvpdt.pdb"));
  ASSERT_TRUE(db);
  ASSERT_GT(db->records[4].size(), 65535u);  // 320 x 240 noise
  ASSERT_LT(db->records[5].size(), 65505u);  // 160 x 120 noise
  ASSERT_EQ(db->records[6].size(), 65504u);  // just inside
  ASSERT_EQ(db->records[7].size(), 65506u);  // just outside, below the 16-bit bound
  EXPECT_EQ(s.oversize, 2);
  ASSERT_EQ(ui.diagnostics.size(), 2u);
  EXPECT_NE(ui.diagnostics[0].find("record 4 (BG002)"), std::string::npos) << ui.diagnostics[0];
  EXPECT_NE(ui.diagnostics[1].find("record 7 (BG004) is 65506 bytes"), std::string::npos)
      << ui.diagnostics[1];
}

// A cut copy (the file ends before the size its header gives) is converted from
// the bytes there are, as an intact one would be, and named with both sizes.
TEST(ConvertImages, PictureShorterThanItsHeaderSaysKeepsItsBytesAndIsNamed) {
  const Bytes whole = FlatPdt(64, 48, 10, 200, 30);
  Bytes cut = whole;
  cut[8] = 0x0C;  // the size field: 55,308 (0xD80C)
  cut[9] = 0xD8;
  cut[10] = cut[11] = 0;
  const auto convert = [](const Bytes& picture, std::vector<std::string>* diagnostics) {
    TempDir game;
    TempDir out;
    WriteAll(PicturePath(game.path, "BG001"), picture);
    DiagnosticUi ui;
    std::atomic<int> cancel{0};
    ConversionContext ctx;
    ctx.settings.DisplayMode = kMode160;
    ctx.game_folder = game.path;
    ctx.output_folder = out.path;
    ctx.cancel_requested = &cancel;
    ctx.ui = &ui;
    ctx.worker_threads = 2;
    EXPECT_TRUE(ConvertImages(ctx, {1000, 0}).written);
    if (diagnostics != nullptr) *diagnostics = ui.diagnostics;
    return ReadAll(out.path / "ulvpdt.pdb");
  };
  std::vector<std::string> said;
  const Bytes from_whole = convert(whole, &said);
  EXPECT_TRUE(said.empty());
  ASSERT_LT(whole.size(), 1000u);
  EXPECT_EQ(convert(cut, &said), from_whole);
  EXPECT_EQ(said, std::vector<std::string>{"BG001.PDT ends at " + std::to_string(whole.size()) +
                                           " bytes, its header says 55,308"});
}

// A picture the user may not read is told with the system's reason and counted
// apart from the missing ones. Run in a child as a user who cannot read it
// (root reads everything).
TEST(ConvertImagesDeathTest, PictureThatCannotBeReadIsWarnedAndCountedApart) {
  ZODADER_SKIP_ON_WINDOWS("POSIX users and file modes");
#ifndef _WIN32
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir game;
  TempDir out;
  WriteAll(PicturePath(game.path, "SIRO"), FlatPdt(8, 4, 255, 255, 255));
  WriteAll(PicturePath(game.path, "KURO"), FlatPdt(8, 4, 0, 0, 0));
  chmod(PicturePath(game.path, "KURO").c_str(), 0);
  for (const fs::path& p : {game.path, game.path / "pdt", out.path}) chmod(p.c_str(), 0777);
  const auto convert_as_user = [&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(2);
    DiagnosticUi ui;
    std::atomic<int> cancel{0};
    ConversionContext ctx;
    ctx.settings.DisplayMode = kMode160;
    ctx.game_folder = game.path;
    ctx.output_folder = out.path;
    ctx.cancel_requested = &cancel;
    ctx.ui = &ui;
    ctx.worker_threads = 1;
    const ImageSummary s = ConvertImages(ctx, {1000, 0});
    const std::string expected = PicturePath(game.path, "KURO").string() +
                                 ": cannot read the picture file: Permission denied; record 928 "
                                 "(KURO) is a placeholder";
    const bool told = ui.diagnostics == std::vector<std::string>{expected};
    std::_Exit(s.written && s.unreadable == 1 && s.missing == 993 && told ? 0 : 1);
  };
  EXPECT_EXIT(convert_as_user(), ::testing::ExitedWithCode(0), "");
#endif
}

// Perl's Palm::PDB reads the converted database: name, type, creator, the 995
// counted records (the last one runs to the end of the file, tail included).
TEST(ConvertImages, PalmPdbReadsTheDatabase) {
  if (std::system("perl -MPalm::PDB -MPalm::Raw -e 1 2>/dev/null") != 0) {
    GTEST_SKIP() << "perl's Palm::PDB is not installed";
  }
  TempDir game;
  WriteAll(PicturePath(game.path, "FGKA11"), FlatPdt(8, 4, 255, 255, 255));
  TempDir out;
  Conversion run(game.path, out.path, kMode160, 2);
  ASSERT_TRUE(run.Convert().written);
  const fs::path script = out.path / "dump.pl";
  std::ofstream(script) << R"(use strict; use Palm::PDB; use Palm::Raw;
my $pdb = Palm::PDB->new; $pdb->Load($ARGV[0]) or die;
my @r = @{$pdb->{records}};
printf "%s|%s|%s|%d\n", $pdb->{name}, $pdb->{type}, $pdb->{creator}, scalar @r;
for my $i (0, 772, 773, 994) { printf "%d %06x %s\n", $i, $r[$i]{id}, unpack("H*", $r[$i]{data}); }
)";
  const std::string cmd =
      "perl '" + script.string() + "' '" + (out.path / "ulvpdt.pdb").string() + "' 2>/dev/null";
  std::string got;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) got.append(buf, n);
    pclose(p);
  }
  EXPECT_EQ(got,
            "Tavixrune pdt File|aC18|Tavx|995\n"
            "0 34f300 ffffffff\n"
            "772 34f604 ffffffff\n"
            "773 34f605 120101010000\n"
            "994 34f6e2 ffffffff00000000\n");
}

}  // namespace
}  // namespace zodader

namespace zodader {
namespace {

// Files that differ from a table name only in letter case: the exact name wins,
// else the first in name order, and each such group is reported once.
TEST(ConvertImages, LetterCaseClashesTakeTheExactNameAndAreReportedOnce) {
  ZODADER_SKIP_ON_WINDOWS("a file system where names differing in case are different files");
  TempDir game;
  const Bytes white = FlatPdt(8, 4, 255, 255, 255);
  const Bytes black = FlatPdt(8, 4, 0, 0, 0);
  WriteAll(game.path / "pdt" / "SIRO.PDT", white);
  WriteAll(game.path / "pdt" / "siro.pdt", black);
  WriteAll(game.path / "pdt" / "kuro.PDT", white);
  WriteAll(game.path / "pdt" / "KURO.pdt", black);  // before "kuro.PDT" in name order
  WriteAll(game.path / "pdt" / "Bg001.pdt", black);
  for (unsigned threads : {1u, 3u}) {
    TempDir out;
    Conversion run(game.path, out.path, kMode160, threads);
    DiagnosticUi ui;
    run.ctx.ui = &ui;
    ASSERT_TRUE(run.Convert().written);
    const Bytes f = ReadAll(out.path / "ulvpdt.pdb");
    const auto db = ReadPdb(f);
    ASSERT_TRUE(db);
    const Bytes white_record = ExpectedRecord(white, kMode160);
    const Bytes black_record = ExpectedRecord(black, kMode160);
    ASSERT_NE(white_record, black_record);
    const auto record = [&](size_t row) {
      return Bytes(db->records[row].begin(), db->records[row].end());
    };
    EXPECT_EQ(record(982), white_record);  // SIRO
    EXPECT_EQ(record(928), black_record);  // KURO
    EXPECT_EQ(record(1), black_record);    // BG001
    ASSERT_EQ(ui.diagnostics.size(), 2u) << "threads " << threads;
    EXPECT_NE(ui.diagnostics[0].find("KURO.pdt, kuro.PDT"), std::string::npos) << ui.diagnostics[0];
    EXPECT_NE(ui.diagnostics[1].find("SIRO.PDT, siro.pdt"), std::string::npos) << ui.diagnostics[1];
  }
}

// A worker's buffers keep the previous picture's bytes: a picture whose streams
// write less than width x height units must still read zeros for the rest,
// its empty bitmap too.
TEST(ConvertImages, RecordsDoNotDependOnThePictureBefore) {
  TempDir game;
  samples::PdtStreamWriter one_pixel;
  one_pixel.Literal(Bytes{10, 200, 30});
  samples::PdtStreamWriter one_mask_byte;
  one_mask_byte.Literal(Bytes{255});
  const Bytes short_masked = samples::AssemblePdt(90, 70, one_pixel.bytes(), one_mask_byte.bytes());
  const Bytes short_plain = samples::AssemblePdt(90, 70, one_pixel.bytes(), std::nullopt);
  const Bytes empty = FlatPdt(0, 10, 0, 0, 0);
  // Rows 1 .. 6, converted one after another by one worker.
  const std::vector<Bytes> files = {NoisePdt(200, 150, 1, true),  short_masked,
                                    NoisePdt(200, 150, 2, true),  short_plain,
                                    NoisePdt(200, 150, 3, false), empty};
  for (size_t k = 0; k < files.size(); ++k) {
    WriteAll(PicturePath(game.path, StripImageMarker(ImageNameTable[k + 1])), files[k]);
  }
  for (int32_t mode : {kMode160, kMode320}) {
    TempDir out;
    Conversion run(game.path, out.path, mode, 1);
    ASSERT_TRUE(run.Convert().written);
    const Bytes f = ReadAll(out.path / "ulvpdt.pdb");
    const auto db = ReadPdb(f);
    ASSERT_TRUE(db);
    for (size_t k = 0; k < files.size(); ++k) {
      const Bytes rec(db->records[k + 1].begin(), db->records[k + 1].end());
      EXPECT_EQ(rec, ExpectedRecord(files[k], mode)) << "row " << k + 1 << " mode " << mode;
    }
  }
}

}  // namespace
}  // namespace zodader
