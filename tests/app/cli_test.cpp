// The command line as a user runs it: exit codes, what goes to standard output
// and standard error, the files written and not written.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/png.h"
#include "image/preview.h"
#include "pdb/pdb.h"
#include "samples/pdt_encoder.h"
#include "samples/sample_scenarios.h"
#include "support/name_digest.h"
#include "support/posix_only.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteAll;
using Bytes = std::vector<uint8_t>;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using Result = testing::ShellResult;

// Runs the zodader binary with `args` (already quoted for the shell).
Result RunCli(const TempDir& scratch, const std::string& args) {
  return testing::RunCli(scratch.path, args);
}

std::string Q(const fs::path& p) {
  return testing::ShellQuoted(p);
}

Bytes Flat(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r, bool masked) {
  Bytes bgr;
  for (int32_t i = 0; i < w * h; ++i) bgr.insert(bgr.end(), {b, g, r});
  Bytes mask;
  if (masked) {
    // Opaque except a transparent left column band.
    mask.assign(static_cast<size_t>(w) * h, 255);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w / 4; ++x) mask[static_cast<size_t>(y) * w + x] = 0;
    }
  }
  return samples::EncodePdt(w, h, bgr, mask);
}

// A small game: white SIRO, black KURO, and a masked white FGKA11.
void WriteSmallGame(const fs::path& game) {
  std::ofstream(game / "gameexe.ini") << "#CAPTION=\"test\"\r\n";
  WriteAll(game / "pdt" / "SIRO.PDT", Flat(64, 48, 255, 255, 255, false));
  WriteAll(game / "pdt" / "kuro.pdt", Flat(64, 48, 0, 0, 0, false));
  WriteAll(game / "pdt" / "FGKA11.PDT", Flat(64, 48, 255, 255, 255, true));
}

Rgb PixelAt(const RgbImage& img, int x, int y) {
  const uint8_t* p = img.rgb.data() + (static_cast<size_t>(y) * img.width + x) * 3;
  return {p[0], p[1], p[2]};
}

TEST(Cli, NamesPrintsBothTablesInTheirOrder) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const Result images = RunCli(scratch, "names images");
  EXPECT_EQ(images.status, 0);
  testing::NameDigest d;
  d.AddJoined(images.out);
  EXPECT_EQ(d.value(), testing::kImageNamesDigest) << images.out.substr(0, 200);
  const Result scenarios = RunCli(scratch, "names scenarios");
  EXPECT_EQ(scenarios.status, 0);
  testing::NameDigest s;
  s.AddJoined(scenarios.out);
  EXPECT_EQ(s.value(), testing::kScenarioNamesDigest) << scenarios.out.substr(0, 200);
}

// The version comes from the project() line of the build; both spellings print it,
// and the usage line names the program whatever path started it.
TEST(Cli, VersionAndBareInvocation) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const std::string cmake = ReadText(fs::path(ZODADER_SOURCE_DIR) / "CMakeLists.txt");
  const size_t at = cmake.find("project(zodader VERSION ");
  ASSERT_NE(at, std::string::npos);
  const size_t from = at + std::string("project(zodader VERSION ").size();
  const std::string version = cmake.substr(from, cmake.find(' ', from) - from);  // "0.1.0.1216"
  const size_t last_dot = version.rfind('.');
  const std::string expected =
      "zodader " + version.substr(0, last_dot) + " (build " + version.substr(last_dot + 1) + ")\n";
  for (const char* args : {"--version", "version"}) {
    const Result r = RunCli(scratch, args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out, expected) << args;
  }

  const Result bare = RunCli(scratch, "");
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out.find("Usage: zodader [OPTIONS] SUBCOMMAND"), bare.out.find("Usage:"));
  EXPECT_NE(bare.out.find("convert"), std::string::npos) << bare.out;
  // Started through another path, the usage line still says zodader.
  const fs::path link = scratch.path / "other-name";
  fs::create_symlink(ZODADER_CLI, link);
  const std::string cmd = "'" + link.string() + "' --help >'" + (scratch.path / "h").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_NE(ReadText(scratch.path / "h").find("Usage: zodader "), std::string::npos);
}

