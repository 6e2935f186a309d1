// Every outcome of `zodader convert`, run as a user runs it: the exit status,
// the lines on standard output (the summary, then the result as the last
// line), the lines on standard error, and the --json result. Where nothing is
// written, the databases already in place stay byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "image/image_names.h"
#include "inspect/json.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::ReadAll;
using testing::ShellQuoted;
using testing::TempDir;
using testing::WriteAll;

// Splits at each '\n' and leaves it out. A newline at the very end adds no empty line: "a\nb" and
// "a\nb\n" both give two lines, "a\n\n" gives "a" and "", and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Without a further newline `end` is npos and the length wraps to a huge number; substr cuts
    // it to what is left.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// A line as expected: exact, or (ending in "...") its start.
bool LineMatches(const std::string& line, const std::string& expected) {
  constexpr std::string_view kMore = "...";
  if (expected.size() >= kMore.size() &&
      expected.compare(expected.size() - kMore.size(), kMore.size(), kMore) == 0) {
    // rfind from position 0 can match only at the start, so this is a prefix test. An expectation
    // of just "..." accepts any line.
    return line.rfind(expected.substr(0, expected.size() - kMore.size()), 0) == 0;
  }
  return line == expected;
}

// A wrong number of lines is reported but does not stop the check: the lines both sides have are
// still compared, so that a failure shows which one differs. `stream` only labels the messages.
void ExpectLines(const std::string& text, const std::vector<std::string>& expected,
                 const char* stream) {
  const std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(lines.size(), expected.size()) << stream << ":\n" << text;
  for (size_t i = 0; i < std::min(lines.size(), expected.size()); ++i) {
    EXPECT_TRUE(LineMatches(lines[i], expected[i])) << stream << " line " << i << ":\n  got      "
                                                    << lines[i] << "\n  expected " << expected[i];
  }
}

// One run's folders: the game, the output folder (inside `above`, where the
// listing goes) and what the case put there before the run.
struct ConvertRun {
  // Must stay the first member: the folders below are built from its path, and members are
  // initialised in the order of their declaration.
  TempDir scratch;
  fs::path game = scratch.path / "game";
  fs::path above = scratch.path / "above";
  fs::path out = above / "out";
  std::string prefix;  // put in front of the command (another user)
  std::function<void()> during;
  // Has to begin with a space, as it is appended directly behind the --scope value.
  std::string extra;  // further options

  std::string Path(const fs::path& p) const { return p.string(); }
};

// What a run must leave behind. A plain run is held against `out` line by line; a --json run uses
// the status, `json_result`, `not_written` and the last line of `out`. `err` and `kept` apply to
// both.
struct Expected {
  int status;
  std::vector<std::string> out;
  std::vector<std::string> err;
  const char* json_result;
  // In the order of the JSON array, because the names are joined and compared as one text.
  std::vector<std::string> not_written;
  std::vector<std::string> kept;  // old files in `above` that must stay as they were
};

// `prepare` fills the folders before the command is put together, so it may also change the game
// path, the prefix and the options. `expect` is called after the run, with the same ConvertRun.
// The start of `name` matters: "busy" and "cancelled" switch on special steps in the loop, so
// renaming such a case changes what it tests.
struct Case {
  const char* name;
  // The value for --scope. It also decides which databases the expected lines have to name.
  const char* scope;
  std::function<bool(ConvertRun&)> prepare;  // false: the case cannot run here
  std::function<Expected(const ConvertRun&)> expect;
};

// Stands in for a database from an earlier run. A file that still equals it afterwards was not
// replaced; the retry of the cancelled case relies on this too.
const Bytes kOld = {'o', 'l', 'd'};

// The sample game once per test, copied into each run.
class CliOutcomes : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the suite's first test. The sample is made by the program
  // under test itself, so a broken sample-game command fails here and not in the table.
  static void SetUpTestSuite() {
    sample_ = new TempDir("zodader-sample");
    const auto r = testing::RunCli(
        sample_->path, "sample-game " + ShellQuoted(sample_->path / "game") + " --force");
    ASSERT_EQ(r.status, 0) << r.err;
    // Readable by any user: one case runs as another.
    chmod(sample_->path.c_str(), 0755);
  }
  static void TearDownTestSuite() {
    delete sample_;
    sample_ = nullptr;
  }
  // A case gets its own copy because several of them damage the archive or empty the pictures,
  // which must not reach the shared sample.
  static void CopyGame(const fs::path& to) {
    fs::copy(sample_->path / "game", to, fs::copy_options::recursive);
  }
  static TempDir* sample_;
};
TempDir* CliOutcomes::sample_ = nullptr;

