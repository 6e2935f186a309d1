// zodader extract's work: the scenario files of an archive unpacked into a
// folder of the user's choice, each written whole through the atomic writer,
// never through an existing file or link unless replacing is allowed.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/archive.h"
#include "scenario/scenario_names.h"

namespace zodader {

// At most what the scenario table's files can take: each at most 1 MiB.
inline constexpr uint64_t kExtractLimit = uint64_t{ScenarioNameTable.size()} * kMaxUnpackedSize;

struct ExtractRequest {
  std::filesystem::path archive;  // the archive's path: never written over
  std::filesystem::path folder;   // where the files go (it exists)
  bool all = false;               // every plain entry, not only the scenario table's names
  bool replace = false;           // an existing file of an entry's name is replaced
  const std::atomic<int>* cancel = nullptr;  // checked before each entry
};

// An entry left out for a reason of its own.
struct ExtractProblem {
  enum class Kind {
    kRefused,            // the archive's entry is damaged (`refusal`)
    kControlCharacters,  // its name holds control characters
    kIsTheArchive,       // its file would be the archive being read
    kWriteFailed,        // the file could not be written (`reason`, the system's)
  };
  Kind kind = Kind::kRefused;
  size_t index = 0;  // the entry's place in the archive
  std::string name;  // the entry's name as the archive spells it
  ArchiveRefusal refusal = ArchiveRefusal::kNone;
  std::string reason;
};

struct ExtractReport {
  std::vector<std::string> written;  // names, in archive order
  std::vector<ExtractProblem> problems;
  // Entries not written because a file of their name exists (replace off).
  std::vector<std::string> existing;
  int repeated = 0;    // entries left out: a later entry has the same name
  int over_limit = 0;  // entries left out: the files written reached kExtractLimit
  int not_wanted = 0;  // entries not in the scenario table (without `all`)
  ArchiveRefusal refusal = ArchiveRefusal::kNone;  // the whole archive is damaged
  bool cancelled = false;

  // Entries that should have been written and were not.
  int failed() const { return static_cast<int>(problems.size() + existing.size()) + over_limit; }
};

// Unpacks the wanted entries of `archive_bytes` into `request.folder`. As the
// conversion does, of entries sharing a name (letter case ignored) only the last
// is unpacked; a cancel stops before the next entry and leaves no partial file.
// The temporary files a killed extraction left of the wanted names go first
// (see RemoveStaleTemporaries).
ExtractReport ExtractArchiveFiles(std::span<const uint8_t> archive_bytes,
                                  const ExtractRequest& request);

}  // namespace zodader
