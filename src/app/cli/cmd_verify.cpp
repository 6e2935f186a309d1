// zodader verify: every check a player depends on, over the databases of an
// output folder or the files named.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/inspect_io.h"
#include "app/cli/terminal_ui.h"
#include "common/files.h"
#include "inspect/verify.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

struct VerifyOptions {
  std::vector<std::string> paths;
  bool json = false;
  bool verbose = false;
};

// Without -v this many findings are listed; their consequences are counted.
constexpr size_t kListedFindings = 100;

// The files to check: the databases of a folder, or the files themselves.
std::optional<std::vector<fs::path>> Inputs(const std::vector<std::string>& paths) {
  // One argument may add no entry, one or two, and the order of the arguments is kept.
  std::vector<fs::path> files;
  for (const std::string& arg : paths) {
    const fs::path p = ArgumentPath(arg);
    std::error_code ec;
    // A path that does not exist is no directory either, so it is passed on here and refused later
    // by ReadInputFile, which names it.
    if (!fs::is_directory(p, ec)) {
      files.push_back(p);
      continue;
    }
    // Compared per argument, so that files found for an earlier argument do not hide a folder that
    // holds neither database. One of the two is enough.
    const size_t before = files.size();
    for (const char* name : {"ulvpdt.pdb", "ulvseen.pdb"}) {
      if (auto found = FindPathIgnoringCase(p, name)) files.push_back(*found);
    }
    if (files.size() == before) {
      std::fprintf(stderr, "zodader: error: %s: holds neither ulvpdt.pdb nor ulvseen.pdb\n",
                   TerminalSafe(arg, TextBytes::kUtf8).c_str());
      return std::nullopt;
    }
  }
  return files;
}

// Checks the files in order and goes on after one with problems, but stops with kExitUsage at the
// first that cannot be read. Text is printed file by file; JSON is gathered in one writer and
// printed only at the end, so such a stop leaves no partial JSON on standard output.
int RunVerify(const VerifyOptions& o) {
  const auto files = Inputs(o.paths);
  if (!files) return kExitUsage;
  JsonWriter json;
  json.BeginObject().Key("files").BeginArray();
  bool all_ok = true;
  for (const fs::path& path : *files) {
    const auto bytes = ReadInputFile(path);
    if (!bytes) return kExitUsage;
    const VerifyReport report = VerifyDatabase(*bytes);
    all_ok = all_ok && report.ok();
    if (o.json) {
      json.BeginObject()
          .PathField("path", path.string())
          .Field("database", std::string(DatabaseKindName(report.kind)))
          .Field("records", report.records)
          .Field("ok", report.ok())
          .Field("problem_count", report.problem_count)
          .Key("problems")
          .BeginArray();
      for (const Finding& f : report.findings) {
        ProblemJson(json, f.problem, f.following, f.consequences);
      }
      json.EndArray().Field("unkept", report.unkept_findings).EndObject();
      continue;
    }
    std::printf(
        "%s: %s database, %zu entries: %s\n", TerminalSafe(path.string(), TextBytes::kUtf8).c_str(),
        DatabaseKindName(report.kind), report.records,
        report.ok() ? "ok" : (std::to_string(report.problem_count) + " problem(s)").c_str());
    const auto line = [](const char* indent, const Problem& p) {
      std::printf("%s%s\n", indent, TerminalSafe(DescribeProblem(p), TextBytes::kUtf8).c_str());
    };
    size_t listed = 0;
    // Counts what the closing line reports. With 102 findings, 5 unkept, and the last two followed
    // by 0 and 3 problems, it becomes 5 + 1 + 4 = 10.
    size_t unlisted = report.unkept_findings;
    for (const Finding& f : report.findings) {
      if (!o.verbose && listed == kListedFindings) {
        unlisted += 1 + f.following;
        continue;
      }
      ++listed;
      line("  ", f.problem);
      if (f.following == 0) continue;
      if (o.verbose) {
        for (const Problem& p : f.consequences) line("      ", p);
        // Fewer consequences may be kept than were counted: 8 kept of 12 prints "and 4 more". The
        // test also keeps the unsigned subtraction from wrapping.
        if (f.consequences.size() < f.following) {
          std::printf("      ... and %zu more, counted and not kept\n",
                      f.following - f.consequences.size());
        }
      } else {
        std::printf("    %zu problem(s) follow from it (-v lists them)\n", f.following);
      }
    }
    if (unlisted > 0) {
      // With -v the loop skips no finding, so the rest is just the unkept ones, which -v could not
      // list.
      std::printf("  ... and %zu more problem(s)%s\n", unlisted,
                  o.verbose ? ", counted and not kept" : " (-v lists them)");
    }
  }
  if (o.json) std::printf("%s\n", json.EndArray().Field("ok", all_ok).EndObject().str().c_str());
  return all_ok ? kExitOk : kExitProblem;
}

}  // namespace

void AddVerifyCommand(CLI::App& app, int* status) {
  // Parsing happens after this function has returned, and the options write into these fields by
  // reference. The callback's copy of the pointer keeps them alive until then; `status` must
  // outlive the parse too.
  auto opts = std::make_shared<VerifyOptions>();
  auto* cmd = app.add_subcommand(
      "verify",
      "Check ulvpdt.pdb / ulvseen.pdb (an output folder or the files) as a player reads them");
  cmd->add_option("paths", opts->paths, "An output folder, or database files")->required();
  cmd->add_flag("--json", opts->json, "Print the result as one JSON object");
  cmd->add_flag("-v,--verbose", opts->verbose,
                "List every problem, those that follow from another included");
  cmd->callback([opts, status] { *status = RunVerify(*opts); });
}

}  // namespace zodader::cli