// The usual slips of --game (a folder or file inside the game folder, or a
// folder that is no game's) are named as such, exit 2, before anything is
// read or written.
TEST(Cli, GameFolderSlipsAreNamed) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  TempDir game;
  WriteSmallGame(game.path);
  WriteAll(game.path / "DAT" / "Seen.Txt", {0});
  fs::create_directories(scratch.path / "empty" / "PDT.old");
  WriteAll(scratch.path / "empty" / "notes.txt", {'x'});
  const fs::path out = scratch.path / "out";
  const std::string give_above = "': this looks like the game's ";
  struct Case {
    fs::path game;
    std::string says;  // after "zodader: error: '<game>"
  };
  const Case cases[] = {
      {game.path / "pdt", give_above + "pdt folder; give the folder above it"},
      {game.path / "DAT", give_above + "dat folder; give the folder above it"},
      {game.path / "DAT" / "Seen.Txt",
       give_above + "scenario archive dat/seen.txt; give the game folder, two folders above it"},
      {game.path / "pdt" / "SIRO.PDT",
       "': this looks like a picture of the game's pdt folder; give the game folder, two folders "
       "above it"},
      {scratch.path / "empty",
       "': not a game folder: it holds no pdt folder, no dat folder and no gameexe.ini"},
      {scratch.path / "empty" / "notes.txt",
       "': not in a game folder: it holds no pdt folder, no dat folder and no gameexe.ini"},
  };
  for (const Case& c : cases) {
    const Result r = RunCli(scratch, "convert --game " + Q(c.game) + " --out " + Q(out));
    EXPECT_EQ(r.status, 2) << c.game;
    EXPECT_EQ(r.err, "zodader: error: '" + c.game.string() + c.says + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out)) << c.game;
  }
  // The folder above is a game: a gameexe.ini alone, or a pdt folder alone, in any case.
  TempDir only_pictures;
  WriteAll(only_pictures.path / "Pdt" / "SIRO.PDT", Flat(64, 48, 255, 255, 255, false));
  EXPECT_EQ(RunCli(scratch, "convert --game " + Q(only_pictures.path) + " --out " + Q(out) +
                                " --scope images")
                .status,
            0);
}

// Folders that differ only in letter case are named as files that do: the
// exact name wins, else the first in byte order, and the warning says which.
TEST(Cli, FolderClashesAreNamedWithTheOneUsed) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  TempDir game;
  WriteSmallGame(game.path);                           // pdt/: three pictures
  WriteAll(game.path / "PDT" / "SIRO.PDT", Bytes{0});  // PDT/: one file that is no picture
  ASSERT_TRUE(samples::WriteSampleScenarioArchive(game.path, 3));  // dat/seen.txt
  fs::rename(game.path / "dat", game.path / "Dat");
  fs::create_directories(game.path / "DAT");
  WriteAll(game.path / "DAT" / "SEEN.TXT", Bytes(32, 0));  // an empty archive
  const Result r =
      RunCli(scratch, "convert --game " + Q(game.path) + " --out " + Q(scratch.path / "out"));
  const std::string base = game.path.string();
  EXPECT_NE(r.err.find("zodader: warning: " + base +
                       " holds 2 folders named dat apart from letter case (DAT, Dat); DAT is "
                       "used\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zodader: warning: " + base +
                       " holds 2 folders named pdt apart from letter case (PDT, pdt); pdt is "
                       "used\n"),
            std::string::npos)
      << r.err;
  // DAT/SEEN.TXT was the one read: no file of the table; pdt/ gave the pictures.
  EXPECT_NE(
      r.err.find("no scenario file of the table in " + (game.path / "DAT" / "SEEN.TXT").string()),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("992 placeholders (992 missing"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1);
}

