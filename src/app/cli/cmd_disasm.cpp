// zodader disasm: the scenario database's output code as text.
#include <cstdio>
#include <memory>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/inspect_io.h"
#include "app/cli/terminal_ui.h"
#include "inspect/disasm.h"

namespace zodader::cli {
namespace {

struct DisasmOptions {
  std::string database;
  // Empty means every scenario file in the database.
  std::string file;
  bool sjis = false;
  bool json = false;
};

// Checks that the input is a scenario database, then lists its code either collected into one JSON
// object or line by line as it is decoded.
int RunDisasm(const DisasmOptions& o) {
  const auto bytes = ReadInputFile(ArgumentPath(o.database));
  if (!bytes) return kExitUsage;
  const auto db = ReadDatabase(*bytes);
  if (!db || db->kind != DatabaseKind::kScenario) {
    // The three middle strings depend on whether a header could be read: without one they give
    // "shorter than a database header" and two empty strings, with one "type DATA with abcd", for
    // example. Type and creator come from the file, hence TerminalSafe.
    std::fprintf(stderr,
                 "zodader: error: %s: not a scenario database (%s%s%s, expected aSNX with Tavx)\n",
                 o.database.c_str(), db ? "type " : "shorter than a database header",
                 db ? TerminalSafe(db->type, TextBytes::kAscii).c_str() : "",
                 db ? (" with " + TerminalSafe(db->creator, TextBytes::kAscii)).c_str() : "");
    return kExitUsage;
  }
  const ShowText show = [&o](std::string_view t) {
    return o.sjis ? std::string(t) : ShiftJisToUtf8(t);
  };
  // Starts as success and is only ever lowered: one file with an error makes the whole run
  // kExitProblem, and later good files do not reset it.
  int status = kExitOk;
  JsonWriter json(!o.sjis);
  json.BeginObject().Key("files").BeginArray();
  const TextBytes shown_as = o.sjis ? TextBytes::kShiftJis : TextBytes::kUtf8;
  bool written = true;
  ListingSink sink;
  // This branch holds all listings in memory, since "error" has to be written before the lines it
  // belongs to.
  if (o.json) {
    // The JSON object names each file's problem before its lines.
    const auto listings = Disassemble(*db, o.file, show);
    if (listings.empty()) {
      std::fprintf(stderr, "zodader: error: %s: no code records%s%s\n", o.database.c_str(),
                   o.file.empty() ? "" : " for ", o.file.c_str());
      return kExitUsage;
    }
    for (const FileListing& f : listings) {
      if (!f.error.empty()) status = kExitProblem;
      json.BeginObject().Field("file", f.file).Field("error", f.error).Key("lines").BeginArray();
      for (const std::string& line : f.lines) json.String(line);
      json.EndArray().EndObject();
    }
    std::printf("%s\n", json.EndArray().EndObject().str().c_str());
    return status;
  } else {
    // Printed as they come: the memory does not grow with the code.
    sink.begin = [&](const std::string& file) {
      // Once a printf has failed, the && skips all further output, so a closed pipe or full disk
      // does not bring a failure for each line. Decoding still runs to its end.
      written = written && std::printf("%s:\n", file.c_str()) >= 0;
    };
    sink.line = [&](const std::string& line) {
      written = written && std::printf("%s\n", TerminalSafe(line, shown_as).c_str()) >= 0;
    };
    sink.end = [&status](const std::string& error) {
      if (!error.empty()) status = kExitProblem;
    };
  }
  const size_t files = Disassemble(*db, o.file, show, sink);
  // Known only after the call, but nothing has been printed by then, as no file was begun. With
  // --file this usually means that no record has that name.
  if (files == 0) {
    std::fprintf(stderr, "zodader: error: %s: no code records%s%s\n", o.database.c_str(),
                 o.file.empty() ? "" : " for ", o.file.c_str());
    return kExitUsage;
  }
  // A failed write outranks a problem in the code, because the listing the user holds is
  // incomplete.
  if (!written) return kExitWriteFailed;
  return status;
}

}  // namespace

// As with the other commands, the lambda's shared_ptr keeps the options alive until parsing fills
// them and runs it.
void AddDisasmCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<DisasmOptions>();
  auto* cmd =
      app.add_subcommand("disasm", "List the output code of ulvseen.pdb, one instruction a line");
  cmd->add_option("database", opts->database, "The scenario database (ulvseen.pdb)")->required();
  cmd->add_option("--file", opts->file, "Only this scenario file (SEENnnn)");
  cmd->add_flag("--sjis", opts->sjis, "Show texts as their Shift-JIS bytes (default: UTF-8)");
  cmd->add_flag("--json", opts->json, "Print the listing as one JSON object");
  cmd->callback([opts, status] { *status = RunDisasm(*opts); });
}

}  // namespace zodader::cli
