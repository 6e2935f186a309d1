// zodader info: the header, the record table and what each record holds.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/inspect_io.h"
#include "app/cli/terminal_ui.h"
#include "image/picture_mode.h"
#include "inspect/info.h"

namespace zodader::cli {
namespace {

// Reads each database named on the command line, has DescribeDatabase turn its bytes into a
// DatabaseInfo, and prints that as text or gathers it into one JSON document. RunInfo drives the
// loop and keeps the exit status, while PrintText and PrintJson format a single description. Text
// goes out file by file, JSON once at the end, because the files share one writer. A file that
// cannot be read ends the run; one that is too short or damaged only marks the status, and the
// loop goes on.
struct InfoOptions {
  std::vector<std::string> files;
  bool json = false;
};

// Prints a summary line, the counts that belong to the kind, then one line for each record. The
// header's name, type and creator can hold arbitrary bytes, so they are escaped as ASCII, and the
// path as UTF-8.
void PrintText(const std::string& path, const DatabaseInfo& d) {
  std::printf(
      "%s: %s database \"%s\", type \"%s\", creator \"%s\", %u records counted, %zu "
      "entries, %zu bytes\n",
      TerminalSafe(path, TextBytes::kUtf8).c_str(), DatabaseKindName(d.kind),
      TerminalSafe(d.name, TextBytes::kAscii).c_str(),
      TerminalSafe(d.type, TextBytes::kAscii).c_str(),
      TerminalSafe(d.creator, TextBytes::kAscii).c_str(), d.record_count, d.entries, d.file_size);
  if (d.kind == DatabaseKind::kImage) {
    std::printf("  %zu placeholders, %zu damaged\n", d.placeholders, d.damaged);
  }
  if (d.kind == DatabaseKind::kScenario) {
    std::printf("  %zu split files, %zu texts\n", d.split_files, d.texts);
  }
  std::printf("  %zu records over the Palm limit of %zu bytes\n", d.over_limit, kPalmRecordLimit);
  for (const RecordInfo& r : d.records) {
    // The line is left open here: the parts for the kind are added below and the last printf of
    // the loop ends it. In a database of another kind a record shows just index, offset, size, id
    // and the two marks.
    std::printf("  %5zu  offset 0x%08X  %6zu bytes  id 0x%06X%s%s", r.index, r.offset, r.size,
                r.unique_id, r.over_limit ? "  OVER LIMIT" : "",
                r.past_end ? "  PAST THE END OF THE FILE" : "");
    if (d.kind == DatabaseKind::kImage) {
      std::printf("  %-9s %s", r.name.c_str(), r.content.c_str());
      if (r.content == "picture") {
        // Null means that the byte names no known mode. It is then shown as a number, so an
        // unknown 200 would read "mode byte 200".
        const PictureMode* picture_mode = PictureModeOfHeaderByte(r.mode_byte);
        const std::string mode = picture_mode != nullptr
                                     ? std::string(picture_mode->name)
                                     : "mode byte " + std::to_string(r.mode_byte);
        std::printf(" %s %dx%d%s", mode.c_str(), r.width, r.height, r.masked ? " masked" : "");
      }
    }
    // The file name appears only if the record has one, and the count only for the role "text".
    // PrintJson leaves fields out under the same conditions.
    if (d.kind == DatabaseKind::kScenario) {
      std::printf("  %s", r.role.c_str());
      if (!r.file.empty()) std::printf(" %s", r.file.c_str());
      if (r.role == "text") std::printf(", %zu texts", r.texts);
    }
    std::printf("\n");
  }
}

// Appends one object to a writer that already stands inside the "files" array, and closes exactly
// what it opens so that the next file can follow. Strings are passed on without TerminalSafe.
// Unlike the text, the counts for pictures and scenarios are written whatever the kind is.
void PrintJson(JsonWriter& json, const std::string& path, const DatabaseInfo& d) {
  json.BeginObject()
      .PathField("path", path)
      .Field("database", std::string(DatabaseKindName(d.kind)))
      .Field("name", d.name)
      .Field("type", d.type)
      .Field("creator", d.creator)
      .Field("record_count", d.record_count)
      .Field("entries", d.entries)
      .Field("file_size", d.file_size)
      .Field("over_limit", d.over_limit)
      .Field("placeholders", d.placeholders)
      .Field("damaged", d.damaged)
      .Field("split_files", d.split_files)
      .Field("texts", d.texts)
      .Key("container_faults")
      .BeginArray();
  for (const std::string& fault : d.container_faults) json.String(fault);
  json.EndArray().Key("records").BeginArray();
  for (const RecordInfo& r : d.records) {
    json.BeginObject()
        .Field("index", r.index)
        .Field("offset", r.offset)
        .Field("size", r.size)
        .Field("unique_id", r.unique_id)
        .Field("over_limit", r.over_limit)
        .Field("past_end", r.past_end);
    if (d.kind == DatabaseKind::kImage) {
      json.Field("name", r.name).Field("content", r.content);
      // Readers of the JSON must expect these fields to be absent: width and height, for instance,
      // exist only where content is "picture".
      if (r.content == "picture") {
        json.Field("mode_byte", r.mode_byte)
            .Field("width", r.width)
            .Field("height", r.height)
            .Field("masked", r.masked);
      }
    }
    if (d.kind == DatabaseKind::kScenario) {
      json.Field("role", r.role);
      if (!r.file.empty()) json.Field("file", r.file);
      if (r.role == "text") json.Field("texts", r.texts);
    }
    json.EndObject();
  }
  json.EndArray().EndObject();
}

int RunInfo(const InfoOptions& o) {
  // Opened without --json as well; nothing is then added to it and it is not printed.
  JsonWriter json;
  json.BeginObject().Key("files").BeginArray();
  int status = kExitOk;
  for (const std::string& path : o.files) {
    const auto bytes = ReadInputFile(ArgumentPath(path));
    // Returns before the JSON is printed, so with --json the descriptions gathered so far are
    // dropped, while in text mode those of earlier files are already out.
    if (!bytes) return kExitUsage;
    const auto info = DescribeDatabase(*bytes);
    if (!info) {
      std::fprintf(stderr, "zodader: error: %s: shorter than a database header\n",
                   TerminalSafe(path, TextBytes::kUtf8).c_str());
      status = kExitProblem;
      // The file gets no object in the JSON, so the array can be shorter than the argument list:
      // two files, one of them too short, give one object.
      continue;
    }
    // status is raised to kExitProblem and not set back by a later good file, so one bad database
    // decides the exit code. Its description is still printed below.
    if (info->kind == DatabaseKind::kOther || info->damaged > 0) status = kExitProblem;
    // A header and entries that disagree with the file: each cause once.
    for (const std::string& fault : info->container_faults) {
      std::fprintf(stderr, "zodader: warning: %s: %s (see zodader verify)\n",
                   TerminalSafe(path, TextBytes::kUtf8).c_str(),
                   TerminalSafe(fault, TextBytes::kUtf8).c_str());
      status = kExitProblem;
    }
    if (o.json) {
      PrintJson(json, path, *info);
    } else {
      PrintText(path, *info);
    }
  }
  if (o.json) std::printf("%s\n", json.EndArray().EndObject().str().c_str());
  return status;
}

}  // namespace

// The callback holds a copy of the shared pointer, which keeps the options alive until CLI11 has
// parsed into them and runs it.
void AddInfoCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<InfoOptions>();
  auto* cmd = app.add_subcommand("info", "Show the header and the records of databases");
  cmd->add_option("files", opts->files, "ulvpdt.pdb / ulvseen.pdb files")->required();
  cmd->add_flag("--json", opts->json, "Print the result as one JSON object");
  cmd->callback([opts, status] { *status = RunInfo(*opts); });
}

}  // namespace zodader::cli
