/*
 * Turns a game folder into Palm databases, or into the scenario listing, for the convert
 * subcommand. The parser fills one ConvertOptions and its callback hands it to RunConvert, whose
 * return value becomes the exit status. RunConvert refuses a bad mode or game folder first, then
 * makes the output folder, and only then starts the job on a worker thread and joins it. One
 * TerminalUi carries the messages of the run. The result is printed afterwards as summary lines,
 * which --quiet leaves out, or as one JSON object that also holds the warnings and errors the
 * TerminalUi collected.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/heap.h"
#include "app/cli/stop_signals.h"
#include "app/cli/terminal_ui.h"
#include "app/conversion_job.h"
#include "app/folder_rules.h"
#include "app/outcome.h"
#include "common/characters.h"
#include "common/files.h"
#include "common/texts.h"
#include "inspect/json.h"
#include "pdb/pdb.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

// The values here stand when an option is absent. Mode and scope stay as the names typed, because
// the JSON output repeats them; RunConvert looks up their numbers.
struct ConvertOptions {
  std::string game;
  std::string out = ".";
  std::string mode = "160x160-8bpp";
  std::string scope = "all";
  bool listing = false;
  // 0 means --threads was not given, and goes to the job as it is.
  unsigned threads = 0;
  bool quiet = false;
  bool verbose = false;
  bool json = false;
};

// The game folder, or the folder of the gameexe.ini the user named (found in
// any letter case); nullopt when there is no such folder or file.
std::optional<fs::path> ExistingGameFolder(const std::string& arg) {
  // The qualification matters: unqualified, the name would find this wrapper first, and where a
  // path converts to std::string it would call itself without end.
  return zodader::ExistingGameFolder(ArgumentPath(arg));
}

// The last part of a path, without the trailing separators.
std::string LastPart(const fs::path& p) {
  // A trailing separator leaves a path with an empty file name: "games/dat/" has none, its parent
  // path is "games/dat", and the result is "dat". A bare root has no last part and gives an empty
  // string.
  fs::path trimmed = p.lexically_normal();
  if (!trimmed.has_filename() && trimmed.has_parent_path()) trimmed = trimmed.parent_path();
  return trimmed.filename().string();
}

// Why `folder` (the folder --game gave) is not a game folder, or empty when it
// looks like one: it holds the pdt folder, the dat folder or gameexe.ini, in
// any letter case. The usual slip, a folder or file inside the game folder, is
// named as such.
std::string NotAGameFolder(const std::string& arg, const fs::path& folder) {
  // One of the three is enough. This runs before the guesses below, so a game folder that happens
  // to be called "dat" is accepted as long as it holds one of them.
  for (const std::string_view part : {"pdt", "dat", "gameexe.ini"}) {
    if (FindPathIgnoringCase(folder, part)) return {};
  }
  std::error_code ec;
  // With the error_code overload a path that cannot be examined gives false instead of an
  // exception, and is then treated as a folder.
  const bool file = fs::is_regular_file(ArgumentPath(arg), ec);
  const std::string inside = LastPart(folder);
  // For a file argument the guesses take `folder` as the folder that holds it: with
  // game/DAT/Seen.txt, `inside` is "DAT" and the file's own name is compared too, both in any
  // letter case.
  if (file && EqualsIgnoringAsciiCase(inside, "dat") &&
      EqualsIgnoringAsciiCase(LastPart(ArgumentPath(arg)), "seen.txt")) {
    return "'" + arg +
           "': this looks like the game's scenario archive dat/seen.txt; give the game folder, "
           "two folders above it";
  }
  if (file && EqualsIgnoringAsciiCase(inside, "pdt")) {
    return "'" + arg +
           "': this looks like a picture of the game's pdt folder; give the game folder, two "
           "folders above it";
  }
  // Only folders get this hint. Some other file in dat, such as dat/notes.txt, falls through to
  // the general message, which then says "not in a game folder".
  for (const char* part : {"pdt", "dat"}) {
    if (!file && EqualsIgnoringAsciiCase(inside, part)) {
      return "'" + arg + "': this looks like the game's " + part +
             " folder; give the folder above it";
    }
  }
  return "'" + arg + "': not " + (file ? "in " : "") +
         "a game folder: it holds no pdt folder, no dat folder and no gameexe.ini";
}

// "160x160-8bpp, 320x320-8bpp": the rows of the display-mode list that are
// (`accepted`) or are not converted.
std::string ModeNames(bool accepted) {
  std::string names;
  // The help text and the refusal message both draw on this one table, so a row whose `accepted`
  // changes moves from one list to the other in both places.
  for (const auto& row : DisplayModeTable) {
    if (row.accepted != accepted) continue;
    if (!names.empty()) names += ", ";
    names += row.cli_name;
  }
  return names;
}

// One line per database the scope asked for: where it was written, or that it
// was not.
void PrintSummary(const JobResult& r, const fs::path& out) {
  // Paths as the terminal may show them: a folder named with control bytes
  // cannot drive it.
  const auto shown = [](const fs::path& p) { return TerminalSafe(p.string(), TextBytes::kUtf8); };
  // The wants_ flags say what the scope asked for, and decide whether a line appears at all; the
  // summary's own flags then decide which line. That way a database that was asked for but never
  // begun still gets its "not written" line.
  if (r.wants_scenario) {
    const ScenarioSummary& s = r.scenario;
    if (s.listing) {
      if (s.written) {
        std::printf("listing: %s (%d files, %d missing)\n", shown(s.path).c_str(), s.files,
                    s.missing_files);
      } else {
        std::printf("listing: %s not written\n", shown(s.path).c_str());
      }
    } else if (s.ran && s.written) {
      std::printf(
          "scenario: %s: %d files (%d missing), %d code records, %d text records, %d texts, "
          "%d records over %zu bytes\n",
          shown(s.path).c_str(), s.files, s.missing_files, s.code_records, s.text_records, s.texts,
          s.oversize, kPalmRecordLimit);
    } else {
      // The path is built from the output folder and the fixed name, so this line does not depend
      // on the job having filled in s.path.
      std::printf("scenario: %s not written\n", shown(out / "ulvseen.pdb").c_str());
    }
  }
  if (r.wants_images) {
    const ImageSummary& s = r.images;
    if (s.ran && s.written) {
      std::printf(
          "images: %s: %d records, %d placeholders (%d missing, %d unreadable, %d not a picture "
          "file, %d too large, %d damaged), %d records over %zu bytes\n",
          shown(s.path).c_str(), s.records,
          s.missing + s.unreadable + s.not_picture + s.too_large + s.damaged, s.missing,
          s.unreadable, s.not_picture, s.too_large, s.damaged, s.oversize, kPalmRecordLimit);
    } else {
      std::printf("images: %s not written\n", shown(out / "ulvpdt.pdb").c_str());
    }
  }
}

// Each item is quoted and escaped by JsonString, so the items are passed raw. An empty list gives
// "[]".
std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += JsonString(items[i]);
  }
  return out + "]";
}

// The whole outcome as one JSON object, for scripts.
void PrintJson(const ConvertOptions& o, const JobResult& r, int status, const TerminalUi& ui) {
  // Usage errors and failed writes both read as "failed" here; "exit_status" below tells them
  // apart.
  const char* outcome = status == kExitOk          ? "done"
                        : status == kExitCancelled ? "cancelled"
                                                   : "failed";
  const JobOutcome told = OutcomeOf(r);
  std::vector<std::string> written;
  // Both flags are needed, so a refused job, which wrote nothing, yields an empty list.
  if (r.scenario.ran && r.scenario.written) written.push_back(r.scenario.path.string());
  if (r.images.ran && r.images.written) written.push_back(r.images.path.string());
  // A result that reached this point without its closing text gets one worked out from the
  // outcome, so the member is filled in the same way for refusals. The text is Shift-JIS and is
  // converted below, as JSON needs UTF-8.
  const std::string text = r.result_text.empty() ? ResultText(told, nullptr) : r.result_text;
  std::string j = "{\"result\": " + JsonString(outcome) +
                  ", \"result_text\": " + JsonString(ShiftJisToUtf8(text)) +
                  ", \"not_written\": " + JsonList(told.not_written) +
                  ", \"exit_status\": " + std::to_string(status) +
                  ", \"mode\": " + JsonString(o.mode) + ", \"scope\": " + JsonString(o.scope) +
                  ", \"written\": " + JsonList(written) +
                  ", \"record_limit\": " + std::to_string(kPalmRecordLimit);
  // The member is left out when this half did not run, so a script must test for "scenario" before
  // reading its counts. The same holds for "images" below.
  if (r.scenario.ran) {
    const ScenarioSummary& s = r.scenario;
    std::string path;
    // The appended members have to end with their own separator, because "written" follows them
    // directly.
    AppendJsonPathMembers(path, "path", s.path.string());
    j += ", \"scenario\": {" + path + "\"written\": " + (s.written ? "true" : "false") +
         ", \"listing\": " + (s.listing ? "true" : "false") +
         ", \"files\": " + std::to_string(s.files) +
         ", \"missing_files\": " + std::to_string(s.missing_files) +
         ", \"code_records\": " + std::to_string(s.code_records) +
         ", \"text_records\": " + std::to_string(s.text_records) +
         ", \"texts\": " + std::to_string(s.texts) +
         ", \"oversize_records\": " + std::to_string(s.oversize) +
         ", \"skipped_archive_entries\": " + std::to_string(s.skipped_entries) + "}";
  }
  if (r.images.ran) {
    const ImageSummary& s = r.images;
    std::string path;
    AppendJsonPathMembers(path, "path", s.path.string());
    j += ", \"images\": {" + path + "\"written\": " + (s.written ? "true" : "false") +
         ", \"records\": " + std::to_string(s.records) + ", \"placeholders\": {\"total\": " +
         std::to_string(s.missing + s.unreadable + s.not_picture + s.too_large + s.damaged) +
         ", \"missing\": " + std::to_string(s.missing) +
         ", \"unreadable\": " + std::to_string(s.unreadable) +
         ", \"not_a_picture\": " + std::to_string(s.not_picture) +
         ", \"too_large\": " + std::to_string(s.too_large) +
         ", \"damaged\": " + std::to_string(s.damaged) +
         "}, \"oversize_records\": " + std::to_string(s.oversize) + "}";
  }
  // The lists are read from the TerminalUi at this moment, so an error must be reported to it
  // before PrintJson is called, as the refusals in RunConvert do.
  j += ", \"warnings\": " + JsonList(ui.warnings()) + ", \"errors\": " + JsonList(ui.errors()) +
       "}\n";
  std::fputs(j.c_str(), stdout);
  std::fflush(stdout);
}

// Carries out one conversion and returns the process's exit status. The checks run from cheap to
// costly, and each refusal returns before the job exists.
int RunConvert(const ConvertOptions& o) {
  // -1 marks a name found in no row. The parser admits only names from these same tables, so a
  // refused mode arrives here with its real value and is stopped by the check below.
  int32_t mode = -1;
  for (const auto& row : DisplayModeTable) {
    if (row.cli_name == o.mode) mode = row.value;
  }
  int32_t scope = -1;
  for (const auto& row : ScopeTable) {
    if (row.cli_name == o.scope) scope = row.value;
  }

  TerminalUi::Options ui_options;
  ui_options.listing_key = o.listing;
  // Quiet is tested first and would win, though the parser already rejects the two flags together.
  ui_options.verbosity = o.quiet     ? Verbosity::kQuiet
                         : o.verbose ? Verbosity::kVerbose
                                     : Verbosity::kNormal;
  ui_options.json = o.json;
  // The job below keeps using this object from its worker thread, so it must be declared before
  // the job and outlive it.
  TerminalUi ui(ui_options);

  if (!IsAcceptedDisplayMode(mode)) {
    std::string japanese = ShiftJisToUtf8(texts::kModeNotSupported);
    std::replace(japanese.begin(), japanese.end(), '\n', ' ');  // one line
    ui.Error("display mode " + o.mode +
             " is not supported; the modes that work: " + ModeNames(true) + " (" + japanese + ")");
    return kExitUsage;
  }
  const auto game = ExistingGameFolder(o.game);
  // An empty string means no objection. It can only be empty when `game` has a value, which is
  // what makes the later use of *game valid.
  const std::string refusal =
      game ? NotAGameFolder(o.game, *game) : "no game folder or gameexe.ini at '" + o.game + "'";
  if (!refusal.empty()) {
    ui.Error(refusal);
    if (o.json) PrintJson(o, RefusedJobResult(scope, {refusal, {}, 0}), kExitUsage, ui);
    return kExitUsage;
  }
  // A missing output folder is made (the dialog only offers existing ones). One
  // that cannot be made stops here with one line, before anything is read.
  std::error_code ec;
  const fs::path out = ArgumentPath(o.out);
  fs::create_directories(out, ec);
  // An existing folder is no error for create_directories, so what is there is checked separately.
  // If the path is something other than a folder, or cannot be examined, ec ends up as
  // not_a_directory and takes the same exit.
  if (!ec && !fs::is_directory(out, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    const FailureCause cause{"cannot create the output folder", out, ec.value()};
    ui.ShowFailure(cause.message, cause.path, cause.error);
    JobResult refused = RefusedJobResult(scope, cause);
    // The text is made here because no job will run to supply it; PrintJson and PrintResult then
    // show the same words.
    refused.result_text = ResultText(OutcomeOf(refused), &ui);
    if (o.json) {
      PrintJson(o, refused, kExitWriteFailed, ui);
    } else if (!o.quiet) {
      PrintSummary(refused, out);
      ui.PrintResult(refused.result_text);
    }
    return kExitWriteFailed;
  }

  std::unique_ptr<std::thread> worker;
  // The job hands its body to this launcher, which only stores the thread; starting it is left to
  // the job. `worker` is captured by reference and so is declared before the job.
  ConversionJob job(ui, [&worker](std::function<void()> body) {
    worker = StartShieldedThread(std::move(body));
    return true;
  });
  job.set_worker_threads(o.threads);
  // Picture workers beside the scenario: the heaps grow in large steps.
  if (scope != kScopeScenario && o.threads != 1) PrepareHeapForWorkers();

  JobResult r;
  {
    // Lives only in this block, so the handler object is gone before the result is printed and
    // before the job it points into is destroyed.
    const StopSignals signals(&job.CancelRequested);
    job.StartOrCancelJob(mode, scope, *game, out);
    if (!worker) return kExitWriteFailed;  // no thread: the job said so
    // The join must come before last_result(): only then has the worker finished with the result.
    // It is also required before `worker` goes away, since destroying a joinable std::thread ends
    // the program.
    worker->join();
    r = job.last_result();
  }

  const JobOutcome outcome = OutcomeOf(r);
  // Cancellation and an unwritten database have their own statuses; any other kind counts as
  // success, so a new failing kind needs a branch here.
  const int status = outcome.kind == JobOutcome::Kind::kCancelled    ? kExitCancelled
                     : outcome.kind == JobOutcome::Kind::kNotWritten ? kExitWriteFailed
                                                                     : kExitOk;
  if (o.json) {
    PrintJson(o, r, status, ui);
  } else if (!o.quiet) {
    PrintSummary(r, out);
    ui.PrintResult(r.result_text);
  }
  return status;
}

}  // namespace

// Falls back to the path as typed when nothing is found there, so the caller gets a path in either
// case and it may not exist.
fs::path GameFolderFrom(const std::string& arg) {
  return ExistingGameFolder(arg).value_or(ArgumentPath(arg));
}

// CLI11 keeps references to the option fields and fills them while parsing, after this function
// has returned. The callback's copy of the shared_ptr keeps them alive until then; `status` must
// stay valid as long.
void AddConvertCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<ConvertOptions>();
  auto* cmd =
      app.add_subcommand("convert", "Convert a game folder into ulvpdt.pdb and ulvseen.pdb");
  cmd->add_option("--game", opts->game, "The game folder, or the path of its gameexe.ini")
      ->required();
  cmd->add_option("--out", opts->out, "Output folder (default: the current folder)");
  // Every row goes in, refused modes included, so that naming one reaches RunConvert and gets its
  // explanation instead of the parser's plain "not in list" error.
  std::vector<std::string> modes;
  for (const auto& row : DisplayModeTable) modes.emplace_back(row.cli_name);
  cmd->add_option("--mode", opts->mode,
                  "Display mode: " + ModeNames(true) + " (default 160x160-8bpp); " +
                      ModeNames(false) + " are listed but refused")
      ->check(CLI::IsMember(modes))
      ->type_name("MODE");
  std::vector<std::string> scopes;
  for (const auto& row : ScopeTable) scopes.emplace_back(row.cli_name);
  cmd->add_option("--scope", opts->scope, "all, scenario or images (default all)")
      ->check(CLI::IsMember(scopes))
      ->type_name("SCOPE");
  cmd->add_flag("--listing", opts->listing,
                "Write the developer listing ../seen.dmp instead of the scenario database");
  cmd->add_option("--threads", opts->threads, "Worker threads for pictures (default: all cores)");
  auto* quiet = cmd->add_flag("-q,--quiet", opts->quiet, "Print errors only");
  cmd->add_flag("-v,--verbose", opts->verbose,
                "Also name every picture that became a placeholder and every archive entry "
                "left out, and why")
      ->excludes(quiet);
  cmd->add_flag("--json", opts->json,
                "Print one JSON object (databases written, counts, placeholders, oversize "
                "records, warnings, errors) on standard output instead of the summary");
  cmd->footer(
      "Exit status: 0 every database of the scope written; 1 one was not written (the last "
      "line says which and why: the archive unreadable, damaged or without a file of the "
      "table, not one picture converted, a write failed), or the output folder could not be "
      "made, is not writable or is in use by another conversion; 2 bad usage (a refused mode, "
      "a --game that is not a game folder); 130 cancelled (Ctrl-C, SIGTERM, SIGHUP).");
  cmd->callback([opts, status] { *status = RunConvert(*opts); });
}

}  // namespace zodader::cli
