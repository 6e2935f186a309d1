// The two databases as the inspection commands read them: the container read
// leniently (every entry that fits, each record's bytes where its offsets allow),
// which database it is, and how the scenario database's records divide into the
// code of each scenario file and the text records.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inspect/output_code.h"

namespace zodader {

enum class DatabaseKind : uint8_t { kOther, kImage, kScenario };

const char* DatabaseKindName(DatabaseKind kind);

// One thing found wrong: the record it concerns (none for the header and the
// file as a whole), the file offset of the byte at fault, and what was found
// against what was expected.
struct Problem {
  std::optional<size_t> record;
  uint64_t offset = 0;
  std::string what;
};

struct RawEntry {
  uint32_t offset = 0;
  uint8_t attributes = 0;
  uint32_t unique_id = 0;
};

struct Database {
  std::span<const uint8_t> bytes;
  DatabaseKind kind = DatabaseKind::kOther;
  std::string name;     // up to the first NUL of the 32-byte field
  std::string type;     // 4 bytes
  std::string creator;  // 4 bytes
  uint16_t record_count = 0;
  // The entries the layout has: the image database has one more than it counts
  // (its end entry), the scenario database as many as it counts. Only the
  // entries that fit in the file are read.
  std::vector<RawEntry> entries;
  size_t entries_wanted = 0;  // how many the layout has
  size_t data_start = 0;      // the first byte after the entries and the gap
  // Record i runs from entry i's offset to entry i + 1's (the last to the end of
  // the file); empty when the offsets do not allow it.
  std::vector<std::span<const uint8_t>> records;
  // The counted records, without the image database's end entry.
  size_t counted_records() const {
    return kind == DatabaseKind::kImage ? std::min<size_t>(record_count, records.size())
                                        : records.size();
  }
};

// nullopt only when the bytes are shorter than a header. Problems of the layout
// are appended to `problems` when it is given.
std::optional<Database> ReadDatabase(std::span<const uint8_t> bytes,
                                     std::vector<Problem>* problems = nullptr);

// A fault of the container that explains others, told first: the file ending
// inside its entries or its records, an entry count that disagrees with where
// the data starts, a single offset out of line with its neighbours. The
// problems that follow from it are those of the records it names and those
// without a record at file offsets from `area_from` on.
struct ContainerCause {
  enum class Kind : uint8_t { kEntriesCut, kStray, kCount, kFileCut };
  Kind kind = Kind::kStray;
  Problem problem;
  size_t records_from = SIZE_MAX;  // every record from this one on
  std::vector<size_t> records;     // and these
  uint64_t area_from = UINT64_MAX;
  bool Covers(const std::optional<size_t>& record, uint64_t offset) const;
};
struct ContainerDiagnosis {
  std::vector<ContainerCause> causes;
  // Entries whose offset is out of line with their neighbours'.
  std::vector<bool> stray;
  // The entries disagree with the file in another way: the last entry is not
  // where the file's 4-byte tail starts.
  std::optional<Problem> end_mismatch;
  bool ok() const { return causes.empty() && !end_mismatch; }
};
ContainerDiagnosis DiagnoseContainer(const Database& db);

// The records of the scenario database by role, told by their unique IDs
// (seendb/layout.h): the first and second code records of each scenario file
// and the text records, the last of them the end entry.
struct ScenarioFileRecords {
  size_t table_index = 0;       // position in the scenario name table
  std::vector<size_t> records;  // database record numbers, first then second
};
struct ScenarioLayout {
  std::vector<ScenarioFileRecords> files;  // in database order
  std::vector<size_t> text_records;        // text records 0 .. S - 1
  std::optional<size_t> end_entry;         // text record S
  TextRecords texts;                       // the bytes of text records 0 .. S - 1
};
ScenarioLayout MapScenarioRecords(const Database& db, std::vector<Problem>* problems = nullptr);

// The NUL-terminated texts of one text record (record 0 starts after its two
// zero bytes); a pad byte after the last text counts as none.
size_t CountTexts(std::span<const uint8_t> record, bool first_record);

}  // namespace zodader