// The line a plain run prints for a database it left alone, such as "images: <out>/ulvpdt.pdb not
// written".
std::string NotWritten(const fs::path& out, const char* kind, const char* file) {
  return std::string(kind) + ": " + (out / file).string() + " not written";
}

// The not-writable case: a folder the user may not write into. As root the
// run is made as the user nobody (root may write anywhere).
bool AsUserWhoCannotWrite(ConvertRun& run) {
  // For an ordinary user the folder's mode is enough, and no prefix is needed.
  if (geteuid() != 0) return true;
  // Without setpriv root cannot change to another user here; false makes the loop print a note and
  // go on.
  if (std::system("setpriv --version >/dev/null 2>&1") != 0) return false;
  // Clearing the groups drops root's supplementary ones, so that none of them can grant access.
  // The space at the end separates the prefix from the program's path.
  run.prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  return true;
}

// Runs each row twice, plain and with --json, in new folders each time. A pass goes: prepare,
// build the command, take the lock if the case wants one, run, release the lock, then compare
// status, output, errors and old files.
TEST_F(CliOutcomes, EveryOutcomeAsATable) {
  // The lambdas with [&] refer to these two strings, so they have to be declared before the table
  // and live as long as it does.
  const std::string both = "ulvseen.pdb and ulvpdt.pdb were not written: ";
  const std::string both_jp = "ulvseen.pdbとulvpdt.pdbは書き込まれていません";
  const Case cases[] = {
      {"done", "all",
       [](ConvertRun& r) {
         CopyGame(r.game);
         return true;
       },
       [](const ConvertRun& r) {
         // Only the scenario line is open at its end; the image line must match exactly. Its
         // placeholders add up: 4 missing + 0 unreadable + 1 not a picture + 1 too large + 0
         // damaged = 6.
         return Expected{
             0,
             {"scenario: " + (r.out / "ulvseen.pdb").string() + ": 77 files (0 missing), ...",
              "images: " + (r.out / "ulvpdt.pdb").string() +
                  ": 995 records, 6 placeholders (4 missing, 0 unreadable, 1 not a "
                  "picture file, 1 too large, 0 damaged), 0 records over 65505 bytes",
              "変換終了しました"},
             {},
             "done",
             {},
             {}};
       }},
      {"output folder cannot be made", "all",
       [](ConvertRun& r) {
         CopyGame(r.game);
         WriteAll(r.above / "out", kOld);  // a file where the folder would be
         return true;
       },
       [&](const ConvertRun& r) {
         const std::string cause =
             r.out.string() + ": cannot create the output folder: Not a directory";
         // `kept` names "out" itself, since in this case it is a file and the failed run must not
         // replace it.
         return Expected{
             1,
             {NotWritten(r.out, "scenario", "ulvseen.pdb"),
              NotWritten(r.out, "images", "ulvpdt.pdb"), both + cause + " (" + both_jp + ")"},
             {"zodader: error: " + cause},
             "failed",
             {"ulvseen.pdb", "ulvpdt.pdb"},
             {"out"}};
       }},
      {"output folder not writable", "all",
       [](ConvertRun& r) {
         CopyGame(r.game);
         fs::create_directories(r.out);
         // The other user has to pass through both parent folders to reach `out`; with these modes
         // the refusal comes from `out` and not from a folder above it.
         chmod(r.scratch.path.c_str(), 0755);
         chmod(r.above.c_str(), 0755);
         // Set after the folder is made: 0555 lets everyone list and enter it but gives nobody the
         // right to write.
         chmod(r.out.c_str(), 0555);
         return AsUserWhoCannotWrite(r);
       },
       [&](const ConvertRun& r) {
         const std::string cause =
             r.out.string() + ": output folder not writable: Permission denied";
         const std::string jp = "出力フォルダ" + r.out.string() + "に書き込めません";
         return Expected{1,
                         {NotWritten(r.out, "scenario", "ulvseen.pdb"),
                          NotWritten(r.out, "images", "ulvpdt.pdb"),
                          both + cause + " (" + both_jp + "。" + jp + ")"},
                         {"zodader: error: " + cause + " (" + jp + ")"},
                         "failed",
                         {"ulvseen.pdb", "ulvpdt.pdb"},
                         {}};
       }},
      {"busy folder (another run holds its lock)", "all",
       [](ConvertRun& r) {
         CopyGame(r.game);
         fs::create_directories(r.out);
         // The lock is not taken here but in the loop, just before the run, so that it can be held
         // until the program has ended.
         WriteAll(r.out / "ulvseen.pdb", kOld);
         return true;
       },
       [&](const ConvertRun& r) {
         const std::string cause =
             r.out.string() + ": another conversion is using the output folder";
         const std::string jp = "出力フォルダ" + r.out.string() + "は別の変換が使用中です";
         return Expected{1,
                         {NotWritten(r.out, "scenario", "ulvseen.pdb"),
                          NotWritten(r.out, "images", "ulvpdt.pdb"),
                          both + cause + " (" + both_jp + "。" + jp + ")"},
                         {"zodader: error: " + cause + " (" + jp + ")"},
                         "failed",
                         {"ulvseen.pdb", "ulvpdt.pdb"},
                         {"out/ulvseen.pdb"}};
       }},
      {"cancelled (SIGINT as the run starts)", "all",
       [](ConvertRun& r) {
         CopyGame(r.game);
         fs::create_directories(r.out);
         WriteAll(r.out / "ulvseen.pdb", kOld);
         // The scenario part has to be still running when the signal comes, which is sent as soon
         // as the lock file is seen.
         r.extra = " --threads 1";
         return true;
       },
       [](const ConvertRun& r) {
         // 130 is 128 + 2, the usual shell status for SIGINT. A cancel is no error, so standard
         // error stays empty, and the last line is the short notice without a cause.
         return Expected{130,
                         {NotWritten(r.out, "scenario", "ulvseen.pdb"),
                          NotWritten(r.out, "images", "ulvpdt.pdb"), "変換中止しました"},
                         {},
                         "cancelled",
                         {"ulvseen.pdb", "ulvpdt.pdb"},
                         {"out/ulvseen.pdb"}};
       }},
      {"damaged archive (a negative entry count)", "scenario",
       [](ConvertRun& r) {
         CopyGame(r.game);
         Bytes header(32, 0);
         // Four bytes of 0xFF read as a signed 32-bit number are -1, the count the message quotes.
         // The header has its full 32 bytes, so the length is not what fails.
         header[16] = header[17] = header[18] = header[19] = 0xFF;
         WriteAll(r.game / "dat" / "seen.txt", header);
         WriteAll(r.out / "ulvseen.pdb", kOld);
         return true;
       },
       [](const ConvertRun& r) {
         const std::string archive = (r.game / "dat" / "seen.txt").string();
         const std::string cause =
             archive + ": the scenario archive is damaged: the entry count is negative (-1)";
         // The detail behind the colon is expected in English within the Japanese sentence too.
         const std::string jp =
             "アーカイブファイル" + archive + "が壊れています: the entry count is negative (-1)";
         // With the scope "scenario" neither the lines nor `not_written` may mention the image
         // database.
         return Expected{1,
                         {NotWritten(r.out, "scenario", "ulvseen.pdb"),
                          "ulvseen.pdb was not written: " + cause +
                              " (ulvseen.pdbは書き込まれていません。" + jp + ")"},
                         {"zodader: error: " + cause + " (" + jp + ")"},
                         "failed",
                         {"ulvseen.pdb"},
                         {"out/ulvseen.pdb"}};
       }},
      {"damaged archive (shorter than its header)", "scenario",
       [](ConvertRun& r) {
         CopyGame(r.game);
         Bytes archive = ReadAll(r.game / "dat" / "seen.txt");
         // 24 bytes still hold the count at 16 to 19, but not the whole header: the run must stop
         // at the length and not go on with that count.
         archive.resize(24);
         WriteAll(r.game / "dat" / "seen.txt", archive);
         WriteAll(r.out / "ulvseen.pdb", kOld);
         return true;
       },
       [](const ConvertRun& r) {
         const std::string archive = (r.game / "dat" / "seen.txt").string();
         const std::string what = "the file is 24 bytes, too short for the 32-byte header";
         const std::string cause = archive + ": the scenario archive is damaged: " + what;
         const std::string jp = "アーカイブファイル" + archive + "が壊れています: " + what;
         return Expected{1,
                         {NotWritten(r.out, "scenario", "ulvseen.pdb"),
                          "ulvseen.pdb was not written: " + cause +
                              " (ulvseen.pdbは書き込まれていません。" + jp + ")"},
                         {"zodader: error: " + cause + " (" + jp + ")"},
                         "failed",
                         {"ulvseen.pdb"},
                         {"out/ulvseen.pdb"}};
       }},
      {"empty archive (a count of 0)", "scenario",
       [](ConvertRun& r) {
         CopyGame(r.game);
         // A header of full length with a count of 0 is not damaged. The run has to fail with the
         // other message, that no scenario file was found.
         WriteAll(r.game / "dat" / "seen.txt", Bytes(32, 0));
         WriteAll(r.out / "ulvseen.pdb", kOld);
         return true;
       },
       [](const ConvertRun& r) {
         const std::string archive = (r.game / "dat" / "seen.txt").string();
         const std::string cause = "no scenario file of the table in " + archive;
         const std::string jp =
             "アーカイブファイル" + archive + "に変換するシナリオファイルがありません";
         return Expected{1,
                         {NotWritten(r.out, "scenario", "ulvseen.pdb"),
                          "ulvseen.pdb was not written: " + cause +
                              " (ulvseen.pdbは書き込まれていません。" + jp + ")"},
                         {"zodader: error: " + cause + " (" + jp + ")"},
                         "failed",
                         {"ulvseen.pdb"},
                         {"out/ulvseen.pdb"}};
       }},
      {"the listing of an empty archive", "scenario",
       [](ConvertRun& r) {
         CopyGame(r.game);
         WriteAll(r.game / "dat" / "seen.txt", Bytes(32, 0));
         // The listing belongs beside the output folder, not in it, so the old one is put into
         // `above` and looked for there afterwards.
         WriteAll(r.above / "seen.dmp", kOld);
         fs::create_directories(r.out);
         r.extra = " --listing";
         return true;
       },
       [](const ConvertRun& r) {
         const std::string archive = (r.game / "dat" / "seen.txt").string();
         const std::string cause = "no scenario file of the table in " + archive;
         const std::string jp =
             "アーカイブファイル" + archive + "に変換するシナリオファイルがありません";
         // With --listing the result is about seen.dmp alone: no line and no JSON entry for
         // ulvseen.pdb is expected, although the scope is the same as above.
         return Expected{1,
                         {"listing: " + (r.above / "seen.dmp").string() + " not written",
                          "seen.dmp was not written: " + cause +
                              " (seen.dmpは書き込まれていません。" + jp + ")"},
                         {"zodader: error: " + cause + " (" + jp + ")"},
                         "failed",
                         {"seen.dmp"},
                         {"seen.dmp"}};
       }},
      {"no readable picture (every file empty)", "images",
       [](ConvertRun& r) {
         CopyGame(r.game);
         for (const auto& entry : fs::directory_iterator(r.game / "pdt")) {
           // The emptied files still exist, so they count as "not a PDT file" and not as missing.
           // With the 4 that the sample lacks anyway, 991 + 4 = 995, the record count of the first
           // case.
           fs::resize_file(entry.path(), 0);
         }
         WriteAll(r.out / "ulvpdt.pdb", kOld);
         return true;
       },
       [](const ConvertRun& r) {
         const std::string folder = (r.game / "pdt").string();
         const std::string what = "4 missing, 991 not a PDT file";
         const std::string cause = folder + ": not one picture could be converted: " + what;
         const std::string jp =
             "画像フォルダ" + folder + "の画像ファイルを1つも変換できませんでした: " + what;
         return Expected{1,
                         {NotWritten(r.out, "images", "ulvpdt.pdb"),
                          "ulvpdt.pdb was not written: " + cause +
                              " (ulvpdt.pdbは書き込まれていません。" + jp + ")"},
                         {"zodader: error: " + cause + " (" + jp + ")"},
                         "failed",
                         {"ulvpdt.pdb"},
                         {"out/ulvpdt.pdb"}};
       }},
      {"a wrong --game (the game's pdt folder)", "all",
       [](ConvertRun& r) {
         CopyGame(r.game);
         // The full game is copied first, then the path is moved down into it. The loop reads
         // run.game after `prepare`, so the command gets the pdt folder.
         r.game = r.game / "pdt";
         return true;
       },
       [](const ConvertRun& r) {
         // Status 2 is for a wrong command line: nothing goes to standard output in a plain run,
         // yet --json still answers and lists both databases as not written.
         return Expected{2,
                         {},
                         {"zodader: error: '" + r.game.string() +
                          "': this looks like the game's pdt folder; give the folder above it"},
                         "failed",
                         {"ulvseen.pdb", "ulvpdt.pdb"},
                         {}};
       }},
  };

  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (json ? " --json" : ""));
      // Made anew for each pass, so the --json run never finds what the plain run wrote.
      ConvertRun run;
      // Only `above` is made here. Whether `out` exists before the run is up to the case, and some
      // leave it to the converter.
      fs::create_directories(run.above);
      if (!c.prepare(run)) {
        std::printf("skipped: %s (no way to run as a user who cannot write)\n", c.name);
        continue;
      }
      const std::string command = run.prefix + ShellQuoted(ZODADER_CLI) + " convert --game " +
                                  ShellQuoted(run.game) + " --out " + ShellQuoted(run.out) +
                                  " --scope " + c.scope + run.extra + (json ? " --json" : "");
      std::string script = command;
      // Empty except in the busy case. It lives outside the if block because the lock must be held
      // while the program runs.
      std::optional<FolderLock> other;
      if (std::string(c.name).rfind("busy", 0) == 0) {
        other.emplace(FolderLock::Acquire(run.out));
        // Without the lock the conversion would simply succeed, and the comparisons below would
        // say nothing about a busy folder.
        ASSERT_EQ(other->outcome(), FolderLock::Outcome::kAcquired);
      }
      if (std::string(c.name).rfind("cancelled", 0) == 0) {
        // The lock file appears once the job runs, after the signal handlers are
        // in place; the scenario part then takes hundreds of milliseconds.
        const std::string lock = ShellQuoted(run.out / "zodader.lock");
        // Starts the run in the background and polls for the lock file. `kill -0` sends no signal
        // but tells whether the process is alive, so the loop also ends when the program stops
        // early. The last `wait` makes the program's exit status that of the script. A shell
        // without job control starts background commands with SIGINT ignored, so the signal works
        // only once the program has set its own handler.
        script = command + " & pid=$!; while [ ! -e " + lock +
                 " ] && kill -0 $pid 2>/dev/null; do :; done; kill -INT $pid; wait $pid";
      }
      testing::ShellResult r = testing::RunShell(run.scratch.path, script);
      // On a loaded machine the shell may send the signal only after the
      // scenario part has finished; that run is a cancel during the pictures,
      // not the case under test: put the old database back and send it again.
      const bool cancel_case = std::string(c.name).rfind("cancelled", 0) == 0;
      // Repeats while ulvseen.pdb is no longer the old one, at most 10 times. exists() is asked
      // first so that ReadAll is not called for a file that is not there.
      for (int attempt = 0; cancel_case && attempt < 10 && fs::exists(run.out / "ulvseen.pdb") &&
                            ReadAll(run.out / "ulvseen.pdb") != kOld;
           ++attempt) {
        WriteAll(run.out / "ulvseen.pdb", kOld);
        // `prepare` put no image database there, so one from the late cancel has to go for the
        // folder to be as it was at first.
        fs::remove(run.out / "ulvpdt.pdb");
        // Replaces the earlier result: the checks below see only the last run.
        r = testing::RunShell(run.scratch.path, script);
      }
      // Released only now, when the program has ended; earlier, the run could have got the lock
      // itself.
      other.reset();
      const Expected e = c.expect(run);
      EXPECT_EQ(r.status, e.status);
      if (json) {
        // Position 0 makes "result" the first key of the object, with nothing printed before it.
        EXPECT_EQ(r.out.rfind("{\"result\": \"" + std::string(e.json_result) + "\", ", 0), 0u)
            << r.out;
        // The comma belongs to the search: without it an expected status of 1 would also be found
        // in 130.
        EXPECT_NE(r.out.find("\"exit_status\": " + std::to_string(e.status) + ","),
                  std::string::npos)
            << r.out;
        std::string listed;
        // Joins the names as the JSON array has them. An empty list gives "[]", which is what the
        // successful case must show.
        for (const std::string& file : e.not_written) {
          listed += (listed.empty() ? "" : ", ") + JsonString(file);
        }
        EXPECT_NE(r.out.find("\"not_written\": [" + listed + "]"), std::string::npos) << r.out;
        // A wrong command line has no result line in the plain run to compare with. For a last
        // line without "..." find() gives npos and substr keeps all of it, so the text must match
        // in full.
        if (!e.out.empty() && e.status != 2) {
          // The result field holds the last line the plain run prints.
          EXPECT_NE(r.out.find("\"result_text\": " +
                               JsonString(e.out.back().substr(0, e.out.back().find("...")))),
                    std::string::npos)
              << r.out;
        }
      } else {
        ExpectLines(r.out, e.out, "standard output");
      }
      // Checked in both modes: --json changes standard output, but the error lines stay the same.
      ExpectLines(r.err, e.err, "standard error");
      // Paths are relative to `above`, so databases are given with "out/" in front and the listing
      // without.
      for (const std::string& file : e.kept) {
        EXPECT_EQ(ReadAll(run.above / file), kOld) << file;
      }
    }
  }
}

}  // namespace
}  // namespace zodader

