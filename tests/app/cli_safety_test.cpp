// The command line around the converters, used as a careless user or a hostile
// folder would: what it refuses, what it never overwrites, what two runs into
// one folder do, what signals and special files do, and the order of the
// durable write.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/files.h"
#include "samples/archive_packer.h"
#include "samples/pdt_encoder.h"
#include "samples/sample_game.h"
#include "samples/sample_scenarios.h"
#include "support/posix_only.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using testing::FolderContents;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;
using Bytes = std::vector<uint8_t>;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Q(const fs::path& p) {
  return testing::ShellQuoted(p);
}

std::string Cli() {
  return Q(ZODADER_CLI);
}

using Result = testing::ShellResult;

Result RunShell(const TempDir& scratch, const std::string& script) {
  return testing::RunShell(scratch.path, script);
}

Result RunCli(const TempDir& scratch, const std::string& args) {
  return testing::RunCli(scratch.path, args);
}

// A game of the sample scenarios (seed `seed`) and one white picture.
void WriteGame(const fs::path& game, uint64_t seed) {
  fs::create_directories(game);
  std::ofstream(game / "gameexe.ini") << "#CAPTION=\"t\"\r\n";
  ASSERT_TRUE(samples::WriteSampleScenarioArchive(game, seed));
  Bytes white;
  for (int i = 0; i < 32 * 16; ++i) white.insert(white.end(), {255, 255, 255});
  WriteAll(game / "pdt" / "SIRO.PDT", samples::EncodePdt(32, 16, white, {}));
}

bool HasTemporaries(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".zodader-") != std::string::npos || name.rfind("tmp", 0) == 0 ||
        name == kFolderLockName) {
      return true;
    }
  }
  return false;
}

TEST(CliSafety, GameThatIsNotThereIsRefusedAndNothingIsTouched) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const fs::path out = scratch.path / "out";
  WriteAll(out / "ulvseen.pdb", {'o', 'l', 'd'});
  for (const std::string& game : {(scratch.path / "no-such-folder").string(), std::string(),
                                  (scratch.path / "gameexe.ini").string()}) {
    SCOPED_TRACE(game);
    const Result r = RunCli(scratch, "convert --game " + Q(game) + " --out " + Q(out));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(Q(game)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(FolderContents(out), std::vector<std::string>{"ulvseen.pdb"});
    EXPECT_EQ(ReadAll(out / "ulvseen.pdb"), (Bytes{'o', 'l', 'd'}));
  }
}

TEST(CliSafety, GameexeIniIsFoundInAnyLetterCase) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  WriteGame(game, 1);
  const Result r = RunCli(scratch, "convert --game " + Q(game / "GAMEEXE.INI") + " --out " +
                                       Q(scratch.path / "out") + " --scope images");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(scratch.path / "out" / "ulvpdt.pdb"));
}