TEST(Cli, RefusedModeSaysSoAndConvertsNothing) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  TempDir game;
  WriteSmallGame(game.path);
  const fs::path out = scratch.path / "out";
  for (const char* mode : {"160x160-4bpp", "160x160-16bpp", "320x320-16bpp"}) {
    const Result r = RunCli(scratch, "convert --game " + Q(game.path) + " --out " + Q(out) +
                                         " --scope images --mode " + mode);
    EXPECT_EQ(r.status, 2) << mode;
    EXPECT_EQ(r.err, std::string("zodader: error: display mode ") + mode +
                         " is not supported; the modes that work: 160x160-8bpp, 320x320-8bpp "
                         "(まだ未対応です すまぬ)\n");
    EXPECT_EQ(r.out, "") << mode;
    EXPECT_FALSE(fs::exists(out)) << mode;
  }
  const Result no_game = RunCli(scratch, "convert --out " + Q(out));
  EXPECT_EQ(no_game.status, 2);
  EXPECT_EQ(no_game.err, "zodader: error: --game is required (see zodader convert --help)\n");
  // The help marks the refused modes.
  const Result help = RunCli(scratch, "convert --help");
  EXPECT_NE(help.out.find("160x160-8bpp, 320x320-8bpp (default 160x160-8bpp); 160x160-4bpp, "
                          "160x160-16bpp, 320x320-16bpp are listed but refused"),
            std::string::npos)
      << help.out;
  EXPECT_EQ(RunCli(scratch, "convert --game " + Q(game.path) + " --mode 640x480").status, 2);
  EXPECT_EQ(RunCli(scratch, "no-such-command").status, 2);
}