namespace zodader {
namespace {

// A folder named with control bytes and a byte that is not UTF-8: the summary,
// verify and info show the path escaped, so that it cannot drive the terminal,
// and --json gives it as text and, losslessly, as its bytes.
TEST(CliPaths, EscapedOnTheTerminalAndExactInJson) {
  // Uses a sample of its own, as it does not belong to the CliOutcomes suite.
  TempDir scratch;
  const auto sample =
      testing::RunCli(scratch.path, "sample-game " + ShellQuoted(scratch.path / "game"));
  ASSERT_EQ(sample.status, 0) << sample.err;
  // Holds ESC [31m, which would turn a terminal's text red, and 0xFF, which occurs in no UTF-8
  // text. The folder is not made here; the converter has to create it.
  const fs::path out = scratch.path / "out\033[31mX\xff";
  // The same path in three spellings. On the terminal both bytes appear as a backslash, x and two
  // hex digits.
  const std::string shown = scratch.path.string() + "/out\\x1b[31mX\\xff";
  const std::string text = scratch.path.string() + "/out\\u001b[31mX\\ufffd";
  const std::string bytes = scratch.path.string() + "/out\\u001b[31mX\\u00ff";
  const std::string convert = "convert --game " + ShellQuoted(scratch.path / "game") + " --out " +
                              ShellQuoted(out) + " --scope images";
  const auto plain = testing::RunCli(scratch.path, convert);
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Only the start of the summary line is compared; the counts behind the records are covered by
  // the table above.
  EXPECT_EQ(Lines(plain.out).front().rfind("images: " + shown + "/ulvpdt.pdb: 995 records", 0), 0u)
      << plain.out;
  // Looks through the whole output, so a raw ESC in any other line would fail as well.
  EXPECT_EQ(plain.out.find('\033'), std::string::npos);
  const auto json = testing::RunCli(scratch.path, convert + " --json");
  // The conversion's JSON has a space behind colons and commas, that of verify and info below has
  // none; the searched texts follow each form exactly.
  EXPECT_NE(json.out.find("\"images\": {\"path\": \"" + text + "/ulvpdt.pdb\", \"path_bytes\": \"" +
                          bytes + "/ulvpdt.pdb\", "),
            std::string::npos)
      << json.out;

  // Quoted with its raw bytes, since the program must be given the real path and not an escaped
  // one.
  const std::string db = ShellQuoted(out / "ulvpdt.pdb");
  const auto verify = testing::RunCli(scratch.path, "verify " + db);
  EXPECT_EQ(verify.out.rfind(shown + "/ulvpdt.pdb: image database", 0), 0u) << verify.out;
  const auto info = testing::RunCli(scratch.path, "info " + db);
  EXPECT_EQ(info.out.rfind(shown + "/ulvpdt.pdb: image database", 0), 0u) << info.out;
  for (const char* command : {"verify ", "info "}) {
    const auto j = testing::RunCli(scratch.path, command + db + " --json");
    EXPECT_NE(j.out.find("\"path\":\"" + text + "/ulvpdt.pdb\",\"path_bytes\":\"" + bytes +
                         "/ulvpdt.pdb\""),
              std::string::npos)
        << command << j.out;
    // The escaping has to hold for --json too, where the output may also end up on a terminal.
    EXPECT_EQ(j.out.find('\033'), std::string::npos);
  }
  // A path that is UTF-8 needs no second field.
  const auto utf8 = testing::RunCli(
      scratch.path, "convert --game " + ShellQuoted(scratch.path / "game") + " --out " +
                        ShellQuoted(scratch.path / "\xe5\x87\xba") + " --scope images --json");
  // The folder's name is one character of three bytes, 0xE5 0x87 0xBA, which is valid UTF-8.
  EXPECT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_NE(utf8.out.find("\"path\": \"" + scratch.path.string() + "/\xe5\x87\xba/ulvpdt.pdb\", "),
            std::string::npos)
      << utf8.out;
  EXPECT_EQ(utf8.out.find("path_bytes"), std::string::npos) << utf8.out;
}

}  // namespace
}  // namespace zodader