// A folder that is not a game, or a game that lacks its archive or its pictures:
// the database that could not be made is not written, the old one stays, the
// summary says which was written, and the exit status is 1.
TEST(CliSafety, MissingPartsWriteNothingAndExitOne) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  struct Case {
    const char* what;
    bool archive;
    bool pictures;
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {"not a game", false, false, {}},
      {"no archive", false, true, {"images"}},
      {"no pictures", true, false, {"scenario"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir scratch;
    const fs::path game = scratch.path / "game";
    WriteGame(game, 1);
    if (!c.archive) fs::remove_all(game / "dat");
    if (!c.pictures) fs::remove_all(game / "pdt");
    const fs::path out = scratch.path / "out";
    WriteAll(out / "ulvseen.pdb", {'s'});
    WriteAll(out / "ulvpdt.pdb", {'p'});
    const Result r = RunCli(scratch, "convert --game " + Q(game) + " --out " + Q(out));
    EXPECT_EQ(r.status, 1);
    const std::set<std::string> written(c.written.begin(), c.written.end());
    for (const std::string db : {"scenario", "images"}) {
      const fs::path file = out / (db == "scenario" ? "ulvseen.pdb" : "ulvpdt.pdb");
      if (written.count(db) != 0) {
        EXPECT_NE(r.out.find(db + ": " + file.string() + ": "), std::string::npos) << r.out;
        EXPECT_GT(fs::file_size(file), 1u);
      } else {
        EXPECT_NE(r.out.find(db + ": " + file.string() + " not written"), std::string::npos)
            << r.out;
        EXPECT_EQ(fs::file_size(file), 1u);
      }
    }
    if (!c.archive) {
      EXPECT_NE(r.err.find("アーカイブファイルが読み込めませんでした"), std::string::npos);
    }
    if (!c.pictures) {
      EXPECT_NE(r.err.find("画像フォルダ" + (game / "pdt").string() + "から"), std::string::npos)
          << r.err;
    }
    EXPECT_FALSE(HasTemporaries(out));
  }
}

// Two different games converted into one folder at the same moment, many times:
// every run that succeeds leaves its own game's database, the other one refuses
// at once naming the folder, and nothing of either is left behind.
TEST(CliSafety, TwoRunsIntoOneFolderNeverMix) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const fs::path a = scratch.path / "a";
  const fs::path b = scratch.path / "b";
  WriteGame(a, 1);
  WriteGame(b, 2);
  std::vector<Bytes> alone;
  for (const fs::path& game : {a, b}) {
    const fs::path out = scratch.path / ("alone-" + game.filename().string());
    ASSERT_EQ(
        RunCli(scratch, "convert --scope scenario --game " + Q(game) + " --out " + Q(out)).status,
        0);
    alone.push_back(ReadAll(out / "ulvseen.pdb"));
  }
  ASSERT_NE(alone[0], alone[1]);

  int refusals = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const fs::path out = scratch.path / ("shared" + std::to_string(round));
    fs::create_directories(out);
    auto run = [&](const fs::path& game, const char* tag) {
      return Cli() + " convert --scope scenario --game " + Q(game) + " --out " + Q(out) + " >" +
             Q(scratch.path / (std::string(tag) + ".out")) + " 2>" +
             Q(scratch.path / (std::string(tag) + ".err")) + " & p" + tag + "=$!; ";
    };
    const Result r =
        RunShell(scratch, run(a, "a") + run(b, "b") + "wait $pa; echo $?; wait $pb; echo $?");
    int status_a = -1, status_b = -1;
    std::istringstream(r.out) >> status_a >> status_b;
    ASSERT_TRUE(status_a == 0 || status_b == 0) << r.out;
    const Bytes final_db = ReadAll(out / "ulvseen.pdb");
    for (const auto& [status, tag, own] :
         {std::tuple{status_a, "a", &alone[0]}, std::tuple{status_b, "b", &alone[1]}}) {
      if (status == 0) {
        if (status_a != status_b) {
          EXPECT_EQ(final_db, *own) << tag;
        }
        continue;
      }
      ++refusals;
      EXPECT_EQ(status, 1) << tag;
      const std::string err = ReadText(scratch.path / (std::string(tag) + ".err"));
      EXPECT_NE(err.find("出力フォルダ" + out.string() + "は別の変換が使用中です"),
                std::string::npos)
          << err;
    }
    EXPECT_TRUE(final_db == alone[0] || final_db == alone[1]);
    EXPECT_EQ(FolderContents(out), std::vector<std::string>{"ulvseen.pdb"});
  }
  std::printf("%d of 24 runs were refused\n", refusals);
}

// A zodader.lock that is no plain file would turn the lock off: the folder is
// refused instead, naming it, and what was there stays.
TEST(CliSafety, OutputFolderThatCannotBeLockedIsRefused) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  WriteGame(game, 1);
  WriteAll(scratch.path / "elsewhere", {'e'});
  const struct {
    const char* kind;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  } cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); },
       fs::file_type::directory},
      {"link", [&](const fs::path& p) { fs::create_symlink(scratch.path / "elsewhere", p); },
       fs::file_type::symlink},
