// zodader diff: which records of two databases differ, and what that means.
#include <cstdio>
#include <memory>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/inspect_io.h"
#include "app/cli/terminal_ui.h"
#include "inspect/diff.h"

namespace zodader::cli {
namespace {

struct DiffOptions {
  std::string a, b;
  bool json = false;
  // Decides both how texts are produced and how they are later checked for the terminal.
  bool sjis = false;
};

// Reads both files whole, lets DiffDatabases compare them and prints the outcome. The status tells
// scripts the answer too: kExitOk for equal, kExitProblem for different, kExitUsage when no
// comparison was possible.
int RunDiff(const DiffOptions& o) {
  const auto a = ReadInputFile(ArgumentPath(o.a));
  const auto b = ReadInputFile(ArgumentPath(o.b));
  if (!a || !b) return kExitUsage;
  // Applied by the comparison to game texts, so `meaning` arrives already in the encoding chosen
  // by --sjis.
  const ShowText show = [&o](std::string_view t) {
    return o.sjis ? std::string(t) : ShiftJisToUtf8(t);
  };
  const auto d = DiffDatabases(*a, *b, show);
  if (!d) {
    // No result means one input was too short, but not which. Reading the first again settles it:
    // if it parses, the second is to blame; if both are short, only the first is named.
    const std::string& which = !ReadDatabase(*a) ? o.a : o.b;
    std::fprintf(stderr, "zodader: error: %s: shorter than a database header\n", which.c_str());
    return kExitUsage;
  }
  if (o.json) {
    JsonWriter json(!o.sjis);
    json.BeginObject()
        .Field("equal", d->equal)
        .Field("differences", d->header.size() + d->records.size())
        .Key("header")
        .BeginArray();
    for (const std::string& h : d->header) json.String(h);
    json.EndArray().Key("records").BeginArray();
    for (const RecordDifference& r : d->records) {
      json.BeginObject()
          .Field("record", r.record)
          .Field("size_a", r.size_a)
          .Field("size_b", r.size_b)
          .Field("first_byte", r.first_byte)
          .Field("meaning", r.meaning)
          .EndObject();
    }
    std::printf("%s\n", json.EndArray().EndObject().str().c_str());
  } else if (d->equal) {
    std::printf("equal\n");
  } else {
    // Has to match what `show` produced, or TerminalSafe would judge the bytes of a two-byte
    // character by the wrong encoding.
    const TextBytes shown_as = o.sjis ? TextBytes::kShiftJis : TextBytes::kUtf8;
    for (const std::string& h : d->header) std::printf("%s\n", TerminalSafe(h, shown_as).c_str());
    for (const RecordDifference& r : d->records) {
      std::printf("record %zu (%zu / %zu bytes) differs from byte %zu: %s\n", r.record, r.size_a,
                  r.size_b, r.first_byte, TerminalSafe(r.meaning, shown_as).c_str());
    }
    std::printf("%zu difference(s)\n", d->header.size() + d->records.size());
  }
  return d->equal ? kExitOk : kExitProblem;
}

}  // namespace

// The callback shares ownership of the options, which CLI11 fills only after this function has
// returned.
void AddDiffCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<DiffOptions>();
  auto* cmd = app.add_subcommand("diff", "Compare two databases record by record");
  cmd->add_option("a", opts->a, "First database")->required();
  cmd->add_option("b", opts->b, "Second database")->required();
  cmd->add_flag("--json", opts->json, "Print the result as one JSON object");
  cmd->add_flag("--sjis", opts->sjis, "Show texts as their Shift-JIS bytes (default: UTF-8)");
  cmd->callback([opts, status] { *status = RunDiff(*opts); });
}

}  // namespace zodader::cli
