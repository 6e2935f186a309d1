// The Palm OS record database (PDB) container shared by ulvpdt.pdb and ulvseen.pdb:
// a 78-byte header, 8-byte record entries, a 2-byte gap, the records' bytes and a
// 4-byte tail, all big-endian. The writer builds the bytes in memory; the reader
// is bounds-checked and serves the tests and the render command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"

namespace zodader {

inline constexpr size_t kPdbHeaderSize = 78;
inline constexpr size_t kPdbEntrySize = 8;
inline constexpr size_t kPdbGapSize = 2;
inline constexpr size_t kPdbTailSize = 4;

// A header template: every byte as written except the record count (76-77).
using PdbHeader = std::array<uint8_t, kPdbHeaderSize>;

namespace pdb_detail {
constexpr PdbHeader MakeHeader(std::string_view name, std::string_view type,
                               std::string_view creator) {
  PdbHeader h{};
  for (size_t i = 0; i < name.size() && i < 31; ++i) h[i] = static_cast<uint8_t>(name[i]);
  // Creation and modification dates: the constant 0xAF000000 (1997-01-13 15:06:40).
  h[36] = 0xAF;
  h[40] = 0xAF;
  for (size_t i = 0; i < 4; ++i) {
    h[60 + i] = static_cast<uint8_t>(type[i]);
    h[64 + i] = static_cast<uint8_t>(creator[i]);
  }
  return h;
}
}  // namespace pdb_detail

// The type of the image database, as its header holds it.
inline constexpr std::string_view kImageDbType{"aC18"};

inline constexpr PdbHeader IMAGE_DB_HEADER =
    pdb_detail::MakeHeader("Tavixrune pdt File", kImageDbType, "Tavx");
inline constexpr PdbHeader SCENARIO_DB_HEADER =
    pdb_detail::MakeHeader("Tavixrune seen File", "aSNX", "Tavx");

// Unique IDs are 24-bit; both databases count theirs from this base.
inline constexpr uint32_t kPdbUniqueIdBase = 0x34F300;

// The largest record a Palm device can install: the Memory Manager's largest
// chunk. The converters still write a longer record, but warn about it and count it.
inline constexpr size_t kPalmRecordLimit = 65505;

// One record entry as a writer keeps it: the record's position in the data block
// and its unique ID. The file offset is computed when the file is written.
struct PdbRecordEntry {
  uint32_t data_position;
  uint32_t unique_id;
};

// File offset of record entry i.
constexpr uint64_t PdbEntryOffset(size_t i) {
  return kPdbHeaderSize + kPdbEntrySize * static_cast<uint64_t>(i);
}

// Offset of the first data byte when `entry_count` entries are written.
constexpr size_t PdbDataStart(size_t entry_count) {
  return kPdbHeaderSize + kPdbEntrySize * entry_count + kPdbGapSize;
}

// Everything before the data block: the header with `record_count` filled in,
// the entries at offset PdbDataStart + data position (attribute byte 0, 3-byte
// unique ID), and the gap. Data positions are counted from the start of the
// whole data block (all pieces one after another); for the scenario database the
// caller adds the code block's length to the text records' positions.
// nullopt when the entries cannot describe `data_length` bytes: a position past
// the data, positions that decrease (readers size a record by the next offset),
// a count over 65535, a unique ID over 24 bits, or offsets beyond 32 bits.
std::optional<std::vector<uint8_t>> BuildPdbPrefix(const PdbHeader& header,
                                                   std::span<const PdbRecordEntry> entries,
                                                   uint32_t record_count, size_t data_length);

// The complete file: prefix, the data pieces in order, the 4-byte tail.
std::optional<std::vector<uint8_t>> BuildPdbFile(const PdbHeader& header,
                                                 std::span<const PdbRecordEntry> entries,
                                                 uint32_t record_count,
                                                 std::span<const std::span<const uint8_t>> data);

// Writes the database to `path` through a temporary file renamed into place.
// `data` is the data block as consecutive pieces (the scenario database passes
// its code block and its text block, the image database each record). False when the entries are
// refused (see BuildPdbPrefix) or the file cannot be created or written; then
// nothing at `path` has changed.
bool WritePdbFile(const std::filesystem::path& path, const PdbHeader& header,
                  std::span<const PdbRecordEntry> entries, uint32_t record_count,
                  std::span<const std::span<const uint8_t>> data);

// A database as read back.
struct PdbEntryInfo {
  uint32_t offset;
  uint8_t attributes;
  uint32_t unique_id;
};

struct PdbContents {
  std::string name;     // up to the first NUL of the 32-byte field
  std::string type;     // 4 bytes
  std::string creator;  // 4 bytes
  uint16_t record_count = 0;
  std::vector<PdbEntryInfo> entries;  // the `record_count` counted entries
  // An entry after the counted ones, present when the space before the first
  // record's data leaves room for it (the image database's end entry).
  std::optional<PdbEntryInfo> end_entry;
  // Record i runs from its offset to the next entry's offset (the end entry's for
  // the last record when there is one, else the end of the file).
  std::vector<std::span<const uint8_t>> records;
};

// A database written while its records are still being made: each piece of
// the data block goes to a temporary file as it is added, behind the room its
// prefix takes, and the system is asked to start putting it on disk; Finish
// writes the prefix and the tail and renames the file into place, like
// WritePdbFile with the same arguments. Until Finish succeeds nothing at the
// path changes; a stream destroyed without it removes its temporary file.
class PdbFileStream {
 public:
  // Room for `entry_count` entries before the data.
  PdbFileStream(const std::filesystem::path& path, size_t entry_count);
  PdbFileStream(const PdbFileStream&) = delete;
  PdbFileStream& operator=(const PdbFileStream&) = delete;

  // False once the file could not be made or written.
  bool ok() const { return writer_.ok(); }
  void Append(std::span<const uint8_t> piece);
  // False (the temporary file is then removed) when anything failed, when the
  // entries are refused (see BuildPdbPrefix) or are not as many as the room
  // made for them.
  bool Finish(const PdbHeader& header, std::span<const PdbRecordEntry> entries,
              uint32_t record_count);
  // Finish in two steps: Seal writes the header, the entries and the tail and
  // puts the whole file on disk (slow: it may run on another thread ahead of
  // time); Commit then only renames it into place. A failing Seal removes the
  // temporary file, as Finish does; Commit after it is false.
  bool Seal(const PdbHeader& header, std::span<const PdbRecordEntry> entries,
            uint32_t record_count);
  bool Commit();

 private:
  AtomicFileWriter writer_;
  size_t entry_count_;
  size_t data_length_ = 0;
  size_t written_back_ = 0;  // data bytes handed to StartWriteback
};

// nullopt for a file shorter than its header and entries, an offset before the
// entries or past the end of the file, or offsets that decrease.
std::optional<PdbContents> ReadPdb(std::span<const uint8_t> bytes);

}  // namespace zodader