#ifndef _WIN32  // no FIFOs on Windows
      {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       fs::file_type::fifo},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path out = scratch.path / (std::string("out-") + c.kind);
    fs::create_directories(out);
    const fs::path lock = out / std::string(kFolderLockName);
    c.make(lock);
    const Result r = RunCli(scratch, "convert --game " + Q(game) + " --out " + Q(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(out.string() + ": cannot lock the output folder"), std::string::npos)
        << r.err;
    EXPECT_EQ(FolderContents(out), std::vector<std::string>{std::string(kFolderLockName)});
    EXPECT_EQ(fs::symlink_status(lock).type(), c.type);
  }
  EXPECT_EQ(ReadAll(scratch.path / "elsewhere"), Bytes{'e'});
}

// A FIFO in place of a picture or of the archive is not waited on: the run ends
// (under a timeout) and treats it as missing.
TEST(CliSafety, FifosAreNotWaitedOn) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
#ifndef _WIN32
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  WriteGame(game, 1);
  ASSERT_EQ(mkfifo((game / "pdt" / "KURO.PDT").c_str(), 0600), 0);
  fs::remove(game / "dat" / "seen.txt");
  ASSERT_EQ(mkfifo((game / "dat" / "seen.txt").c_str(), 0600), 0);
  const fs::path out = scratch.path / "out";
  const Result r =
      RunShell(scratch, "timeout 60 " + Cli() + " convert --game " + Q(game) + " --out " + Q(out));
  EXPECT_EQ(r.status, 1) << r.err;  // the archive is unreadable; the pictures are written
  EXPECT_NE(r.err.find("アーカイブファイルが読み込めませんでした"), std::string::npos);
  EXPECT_NE(r.out.find("(994 missing"), std::string::npos) << r.out;  // all but SIRO
  EXPECT_EQ(FolderContents(out), std::vector<std::string>{"ulvpdt.pdb"});
#endif
}

// SIGHUP cancels like Ctrl-C: in scope all the scenario database, finished
// before the cancel, is written, the picture database is not. Two SIGTERMs end
// the process at once with 130 and leave no temporary file or folder.
TEST(CliSafety, SignalsCancelAndASecondOneEndsAtOnce) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  // The sample game: its pictures keep one worker thread busy for seconds.
  ASSERT_TRUE(samples::WriteSampleGame(game, 1).ok);

  const fs::path out = scratch.path / "out";
  WriteAll(out / "ulvpdt.pdb", {'p'});
  const std::string start =
      Cli() + " convert --threads 1 --game " + Q(game) + " --out " + Q(out) + " & p=$!; ";
  // Once the scenario database is there, one SIGHUP. Every wait below also ends
  // when the process has, so that a run that went wrong fails instead of hanging.
  const std::string gone = " || ! kill -0 $p 2>/dev/null";
  const Result once =
      RunShell(scratch, start + "until [ -s " + Q(out / "ulvseen.pdb") + " ]" + gone +
                            "; do sleep 0.01; done; kill -HUP $p; wait $p; echo status $?");
  EXPECT_NE(once.out.find("status 130"), std::string::npos) << once.out << once.err;
  EXPECT_NE(once.out.find("変換中止しました"), std::string::npos) << once.out;
  EXPECT_GT(fs::file_size(out / "ulvseen.pdb"), 1000u);
  EXPECT_EQ(ReadAll(out / "ulvpdt.pdb"), Bytes{'p'});
  EXPECT_FALSE(HasTemporaries(out));

  // SIGTERM and SIGHUP at once (sent while the process is stopped, so both are
  // pending when it goes on; two different signals are never merged into one)
  // while the unpacked scenario files exist, and again in the
  // picture part (the lock file exists). The scenario part is short: on a
  // loaded machine the first wait may miss it and stop in the picture part.
  for (const fs::path& wait_for : {out / "tmp" / "SEEN163.TXT", out / "ulvseen.pdb"}) {
    SCOPED_TRACE(wait_for);
    fs::remove(out / "ulvseen.pdb");
    const Result twice = RunShell(
        scratch, start + "until [ -e " + Q(wait_for) + " ] || [ -e " + Q(out / "ulvseen.pdb") +
                     " ]" + gone +
                     "; do :; done; kill -STOP $p; kill -TERM $p; kill -HUP $p; kill -CONT $p; "
                     "wait $p; echo status $?");
    EXPECT_NE(twice.out.find("status 130"), std::string::npos) << twice.out << twice.err;
    EXPECT_EQ(ReadAll(out / "ulvpdt.pdb"), Bytes{'p'});
    EXPECT_FALSE(HasTemporaries(out)) << testing::RunCommand("ls -la " + Q(out));
  }
}

