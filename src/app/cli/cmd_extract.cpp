// zodader extract: the scenario files of the archive, unpacked into a folder of
// the user's choice (for `zodader list`); the work is ExtractArchiveFiles, this
// is its arguments and its messages.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/inspect_io.h"
#include "app/cli/stop_signals.h"
#include "app/cli/terminal_ui.h"
#include "common/files.h"
#include "inspect/json.h"
#include "scenario/archive.h"
#include "scenario/extract_files.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

// Runs one extraction from the parsed options to the exit status. RunExtract finds and reads the
// archive, makes the output folder, hands both to ExtractArchiveFiles and turns the returned
// report into messages. Warnings and errors go to stderr, the result goes to stdout as a line of
// text or as one JSON object. The order matters: the archive is read before the folder is made, so
// an unreadable source leaves no new folder behind. A refused archive or a cancelled run returns
// before the result is printed.
struct ExtractOptions {
  std::string source;
  std::string out;
  bool all = false;
  bool force = false;
  bool json = false;
};

// A path can carry bytes of an argument or of an entry name, and neither should drive the
// terminal, so it is escaped first.
std::string Shown(const fs::path& path) {
  return TerminalSafe(path.string(), TextBytes::kUtf8);
}

// An entry refused by its content or its name is a warning and is told by index and name; a failed
// write, or an entry that would hit the archive itself, is an error and is told by its full target
// path. The switch has no default, so a new kind prints nothing until it gets a case here.
void PrintProblem(const ExtractProblem& p, const fs::path& out) {
  const std::string entry = TerminalSafe(p.name, TextBytes::kAscii);
  switch (p.kind) {
    case ExtractProblem::Kind::kRefused:
      // The std::string copy gives %s a terminated text, and it lives until fprintf has returned.
      std::fprintf(stderr, "zodader: warning: entry %zu (%s) left out: %s\n", p.index,
                   entry.c_str(), std::string(DescribeRefusal(p.refusal)).c_str());
      break;
    case ExtractProblem::Kind::kControlCharacters:
      std::fprintf(stderr,
                   "zodader: warning: entry %zu (%s) left out: the name holds control "
                   "characters\n",
                   p.index, entry.c_str());
      break;
    case ExtractProblem::Kind::kIsTheArchive:
      std::fprintf(stderr, "zodader: error: %s: left out, it is the archive being read\n",
                   Shown(out / p.name).c_str());
      break;
    case ExtractProblem::Kind::kWriteFailed:
      std::fprintf(stderr, "zodader: error: %s: %s\n", Shown(out / p.name).c_str(),
                   p.reason.c_str());
      break;
  }
}