TEST(Cli, ConvertImagesThenRenderThem) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  TempDir game;
  WriteSmallGame(game.path);
  const fs::path out = scratch.path / "out";  // made by the command
  const Result r = RunCli(scratch, "convert --game " + Q(game.path / "gameexe.ini") + " --out " +
                                       Q(out) + " --scope images --mode 160x160-8bpp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "images: " + (out / "ulvpdt.pdb").string() +
                ": 995 records, 992 placeholders (992 missing, 0 unreadable, 0 not a picture "
                "file, 0 too large, 0 damaged), 0 records over 65505 bytes\n変換終了しました\n");
  std::ifstream db_file(out / "ulvpdt.pdb", std::ios::binary);
  const Bytes db_bytes((std::istreambuf_iterator<char>(db_file)), {});
  const auto db = ReadPdb(db_bytes);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->records[928][0], 0x12);  // kuro.pdt, found whatever its case

  // With the game folder: masks read from the picture files.
  const fs::path shots = scratch.path / "shots";
  const Result rendered = RunCli(
      scratch, "render " + Q(out / "ulvpdt.pdb") + " " + Q(shots) + " --game " + Q(game.path));
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_EQ(rendered.out, "rendered 3 of 995 record(s) into " + shots.string() +
                              ": 1 masked, 992 placeholder(s), 0 damaged, contact_sheet.png, "
                              "index.html\n");
  EXPECT_EQ(rendered.err, "");
  const auto siro = cli::ReadPng(shots / "982_SIRO.png");
  const auto kuro = cli::ReadPng(shots / "928_KURO.png");
  const auto fg = cli::ReadPng(shots / "773_FGKA11.png");
  ASSERT_TRUE(siro && kuro && fg);
  EXPECT_EQ(siro->width, 16);
  EXPECT_EQ(siro->height, 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(PixelAt(*siro, x, y), (Rgb{255, 255, 255}));
      ASSERT_EQ(PixelAt(*kuro, x, y), (Rgb{0x11, 0x11, 0x11}));  // the cube's black, 215
    }
  }
  EXPECT_EQ(PixelAt(*fg, 0, 0), CheckerColour(0, 0));  // transparent band
  EXPECT_EQ(PixelAt(*fg, 15, 11), (Rgb{255, 255, 255}));
  const auto sheet = cli::ReadPng(shots / "contact_sheet.png");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->width, 2 + 32 * 66);
  EXPECT_EQ(sheet->height, 2 + 32 * 74);  // 32 bands: a gap, a cell, three label lines
  EXPECT_FALSE(fs::exists(shots / "000_ULVLOGO.png"));  // a placeholder has no picture
  // Record 0's cell (a placeholder: its file is missing) shows the reason under it.
  EXPECT_EQ(PixelAt(*sheet, 2, 2 + 48 + 1 + 16), (Rgb{255, 120, 120}));  // "M" of "missing"
  const std::string index = ReadText(shots / "index.html");
  EXPECT_NE(index.find("<tr><td>982</td><td>SIRO</td><td>16 x 12</td><td>"), std::string::npos)
      << index.substr(0, 600);
  EXPECT_NE(index.find("<img src=\"982_SIRO.png\""), std::string::npos);
  EXPECT_NE(index.find("<tr><td>0</td><td>ULVLOGO</td><td>missing</td>"), std::string::npos);

  // A damaged record is told apart from the placeholders.
  Bytes damaged = db_bytes;
  damaged[db->records[928].data() - db_bytes.data() + 2] = 200;  // KURO: 200 rows, too few codes
  const fs::path damaged_db = scratch.path / "damaged.pdb";
  WriteAll(damaged_db, damaged);
  const Result d = RunCli(scratch, "render " + Q(damaged_db) + " " + Q(scratch.path / "d"));
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_NE(d.out.find("992 placeholder(s), 1 damaged"), std::string::npos) << d.out;
  EXPECT_NE(d.err.find("1 damaged record(s) (neither a picture nor the placeholder): 928"),
            std::string::npos)
      << d.err;

  // Side by side: the 64 x 48 source, 4 pixels, the 16 x 12 record enlarged by 4.
  const fs::path beside = scratch.path / "beside";
  const Result b = RunCli(scratch, "render " + Q(out / "ulvpdt.pdb") + " " + Q(beside) +
                                       " --record 928 --side-by-side --game " + Q(game.path));
  ASSERT_EQ(b.status, 0) << b.err;
  const auto pair = cli::ReadPng(beside / "928_KURO.png");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->width, 64 + 4 + 64);
  EXPECT_EQ(pair->height, 48);
  EXPECT_EQ(PixelAt(*pair, 10, 10), (Rgb{0, 0, 0}));                    // the source's black
  EXPECT_EQ(PixelAt(*pair, 64 + 4 + 10, 10), (Rgb{0x11, 0x11, 0x11}));  // as the Palm shows it
  EXPECT_EQ(RunCli(scratch, "render " + Q(out / "ulvpdt.pdb") + " " + Q(beside) + " --side-by-side")
                .status,
            2);

  // Without it the masks are guessed, and the command says so.
  const fs::path guessed = scratch.path / "guessed";
  const Result g =
      RunCli(scratch, "render " + Q(out / "ulvpdt.pdb") + " " + Q(guessed) + " --record 773");
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_NE(g.err.find("guessed from the byte values"), std::string::npos) << g.err;
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(guessed), {}),
            std::vector<fs::path>{guessed / "773_FGKA11.png"});
  EXPECT_EQ(cli::ReadPng(guessed / "773_FGKA11.png")->rgb, fg->rgb);

  EXPECT_EQ(RunCli(scratch, "render " + Q(out / "ulvpdt.pdb") + " " + Q(guessed) + " --record 995")
                .status,
            2);
  EXPECT_EQ(RunCli(scratch, "render " + Q(game.path / "gameexe.ini") + " " + Q(guessed)).status, 2);
}