// Every database write is flushed to disk before it is renamed into place, and
// the folder after.
TEST(CliSafety, DatabaseIsSyncedBeforeItIsRenamed) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  WriteGame(game, 1);
  const fs::path traces = scratch.path / "traces";
  fs::create_directories(traces);
  // LeakSanitizer (debug builds) cannot run under ptrace. -ff writes one file
  // per thread (so no call is split between lines), -y names each descriptor's file.
  const Result r =
      RunShell(scratch, "ASAN_OPTIONS=detect_leaks=0 strace -ff -qq -y -o " + Q(traces / "t") +
                            " -e trace=fsync,fdatasync,rename,renameat,renameat2 " + Cli() +
                            " convert --game " + Q(game) + " --out " + Q(scratch.path / "out"));
  ASSERT_EQ(r.status, 0) << r.err;
  // Per thread (the picture database may be written and flushed by a thread of
  // its own, ahead of its rename): each rename of a temporary onto a database
  // comes right after the flush of that temporary, and is followed by the
  // flush of the folder.
  std::map<std::string, std::vector<std::string>> calls;   // by thread id
  std::vector<std::pair<std::string, std::string>> lines;  // thread, line
  for (const auto& entry : fs::directory_iterator(traces)) {
    std::istringstream in(ReadText(entry.path()));
    for (std::string line; std::getline(in, line);) {
      lines.emplace_back(entry.path().filename().string(), line);
    }
  }
  for (const auto& [thread, line] : lines) {
    const size_t fsync = line.find("fsync(");
    if (fsync != std::string::npos) {
      const size_t open = line.find('<', fsync);
      const size_t close = line.find('>', open);
      ASSERT_NE(close, std::string::npos) << line;
      EXPECT_NE(line.find("= 0"), std::string::npos) << line;
      const std::string file = line.substr(open + 1, close - open - 1);
      calls[thread].push_back("fsync " + fs::path(file).filename().string());
    } else if (line.find("rename") != std::string::npos) {
      EXPECT_NE(line.find(".zodader-"), std::string::npos) << line;
      EXPECT_NE(line.find("= 0"), std::string::npos) << line;
      const size_t from = line.find('"');
      const size_t from_end = line.find('"', from + 1);
      const size_t to = line.find('"', from_end + 1);
      const size_t to_end = line.find('"', to + 1);
      ASSERT_NE(to_end, std::string::npos) << line;
      calls[thread].push_back(
          "rename " + fs::path(line.substr(from + 1, from_end - from - 1)).filename().string() +
          " " + fs::path(line.substr(to + 1, to_end - to - 1)).filename().string());
    }
  }
  std::set<std::string> renamed;
  for (const auto& [thread, list] : calls) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].rfind("rename ", 0) != 0) continue;
      const std::string from = list[i].substr(7, list[i].find(' ', 7) - 7);
      const std::string to = list[i].substr(list[i].find(' ', 7) + 1);
      renamed.insert(to);
      EXPECT_EQ(from.rfind(to + ".zodader-", 0), 0u) << list[i];
      ASSERT_GT(i, 0u) << list[i];
      EXPECT_EQ(list[i - 1], "fsync " + from) << list[i];
      ASSERT_LT(i + 1, list.size()) << list[i];
      EXPECT_EQ(list[i + 1], "fsync out") << list[i];
    }
  }
  EXPECT_EQ(renamed, (std::set<std::string>{"ulvpdt.pdb", "ulvseen.pdb"}));
}

