// zodader extract: the scenario files of the archive, unpacked into a folder of
// the user's choice (for `zodader list`). Only the names of the scenario table
// unless --all; every file is created new, never through an existing file or
// link, unless --force allows replacing a regular file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/inspect_io.h"
#include "app/cli/terminal_ui.h"
#include "common/characters.h"
#include "common/files.h"
#include "inspect/json.h"
#include "scenario/archive.h"
#include "scenario/scenario_names.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

// With all unset, InScenarioTable picks the entries; with it set, IsPlainFileName does. The force
// flag selects the replacing path of WriteNew.
struct ExtractOptions {
  std::string source;
  std::string out;
  bool all = false;
  bool force = false;
  bool json = false;
};

// At most what the scenario table's files can take: 77 entries of 1 MiB.
constexpr uint64_t kExtractLimit = uint64_t{77} * kMaxUnpackedSize;

// True for a table name followed by .TXT, in any letter case. The length is compared first, which
// keeps both substr calls in range and rules out longer names: a table entry of 7 characters
// matches only names of 11.
bool InScenarioTable(std::string_view name) {
  for (std::string_view entry : ScenarioNameTable) {
    if (name.size() == entry.size() + 4 &&
        EqualsIgnoringAsciiCase(name.substr(0, entry.size()), entry) &&
        EqualsIgnoringAsciiCase(name.substr(entry.size()), ".TXT")) {
      return true;
    }
  }
  return false;
}

// Creates `path` exclusively, without following a link, and writes the bytes;
// with `replace`, writes them through a temporary file renamed onto the name.
// The reason on failure; a file this created and could not fill is removed.
std::string WriteNew(const fs::path& path, std::span<const uint8_t> bytes, bool replace) {
  if (replace) {
    const std::array<std::span<const uint8_t>, 1> pieces{bytes};
    return WriteFileAtomically(path, pieces) ? std::string() : std::string(std::strerror(errno));
  }
  // O_CREAT with O_EXCL makes the open fail with EEXIST if anything has the name, even a dangling
  // link. Checking beforehand instead would leave a gap in which the file could appear.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  std::string why;
  // write may take only part of the data, so the loop continues from the bytes already done. An
  // empty entry skips it and leaves an empty file.
  while (done < bytes.size() && why.empty()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A return of zero sets no errno, so it is reported as EIO; without that the loop could repeat
    // forever.
    if (n <= 0) {
      why = std::strerror(n < 0 ? errno : EIO);
    } else {
      done += static_cast<size_t>(n);
    }
  }
  // Some file systems report a failed write only at close. An earlier reason is kept, as it came
  // first.
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  // Reached only after the exclusive open succeeded, so the file removed is the one made here and
  // not one the user had.
  if (!why.empty()) ::unlink(path.c_str());
  return why;
}