// One cause, one line: an output folder that cannot be made stops the command
// before anything is read; a database that cannot be written is named with the
// system's reason and the dialog's Japanese text.
TEST(Cli, FailuresAreOneLineEach) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  TempDir game;
  WriteSmallGame(game.path);
  const fs::path not_a_folder = scratch.path / "file";
  std::ofstream(not_a_folder) << "x";
  for (const fs::path& out : {not_a_folder, not_a_folder / "below"}) {
    const Result r = RunCli(
        scratch, "convert --game " + Q(game.path) + " --out " + Q(out) + " --mode 320x320-8bpp");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zodader: error: " + out.string() +
                         ": cannot create the output folder: Not a directory\n");
    EXPECT_EQ(r.out,
              "scenario: " + (out / "ulvseen.pdb").string() +
                  " not written\nimages: " + (out / "ulvpdt.pdb").string() +
                  " not written\nulvseen.pdb and ulvpdt.pdb were not written: " + out.string() +
                  ": cannot create the output folder: Not a directory "
                  "(ulvseen.pdbとulvpdt.pdbは書き込まれていません)\n");
  }

  const fs::path out = scratch.path / "out";
  fs::create_directories(out / "ulvpdt.pdb");  // a folder where the database goes
  const Result r =
      RunCli(scratch, "convert --game " + Q(game.path) + " --out " + Q(out) + " --scope images");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zodader: error: " + (out / "ulvpdt.pdb").string() +
                ": cannot write ulvpdt.pdb: Is a directory (ulvpdt.pdbの作成に失敗しました)\n");
  EXPECT_EQ(r.out,
            "images: " + (out / "ulvpdt.pdb").string() +
                " not written\nulvpdt.pdb was not written: " + (out / "ulvpdt.pdb").string() +
                ": cannot write ulvpdt.pdb: Is a directory "
                "(ulvpdt.pdbは書き込まれていません。ulvpdt.pdbの作成に失敗しました)\n");
  EXPECT_TRUE(fs::is_directory(out / "ulvpdt.pdb"));
}

// A picture of random pixels: its record is far over what a Palm device installs
// in the 320 x 320 mode.
Bytes Noise(int32_t w, int32_t h) {
  std::mt19937 rng(7);
  Bytes bgr(static_cast<size_t>(w) * h * 3);
  for (auto& v : bgr) v = static_cast<uint8_t>(rng());
  return samples::EncodePdt(w, h, bgr, {});
}

// Runs python3 on `script` with the file as its argument; its standard output.
std::string Python(const TempDir& scratch, const std::string& script, const fs::path& file) {
  const fs::path code = scratch.path / "check.py";
  std::ofstream(code) << script;
  const fs::path out = scratch.path / "python.txt";
  const std::string cmd =
      "python3 '" + code.string() + "' '" + file.string() + "' >'" + out.string() + "' 2>&1";
  std::system(cmd.c_str());
  return ReadText(out);
}

// On a terminal (script(1) gives the command one) standard error carries the
// progress line: the phase, done/total and the file, cleared before the summary.
TEST(Cli, ProgressLineOnATerminal) {
  ZODADER_SKIP_ON_WINDOWS("script(1) and a POSIX shell");
  if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  TempDir scratch;
  TempDir game;
  WriteSmallGame(game.path);
  const fs::path typescript = scratch.path / "typescript";
  const std::string inner = std::string("'") + ZODADER_CLI + "' convert --game " + Q(game.path) +
                            " --out " + Q(scratch.path / "out") + " --scope images";
  std::string quoted;
  for (char c : inner) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string cmd =
      "script -qec '" + quoted + "' " + Q(typescript) + " >/dev/null 2>&1 </dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string seen = ReadText(typescript);
  EXPECT_NE(seen.find("\r\033[K  0.0%  pictures 0/995  ULVLOGO"), std::string::npos) << seen;
  // Cleared before the summary; the result is the last line.
  EXPECT_NE(seen.find("\r\033[Kimages: "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" bytes\r\n変換終了しました\r\n"), std::string::npos) << seen;
}