// The temporary files that a killed run left beside the databases (and beside
// seen.dmp) are removed by the next run; nothing else of a similar name is. The
// process id in a name decides nothing (ids come round again): a temporary is
// removed when it holds bytes and nobody holds its lock, so one that a live
// writer holds stays, whatever its name, and so does an empty one.
TEST(CliSafety, TemporariesOfAnInterruptedRunAreRemoved) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
#ifndef _WIN32
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  WriteGame(game, 1);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  const std::string alive = std::to_string(getpid());

  const fs::path out = scratch.path / "work" / "out";
  const std::vector<fs::path> removed = {
      out / ("ulvseen.pdb.zodader-" + dead + "-7.tmp"),
      out / ("ulvpdt.pdb.zodader-" + alive + "-7.tmp"),
      out / ("ulvpdt.pdb.zodader-" + dead + "-8.tmp"),
      out.parent_path() / ("seen.dmp.zodader-" + dead + "-9.tmp")};
  const std::vector<fs::path> kept = {out / ("notes.zodader-" + dead + "-1.tmp"),
                                      out / "ulvseen.pdb.tmp1234",
                                      out / ("ulvpdt.pdb.zodader-" + dead + "-x.tmp"),
                                      out / ("seen.dmp.zodader-" + dead + "-9.tmp")};
  for (const auto& p : removed) WriteAll(p, {'t'});
  for (const auto& p : kept) WriteAll(p, {'k'});
  const fs::path link = out / ("ulvpdt.pdb.zodader-" + dead + "-5.tmp");
  fs::create_symlink(scratch.path / "victim", link);
  WriteAll(scratch.path / "victim", {'v'});
  const fs::path empty = out / ("ulvseen.pdb.zodader-" + dead + "-6.tmp");
  WriteAll(empty, {});
  std::set<std::string> before;
  for (const std::string& name : FolderContents(out)) before.insert(name);
  AtomicFileWriter live(out / "ulvseen.pdb");
  ASSERT_TRUE(live.Write(Bytes{'l'}));
  fs::path live_temp;
  for (const std::string& name : FolderContents(out)) {
    if (before.count(name) == 0) live_temp = out / name;
  }
  ASSERT_FALSE(live_temp.empty());

  ASSERT_EQ(RunCli(scratch, "convert --game " + Q(game) + " --out " + Q(out)).status, 0);
  ASSERT_EQ(
      RunCli(scratch, "convert --listing --scope scenario --game " + Q(game) + " --out " + Q(out))
          .status,
      0);
  for (const auto& p : removed) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_EQ(ReadAll(p), Bytes{'k'}) << p;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(scratch.path / "victim"), Bytes{'v'});
  EXPECT_TRUE(fs::exists(empty));
  EXPECT_EQ(ReadAll(live_temp), Bytes{'l'});
  live.Abandon();
  EXPECT_FALSE(fs::exists(live_temp));
#endif
}

// A run killed while its working folder exists (here at its first flush) leaves
// the folder, a temporary and the lock file; the next run removes all three,
// as the lock proves their run gone. A folder of that name with anything else in
// it stays and is named once.
TEST(CliSafety, WorkingFolderOfAKilledRunIsRemoved) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  WriteGame(game, 1);
  const fs::path out = scratch.path / "out";
  const std::string convert = " convert --scope scenario --game " + Q(game) + " --out " + Q(out);
  const Result killed = RunShell(
      scratch, "strace -f -o /dev/null -e trace=fsync -e inject=fsync:signal=KILL:when=1 " + Cli() +
                   convert + "; echo status $?");
  ASSERT_NE(killed.out.find("status 137"), std::string::npos) << killed.out << killed.err;
  ASSERT_TRUE(fs::is_directory(out / "tmp"));
  ASSERT_TRUE(HasTemporaries(out));
  const Result next = RunShell(scratch, Cli() + convert);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(FolderContents(out), std::vector<std::string>{"ulvseen.pdb"});

  // The user's "tmp" (or a listing's): left, and said once.
  WriteAll(out / "tmp" / "SEEN163.TXT", {'u'});
  WriteAll(out / "tmp" / "notes.txt", {'n'});
  const Result user = RunShell(scratch, Cli() + convert);
  EXPECT_EQ(user.status, 0) << user.err;
  EXPECT_EQ(user.err, "zodader: warning: left in " + out.string() +
                          " by earlier runs or others: tmp (not zodader's to remove)\n");
  EXPECT_EQ(ReadAll(out / "tmp" / "SEEN163.TXT"), Bytes{'u'});
  EXPECT_EQ(ReadAll(out / "tmp" / "notes.txt"), Bytes{'n'});
  std::vector<std::string> names = FolderContents(out);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"tmp", "ulvseen.pdb"}));
}

