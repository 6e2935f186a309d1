/*
 * Extracts in two passes over the same archive bytes. The first picks the entries to unpack and
 * keys them by folded name; the second walks the archive again, where a filter turns entries away
 * before unpacking and a callback checks and writes those that pass. Both update one report and
 * share a running total of written bytes, which is how a write in the callback can close the
 * filter for later entries.
 */
#include "scenario/extract_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "common/files.h"

namespace zodader {
namespace fs = std::filesystem;

namespace {

bool HasControlCharacters(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    // Plain char may be signed, and then bytes from 0x80 up would compare below 0x20 and flag
    // non-ASCII names.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// Writes the file whole; the system's reason when it could not, "" when done.
// Without `replace`, a file of the name that exists is `exists`.
std::string WriteEntry(const fs::path& target, std::span<const uint8_t> bytes, bool replace,
                       bool* exists) {
  *exists = false;
  std::error_code ec;
  // The link itself is examined, so even a dangling link counts as existing. If the lookup fails
  // for another reason, the commit decides.
  if (!replace && fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec) {
    *exists = true;
    return "File exists";
  }
  AtomicFileWriter writer(target);
  writer.Write(bytes);
  if (writer.Commit(replace ? AtomicFileWriter::Replace::kExisting
                            : AtomicFileWriter::Replace::kNever)) {
    return "";
  }
  // EIO stands in for a zero errno, whose text would read like success.
  const int error = errno != 0 ? errno : EIO;
  *exists = !replace && error == EEXIST;  // made meanwhile
  return std::strerror(error);
}

}  // namespace

ExtractReport ExtractArchiveFiles(std::span<const uint8_t> archive_bytes,
                                  const ExtractRequest& request) {
  ExtractReport report;
  const std::map<std::string, ChosenEntry> chosen =
      ChooseArchiveEntries(archive_bytes, [&request](std::string_view name) {
        return request.all ? IsPlainFileName(name) : IsScenarioTableFile(name);
      });
  // What a killed extraction into this folder left of the files it wanted.
  std::vector<std::string_view> names;
  for (const auto& [folded, entry] : chosen) names.push_back(entry.name);
  RemoveStaleTemporaries(request.folder, names);
  const EntryBuffer buffer;
  uint64_t total = 0;
  WalkControl control;
  control.stop = [&request] { return request.cancel != nullptr && request.cancel->load() != 0; };
  // Only the chosen entries are unpacked, and none once the limit is reached.
  control.wanted = [&](size_t index, std::string_view name) {
    const auto it = chosen.find(FoldedEntryName(name));
    if (it == chosen.end()) {
      ++report.not_wanted;
      return false;
    }
    // If entries 2 and 7 share a folded name, `last` is 7, so entry 2 is counted as repeated and
    // skipped.
    if (it->second.last != index) {
      ++report.repeated;
      return false;
    }
    if (total >= kExtractLimit) {
      ++report.over_limit;
      return false;
    }
    return true;
  };
  const ArchiveWalk walk = WalkScenarioArchive(
      archive_bytes, buffer.span(),
      [&](const ArchiveEntryView& e) {
        ExtractProblem problem;
        problem.index = e.index;
        problem.name = std::string(e.raw_name);
        if (!e.ok()) {
          problem.kind = ExtractProblem::Kind::kRefused;
          problem.refusal = e.refusal;
          report.problems.push_back(problem);
          return;
        }
        if (HasControlCharacters(problem.name)) {
          problem.kind = ExtractProblem::Kind::kControlCharacters;
          report.problems.push_back(problem);
          return;
        }
        // The filter sees only the total so far, so an entry that would cross the limit is caught
        // here, once its size is known.
        if (total + e.bytes.size() > kExtractLimit) {
          ++report.over_limit;
          total = kExtractLimit;  // the limit is reached: nothing more is unpacked
          return;
        }
        const fs::path target = request.folder / problem.name;
        std::error_code same_ec;
        // Compares file identity rather than spelling, so a link to the archive is caught too. A
        // target that does not exist yields false and goes on to be written.
        if (fs::equivalent(target, request.archive, same_ec)) {
          problem.kind = ExtractProblem::Kind::kIsTheArchive;
          report.problems.push_back(problem);
          return;
        }
        bool exists = false;
        const std::string why = WriteEntry(target, e.bytes, request.replace, &exists);
        // Tested before `why`, which is also non-empty for an existing file and would turn it into
        // a write failure.
        if (exists) {
          report.existing.push_back(problem.name);
          return;
        }
        if (!why.empty()) {
          problem.kind = ExtractProblem::Kind::kWriteFailed;
          problem.reason = why;
          report.problems.push_back(problem);
          return;
        }
        total += e.bytes.size();
        report.written.push_back(problem.name);
      },
      control);
  // Files written before a refusal or cancel stay in the folder and in `written`.
  report.refusal = walk.refusal;
  report.cancelled = walk.stopped;
  return report;
}

}  // namespace zodader
