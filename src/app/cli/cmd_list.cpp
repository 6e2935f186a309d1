#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/console.h"
#include "app/cli/terminal_ui.h"
#include "common/files.h"
#include "listing/listing.h"
#include "scenario/reader.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

struct ListOptions {
  std::vector<std::string> files;
  bool utf8 = false;
  bool sjis = false;
};

int RunList(const ListOptions& o) {
  TerminalUi ui;  // "level!=0" becomes a warning naming the file and the offset
  // UTF-8 for a terminal; Shift-JIS with CR LF, as seen.dmp holds it, into a
  // file or a pipe; either when asked for.
  const bool to_terminal = IsTerminal(stdout);
  const bool utf8 = o.utf8 || (!o.sjis && to_terminal);
  // A path that names no readable file is refused before anything is listed:
  // its listing would be that of an empty file, which it is not.
  for (const std::string& file : o.files) {
    std::error_code ec;
    const fs::file_status st = fs::status(ArgumentPath(file), ec);
    if (ec || !fs::exists(st)) {
      ui.Error(file + ": cannot read: " + (ec ? ec.message() : ErrorText(ENOENT)) +
               "; nothing listed");
      return kExitUsage;
    }
    if (!fs::is_regular_file(st)) {
      ui.Error(file + ": not a regular file; nothing listed");
      return kExitUsage;
    }
  }
  std::vector<uint8_t> buffer(kScenarioFileBytes);
  std::string text;
  int status = kExitOk;
  for (const std::string& file : o.files) {
    const fs::path path = ArgumentPath(file);
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    size_t loaded = 0;
    if (const auto n = ReadFileInto(path, buffer)) {
      loaded = *n;
    } else {
      // Listed as empty, as the listing does with a file it cannot open.
      std::fill(buffer.begin(), buffer.end(), uint8_t{0});
      const int error = errno;
      std::error_code type_ec;
      const bool regular = fs::is_regular_file(path, type_ec);
      ui.Error(file + ": cannot read: " +
               (regular || !fs::exists(path, type_ec) ? ErrorText(error) : "not a regular file") +
               "; listed as empty");
      status = kExitWriteFailed;
    }
    text.clear();
    ListingNotices notices;
    ListScenarioFile(buffer, loaded, path.stem().string(), &notices, text);
    for (const uint32_t offset : notices.unclosed_at) ui.ShowUnclosedExpression({file, offset});
    std::string bytes = utf8 ? ShiftJisToUtf8(text) : ToCrLf(text);
    // On a terminal the scenario's texts must not drive it: each line escaped.
    if (utf8 && to_terminal) bytes = TerminalSafeLines(bytes);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return kExitWriteFailed;
  }
  if (std::fflush(stdout) != 0) return kExitWriteFailed;
  return status;
}

}  // namespace

void AddListCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<ListOptions>();
  auto* cmd = app.add_subcommand(
      "list", "Print the developer listing of unpacked scenario files (SEENnnn.TXT)");
  cmd->add_option("files", opts->files, "Scenario files to list")->required();
  auto* utf8 =
      cmd->add_flag("--utf8", opts->utf8, "UTF-8 with LF line ends (the default on a terminal)");
  cmd->add_flag("--sjis", opts->sjis,
                "Shift-JIS with CR LF line ends, as seen.dmp (the default into a file or pipe)")
      ->excludes(utf8);
  cmd->callback([opts, status] { *status = RunList(*opts); });
}

}  // namespace zodader::cli