TEST(CliSafety, SampleGameRefusesAFolderThatIsNotEmpty) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const fs::path dir = scratch.path / "game";
  WriteAll(dir / "gameexe.ini", {'m', 'i', 'n', 'e'});
  const Result refused = RunCli(scratch, "sample-game " + Q(dir));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find(dir.string()), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(FolderContents(dir), std::vector<std::string>{"gameexe.ini"});
  EXPECT_EQ(ReadAll(dir / "gameexe.ini"), (Bytes{'m', 'i', 'n', 'e'}));

  EXPECT_EQ(RunCli(scratch, "sample-game " + Q(dir) + " --force").status, 0);
  EXPECT_NE(ReadAll(dir / "gameexe.ini"), (Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(RunCli(scratch, "sample-game " + Q(scratch.path / "new")).status, 0);

  // Not even --force writes through a link that points out of the folder.
  const fs::path outside = scratch.path / "outside";
  WriteAll(outside, {'o'});
  for (const char* part : {"dat/seen.txt", "gameexe.ini", "pdt"}) {
    SCOPED_TRACE(part);
    const fs::path linked = scratch.path / ("linked-" + std::string(part).substr(0, 3));
    fs::create_directories((linked / part).parent_path());
    fs::create_symlink(outside, linked / part);
    const Result r = RunCli(scratch, "sample-game " + Q(linked) + " --force");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is a symbolic link"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(outside), (Bytes{'o'}));
  }
}

// extract reads a hostile archive: names with control characters are refused
// (escaped in the warning), an entry repeated by name unpacks once (the last,
// as the conversion takes it, with one line for all the repeats), and the
// archive being read is never replaced, not even with --force.
TEST(CliSafety, ExtractRefusesNamesAndNeverReplacesItsArchive) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  std::vector<samples::ArchiveFile> files = {{"seen.txt", {'P', 'W', 'N'}},
                                             {"\x1b]0;t\x07.TXT", {'e'}}};
  for (int i = 0; i < 300; ++i) files.push_back({"SEEN163.TXT", {static_cast<uint8_t>(i)}});
  const Bytes archive = samples::PackArchive(files);
  WriteAll(game / "dat" / "seen.txt", archive);
  std::ofstream(game / "gameexe.ini") << "#CAPTION=\"t\"\r\n";

  const Result r = RunCli(scratch, "extract " + Q(game) + " " + Q(game / "dat") + " --all --force");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadAll(game / "dat" / "seen.txt"), archive);
  EXPECT_NE(r.err.find("seen.txt: left out, it is the archive being read"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("entry 1 (\\x1b]0;t\\x07.TXT) left out: the name holds control characters"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("299 entries left out: a later entry has the same name"), std::string::npos)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  EXPECT_EQ(ReadAll(game / "dat" / "SEEN163.TXT"), (Bytes{43}));  // the last entry: 299 % 256
  std::vector<std::string> names = FolderContents(game / "dat");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SEEN163.TXT", "seen.txt"}));
}

// extract writes every file whole: killed between two files (at the flush of
// the third file) it leaves the finished files and the third one's temporary,
// never a short file under an entry's name; the rerun removes the temporary,
// writes the rest, and says in one line that the finished files exist already.
TEST(CliSafety, ExtractKilledMidwayLeavesNoShortFile) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  WriteGame(game, 1);
  const fs::path whole = scratch.path / "whole";
  ASSERT_EQ(RunCli(scratch, "extract " + Q(game) + " " + Q(whole)).status, 0);
  ASSERT_EQ(FolderContents(whole).size(), 77u);

  // Each file is one flush of the file and one of the folder: the fifth is the
  // third file's own.
  const fs::path out = scratch.path / "out";
  const Result killed = RunShell(
      scratch, "strace -f -o /dev/null -e trace=fsync -e inject=fsync:signal=KILL:when=5 " + Cli() +
                   " extract " + Q(game) + " " + Q(out) + "; echo status $?");
  EXPECT_NE(killed.out.find("status 137"), std::string::npos) << killed.out << killed.err;
  int files = 0, temporaries = 0;
  for (const std::string& name : FolderContents(out)) {
    if (name.find(".zodader-") != std::string::npos) {
      ++temporaries;
    } else {
      ++files;
      EXPECT_EQ(ReadAll(out / name), ReadAll(whole / name)) << name;
    }
  }
  EXPECT_EQ(files, 2);
  EXPECT_EQ(temporaries, 1);

  const Result rerun = RunCli(scratch, "extract " + Q(game) + " " + Q(out));
  EXPECT_EQ(rerun.status, 1);
  EXPECT_EQ(rerun.err,
            "zodader: error: 2 files already exist in " + out.string() +
                " (SEEN163.TXT, ...), not replaced (use --force to replace existing files)\n");
  std::vector<std::string> names = FolderContents(out);
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = FolderContents(whole);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const std::string& name : names) EXPECT_EQ(ReadAll(out / name), ReadAll(whole / name));
}