int RunExtract(const ExtractOptions& o) {
  std::error_code ec;
  // A folder is searched for its archive; any other path is taken as the archive itself.
  const fs::path archive =
      fs::is_directory(o.source, ec) ? FindScenarioArchive(o.source) : fs::path(o.source);
  if (!fs::is_regular_file(archive, ec)) {
    std::fprintf(stderr, "zodader: error: %s: no scenario archive (dat/seen.txt)\n",
                 archive.string().c_str());
    return kExitUsage;
  }
  const auto bytes = ReadFileUpTo(archive, kArchiveReadLimit);
  if (!bytes) {
    std::fprintf(stderr, "zodader: error: %s: %s\n", archive.string().c_str(),
                 std::strerror(errno));
    return kExitUsage;
  }
  // Made only once the archive has been read, so a wrong source path leaves no empty folder
  // behind.
  if (!MakeOutputFolder(o.out)) return kExitUsage;
  std::vector<uint8_t> buffer(kEntryBufferSize);
  int written = 0, failed = 0, over_limit = 0;
  uint64_t total = 0;
  std::vector<std::string> files;
  // The cast matters where char is signed: a Shift-JIS lead byte such as 0x83 would be -125, fall
  // below 0x20 and count as a control character.
  const auto has_control = [](std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b < 0x20 || b == 0x7F;
    });
  };
  // As the conversion does: of entries sharing a name (letter case ignored) the
  // last is the one unpacked.
  const std::map<std::string, ChosenEntry> chosen =
      ChooseArchiveEntries(*bytes, [&o](std::string_view name) {
        return o.all ? IsPlainFileName(name) : InScenarioTable(name);
      });
  int repeated = 0;
  WalkControl control;
  // Only the chosen entries are unpacked, and none once the limit is reached.
  control.wanted = [&](size_t index, std::string_view name) {
    const auto it = chosen.find(FoldedEntryName(name));
    if (it == chosen.end()) return false;
    // If entries 3 and 9 share a name, last is 9: entry 3 is counted as repeated and entry 9 is
    // unpacked.
    if (it->second.last != index) {
      ++repeated;
      return false;
    }
    if (total >= kExtractLimit) {
      ++over_limit;
      return false;
    }
    return true;
  };
  const ArchiveWalk walk = WalkScenarioArchive(
      *bytes, buffer,
      [&](const ArchiveEntryView& e) {
        const std::string name(e.raw_name);
        // Entries that could not be unpacked and names with control characters both end here. The
        // name goes through TerminalSafe because it comes straight from the archive.
        if (!e.ok() || has_control(name)) {
          std::fprintf(stderr, "zodader: warning: entry %zu (%s) left out: %s\n", e.index,
                       TerminalSafe(name, TextBytes::kAscii).c_str(),
                       e.ok() ? "the name holds control characters"
                              : std::string(DescribeRefusal(e.refusal)).c_str());
          ++failed;
          return;
        }
        // The size is known only after unpacking, so the entry that would cross the limit is
        // caught here. Raising total to the limit makes the wanted callback turn down the rest,
        // even entries small enough to fit.
        if (total + e.bytes.size() > kExtractLimit) {
          ++over_limit;
          total = kExtractLimit;  // the limit is reached: nothing more is unpacked
          return;
        }
        const fs::path target = fs::path(o.out) / name;
        std::error_code same_ec;
        // With --force, an entry could otherwise replace the very archive it came from. Comparing
        // the files themselves also catches another spelling or a link; a target that does not
        // exist yet yields an error and false, and is written normally.
        if (fs::equivalent(target, archive, same_ec)) {
          std::fprintf(stderr, "zodader: error: %s: left out, it is the archive being read\n",
                       TerminalSafe(target.string(), TextBytes::kUtf8).c_str());
          ++failed;
          return;
        }
        const std::string why = WriteNew(target, e.bytes, o.force);
        if (!why.empty()) {
          std::fprintf(
              stderr, "zodader: error: %s: %s%s\n",
              TerminalSafe(target.string(), TextBytes::kUtf8).c_str(), why.c_str(),
              o.force || errno != EEXIST ? "" : " (use --force to replace existing files)");
          ++failed;
          return;
        }
        // Only a complete file counts towards the limit and enters the JSON list; the failures
        // above return before this.
        ++written;
        total += e.bytes.size();
        files.push_back(name);
      },
      control);
  const int skipped = static_cast<int>(walk.entries_not_wanted) - repeated - over_limit;
  if (repeated > 0) {
    std::fprintf(stderr, "zodader: warning: %d entr%s left out: a later entry has the same name\n",
                 repeated, repeated == 1 ? "y" : "ies");
  }
  if (over_limit > 0) {
    std::fprintf(stderr,
                 "zodader: error: %d entr%s left out: the files written reach the limit of "
                 "77 MiB\n",
                 over_limit, over_limit == 1 ? "y" : "ies");
    // Entries lost to the limit count as failures, so the command ends with kExitProblem even if
    // every file it wrote is complete.
    failed += over_limit;
  }
  // This refusal concerns the archive as a whole, unlike the per-entry ones above. Files already
  // written stay in the folder, and no closing summary or JSON is printed.
  if (walk.refusal != ArchiveRefusal::kNone) {
    std::fprintf(stderr, "zodader: error: %s: %s\n", archive.string().c_str(),
                 std::string(DescribeRefusal(walk.refusal)).c_str());
    return kExitProblem;
  }
  if (o.json) {
    JsonWriter json;
    json.BeginObject().Field("folder", o.out).Key("written").BeginArray();
    for (const std::string& f : files) json.String(f);
    json.EndArray().Field("left_out", skipped).Field("failed", failed).EndObject();
    std::printf("%s\n", json.str().c_str());
  } else {
    std::printf("extracted %d file(s) into %s, %d entr%s not in the scenario table left out\n",
                written, o.out.c_str(), skipped, skipped == 1 ? "y" : "ies");
  }
  return failed > 0 ? kExitProblem : kExitOk;
}

}  // namespace

void AddExtractCommand(CLI::App& app, int* status) {
  // Shared with the callback, which CLI11 runs after this function has returned.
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