TEST(Cli, QuietVerboseAndJson) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  TempDir game;
  WriteSmallGame(game.path);
  WriteAll(game.path / "pdt" / "BG002.PDT", Noise(640, 480));
  const fs::path out = scratch.path / "out";
  const std::string convert =
      "convert --game " + Q(game.path) + " --out " + Q(out) + " --scope images --mode 320x320-8bpp";

  // Standard error is no terminal here: no progress line, only the warning.
  const Result plain = RunCli(scratch, convert);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err.find('\r'), std::string::npos);
  const std::string warning_start = "zodader: warning: record 4 (BG002) is ";
  EXPECT_EQ(plain.err.rfind(warning_start, 0), 0u) << plain.err;
  EXPECT_NE(plain.err.find(" bytes, more than a Palm device installs (65505)\n"), std::string::npos)
      << plain.err;
  EXPECT_EQ(std::count(plain.err.begin(), plain.err.end(), '\n'), 1) << plain.err;
  EXPECT_NE(plain.out.find("), 1 records over 65505 bytes\n"), std::string::npos) << plain.out;

  const Result quiet = RunCli(scratch, convert + " -q");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, "");

  const Result verbose = RunCli(scratch, convert + " -v");
  EXPECT_EQ(verbose.status, 0);
  EXPECT_NE(verbose.err.find("zodader: note: record 0 (ULVLOGO) is a placeholder: no such "
                             "picture file\n"),
            std::string::npos)
      << verbose.err;
  EXPECT_EQ(verbose.err.find("(SIRO) is a placeholder"), std::string::npos);
  EXPECT_EQ(RunCli(scratch, convert + " -q -v").status, 2);

  // One JSON object on standard output, read back by Python's decoder.
  const Result json = RunCli(scratch, convert + " --json");
  EXPECT_EQ(json.status, 0);
  const fs::path json_file = scratch.path / "result.json";
  std::ofstream(json_file) << json.out;
  const std::string fields = Python(scratch, R"(import json, sys
j = json.load(open(sys.argv[1], encoding="utf-8"))
i = j["images"]
print(j["result"], j["exit_status"], j["written"] == [i["path"]], "scenario" in j)
print(i["records"], i["placeholders"], i["oversize_records"])
print(len(j["warnings"]), j["warnings"][0].startswith("record 4 (BG002) is "), j["errors"])
)",
                                    json_file);
  EXPECT_EQ(
      fields,
      "done 0 True False\n"
      "995 {'total': 991, 'missing': 991, 'unreadable': 0, 'not_a_picture': 0, 'too_large': 0, "
      "'damaged': 0} "
      "1\n"
      "1 True []\n");
  EXPECT_EQ(json.err, plain.err);  // the warnings still go to standard error

  // A failure is in the object too, with its exit status.
  std::ofstream(scratch.path / "blocker") << "x";
  const Result failed = RunCli(scratch, "convert --game " + Q(game.path) + " --out " +
                                            Q(scratch.path / "blocker") + " --json");
  EXPECT_EQ(failed.status, 1);
  std::ofstream(json_file) << failed.out;
  EXPECT_EQ(Python(scratch, R"(import json, sys
j = json.load(open(sys.argv[1], encoding="utf-8"))
print(j["result"], j["exit_status"], j["written"], len(j["errors"]))
)",
                   json_file),
            "failed 1 [] 1\n");
}

TEST(Cli, SampleGameConvertsWithItsPlaceholders) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  const Result s = RunCli(scratch, "sample-game " + Q(game) + " --seed 2");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out.rfind("sample game in " + game.string() + ": 990 pictures", 0), 0u) << s.out;
  EXPECT_TRUE(fs::is_regular_file(game / "gameexe.ini"));
  uintmax_t bytes = 0;
  int files = 0;
  for (const auto& e : fs::directory_iterator(game / "pdt")) {
    bytes += e.file_size();
    ++files;
  }
  EXPECT_EQ(files, 991);  // four names left out
  EXPECT_LT(bytes, 100u * 1000 * 1000);

  const Result r = RunCli(scratch, "convert --game " + Q(game) + " --out " + Q(scratch.path) +
                                       " --scope images --mode 320x320-8bpp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(": 995 records, 6 placeholders (4 missing, 0 unreadable, 1 not a picture "
                       "file, 1 too large, 0 damaged)"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace zodader