int RunExtract(const ExtractOptions& o) {
  std::error_code ec;
  const fs::path source = ArgumentPath(o.source);
  // A folder is searched for its archive, while another path is taken as the archive itself. With
  // ec given, is_directory returns false instead of throwing, so a path that cannot be examined
  // falls through to the regular-file check below.
  const fs::path archive = fs::is_directory(source, ec) ? FindScenarioArchive(source) : source;
  if (!fs::is_regular_file(archive, ec)) {
    std::fprintf(stderr, "zodader: error: %s: no scenario archive (dat/seen.txt)\n",
                 Shown(archive).c_str());
    return kExitUsage;
  }
  const auto bytes = ReadFileUpTo(archive, kArchiveReadLimit);
  if (!bytes) {
    std::fprintf(stderr, "zodader: error: %s: %s\n", Shown(archive).c_str(), std::strerror(errno));
    return kExitUsage;
  }
  if (!MakeOutputFolder(o.out)) return kExitUsage;

  ExtractRequest request;
  request.archive = archive;
  request.folder = ArgumentPath(o.out);
  request.all = o.all;
  request.replace = o.force;
  // Ctrl-C (SIGTERM, SIGHUP) stops before the next file, as a conversion stops;
  // a second one ends at once and removes the file being written.
  std::atomic<int> cancel{0};
  // The request holds only a pointer, so cancel has to stay alive until ExtractArchiveFiles has
  // returned.
  request.cancel = &cancel;
  ExtractReport report;
  {
    // The inner block ends the life of signals right after the extraction, so it does not span the
    // printing of the report.
    const StopSignals signals(&cancel);
    report = ExtractArchiveFiles(*bytes, request);
  }

  // Printed before the refusal and the cancel are looked at, so what was collected up to a stop is
  // still shown.
  for (const ExtractProblem& p : report.problems) PrintProblem(p, request.folder);
  if (!report.existing.empty()) {
    // One line for all of them: a second run into the same folder meets every file.
    const size_t n = report.existing.size();
    // Only the first name is given: with n = 1 the line says "1 file already exists", with n = 3
    // it says "3 files already exist" and adds ", ..." after the name.
    std::fprintf(stderr,
                 "zodader: error: %zu file%s already exist%s in %s (%s%s), not replaced (use "
                 "--force to replace existing files)\n",
                 n, n == 1 ? "" : "s", n == 1 ? "s" : "", Shown(request.folder).c_str(),
                 TerminalSafe(report.existing.front(), TextBytes::kAscii).c_str(),
                 n == 1 ? "" : ", ...");
  }
  if (report.repeated > 0) {
    std::fprintf(stderr, "zodader: warning: %d entr%s left out: a later entry has the same name\n",
                 report.repeated, report.repeated == 1 ? "y" : "ies");
  }
  if (report.over_limit > 0) {
    // Shifting right by 20 divides by 1,048,576 and so turns bytes into MiB; the cast makes the
    // value fit %llu whatever type the constant has.
    std::fprintf(stderr,
                 "zodader: error: %d entr%s left out: the files written reach the limit of "
                 "%llu MiB\n",
                 report.over_limit, report.over_limit == 1 ? "y" : "ies",
                 static_cast<unsigned long long>(kExtractLimit >> 20));
  }
  // This refusal concerns the archive as a whole, unlike the one of a single entry in
  // PrintProblem. It ends the command without a result, with --json too.
  if (report.refusal != ArchiveRefusal::kNone) {
    std::fprintf(stderr, "zodader: error: %s: %s\n", Shown(archive).c_str(),
                 std::string(DescribeRefusal(report.refusal)).c_str());
    return kExitProblem;
  }
  // Tested after the refusal, so a report with both set ends as a problem. Files finished before
  // the stop are counted and not removed here.
  if (report.cancelled) {
    std::fprintf(stderr, "zodader: extract cancelled: %zu file(s) written into %s\n",
                 report.written.size(), Shown(request.folder).c_str());
    return kExitCancelled;
  }
  if (o.json) {
    JsonWriter json;
    json.BeginObject().Field("folder", o.out).Key("written").BeginArray();
    for (const std::string& f : report.written) json.String(f);
    json.EndArray()
        .Field("left_out", report.not_wanted)
        .Field("failed", report.failed())
        .EndObject();
    std::printf("%s\n", json.str().c_str());
  } else {
    std::printf("extracted %zu file(s) into %s, %d entr%s not in the scenario table left out\n",
                report.written.size(), Shown(request.folder).c_str(), report.not_wanted,
                report.not_wanted == 1 ? "y" : "ies");
  }
  // The same failed() goes into the JSON, so the exit status and the "failed" field agree.
  return report.failed() > 0 ? kExitProblem : kExitOk;
}

}  // namespace

// CLI11 fills the options while it parses, after this function has returned, so the callback
// shares ownership of them. status belongs to the caller and has to stay valid until then.
void AddExtractCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<ExtractOptions>();
  auto* cmd = app.add_subcommand("extract", "Unpack the scenario archive (for zodader list)");
  cmd->add_option("source", opts->source, "The game folder or its dat/seen.txt")->required();
  cmd->add_option("out", opts->out, "Folder for the scenario files (created if needed)")
      ->required();
  cmd->add_flag("--all", opts->all, "Every plain entry, not only the scenario table's names");
  cmd->add_flag("--force", opts->force, "Replace existing files");
  cmd->add_flag("--json", opts->json, "Print the result as one JSON object");
  cmd->callback([opts, status] { *status = RunExtract(*opts); });
}

}  // namespace zodader::cli