// A signal stops extract before its next file: the files written are whole and
// no temporary is left (strace sends SIGTERM at the flush of the second file).
TEST(CliSafety, ExtractStopsAtASignalBetweenFiles) {
  ZODADER_SKIP_ON_WINDOWS("strace and POSIX signals");
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  WriteGame(game, 1);
  const fs::path whole = scratch.path / "whole";
  ASSERT_EQ(RunCli(scratch, "extract " + Q(game) + " " + Q(whole)).status, 0);
  const fs::path out = scratch.path / "out";
  const Result r = RunShell(scratch,
                            "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=fsync "
                            "-e inject=fsync:signal=TERM:when=3 " +
                                Cli() + " extract " + Q(game) + " " + Q(out) + "; echo status $?");
  EXPECT_NE(r.out.find("status 130"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.err.find("zodader: extract cancelled: 2 file(s) written into " + out.string()),
            std::string::npos)
      << r.err;
  const std::vector<std::string> names = FolderContents(out);
  EXPECT_EQ(names.size(), 2u);
  for (const std::string& name : names) EXPECT_EQ(ReadAll(out / name), ReadAll(whole / name));
}

// Paths reach the terminal escaped: a folder named with an escape sequence.
TEST(CliSafety, ExtractShowsPathsEscaped) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const fs::path game = scratch.path / "game";
  WriteGame(game, 1);
  const fs::path out = scratch.path / "x\x1b]0;owned\x07";
  const Result first = RunCli(scratch, "extract " + Q(game) + " " + Q(out));
  EXPECT_EQ(first.status, 0);
  const std::string shown = (scratch.path / "x\\x1b]0;owned\\x07").string();
  EXPECT_EQ(first.out, "extracted 77 file(s) into " + shown +
                           ", 0 entries not in the scenario table left out\n");
  const Result again = RunCli(scratch, "extract " + Q(game) + " " + Q(out));
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find(" in " + shown + " (SEEN163.TXT, ...)"), std::string::npos) << again.err;
  EXPECT_EQ(again.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(again.out.find('\x1b'), std::string::npos);
}

// What a command prints must arrive: a full device or a closed descriptor is a
// failure named once; a reader that stops early (head) is not. A mistyped
// command is named as such.
TEST(CliSafety, OutputThatCannotBeWrittenFailsTheRun) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  TempDir scratch;
  const struct {
    std::string command;
    int status;
    std::string err;
  } cases[] = {
      {Cli() + " version >/dev/full", 1, "zodader: error: standard output: "},
      {Cli() + " names images >&-", 1, "zodader: error: standard output: Bad file descriptor\n"},
      // the reader is gone before the first write
      {"{ sleep 0.3; " + Cli() + " names images; echo $? >" + Q(scratch.path / "status") +
           "; } | true; exit $(cat " + Q(scratch.path / "status") + ")",
       0, ""},
      {Cli() + " infoo x", 2, "zodader: error: infoo: no such command (see zodader --help)\n"},
  };
  for (const auto& c : cases) {
    const Result r = RunShell(scratch, c.command);
    EXPECT_EQ(r.status, c.status) << c.command;
    // the whole line, or its start where the reason may be lost by the C library
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.command << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.err.empty() ? 0 : 1) << r.err;
  }
}

}  // namespace
}  // namespace zodader
