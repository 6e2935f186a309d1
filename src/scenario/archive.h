// The scenario archive `dat/seen.txt`: a directory of named entries, each a
// block packed with a small LZ scheme, unpacked into the folder `tmp` under the
// output folder.
//
// Layout (32-bit little-endian integers, offsets from the start of the archive):
//   archive  0..15 unused, 16 entry count (signed), 20..31 unused, 32.. directory
//   entry    0..15 NUL-terminated name, 16 block offset, 20..31 unused
//   block    0..7 unused, 8 unpacked size, 12 packed size (with this header),
//            16.. LZ stream
// The stream is groups of one flag byte (read from bit 7 down) and eight items:
// flag bit 1 = one literal byte, 0 = a little-endian word w copying (w & 0xF) + 2
// bytes from (w >> 4) + 1 bytes back, byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "job/context.h"
#include "scenario/reader.h"

namespace zodader {

inline constexpr size_t kArchiveReadLimit = 3 * 1024 * 1024;
inline constexpr size_t kMaxUnpackedSize = 1024 * 1024;
// A back reference is copied whole even when it carries the output past the
// unpacked size: it starts below that size and is at most 17 bytes long.
inline constexpr size_t kUnpackSlack = 17;
inline constexpr size_t kEntryBufferSize = kMaxUnpackedSize + kUnpackSlack;

inline constexpr size_t kArchiveHeaderSize = 32;
inline constexpr size_t kArchiveEntrySize = 32;
inline constexpr size_t kArchiveNameSize = 16;
inline constexpr size_t kBlockHeaderSize = 16;

// Why an entry (or the whole archive) was not extracted.
enum class ArchiveRefusal {
  kNone,
  kArchiveTooShort,       // fewer bytes than the entry count needs
  kNegativeCount,         // an entry count below zero
  kDirectoryTooLong,      // the directory runs past the bytes read
  kBadName,               // not a plain file name terminated within its field
  kBlockOutside,          // block header at an offset past the bytes read
  kPackedSizeOutside,     // the packed block runs past the bytes read
  kUnpackedTooLarge,      // unpacked size over kMaxUnpackedSize
  kReferenceBeforeStart,  // a back reference reaches before the output start
  kOutputTooSmall,        // caller's buffer cannot hold unpacked size + slack
};

std::string_view DescribeRefusal(ArchiveRefusal refusal);

struct UnpackResult {
  ArchiveRefusal refusal = ArchiveRefusal::kNone;
  size_t unpacked_size = 0;  // valid when refusal is kNone
  bool ok() const { return refusal == ArchiveRefusal::kNone; }
};

// Unpacks one packed block into `output`. `block` starts at the block header
// and may run on past the packed size (the rest of the archive): the item loop
// checks the packed size only after each item, so an item that begins inside
// the stream may take its last one or two bytes from behind it. Reading never
// goes past the end of `block`; a stream that runs out before the unpacked size
// is reached leaves zeros in the rest of output[0, unpacked size). `output`
// must hold at least unpacked size + 16 bytes; bytes past the unpacked size are
// scratch. Nothing outside `output` is written, whatever the bytes say.
//
// Groups that lie well inside the stream and the output are unpacked with wide
// copies, the rest item by item; the result (and every byte of `output` when
// the block is accepted) is that of the straightforward UnpackBlockReference
// (scenario/archive_reference.h).
UnpackResult UnpackBlock(std::span<const uint8_t> block, std::span<uint8_t> output);

// One directory entry as the archive walk sees it.
struct ArchiveEntryView {
  size_t index = 0;
  std::string_view raw_name;  // the name field up to its NUL (or all 16 bytes)
  ArchiveRefusal refusal = ArchiveRefusal::kNone;
  std::span<const uint8_t> bytes;  // the unpacked file when refusal is kNone
  bool ok() const { return refusal == ArchiveRefusal::kNone; }
};

struct ArchiveWalk {
  ArchiveRefusal refusal = ArchiveRefusal::kNone;  // whole-archive refusal
  int32_t entry_count = 0;                         // as stored
  size_t entries_visited = 0;
  size_t entries_not_wanted = 0;
  bool stopped = false;  // `stop` answered true
};

// Whether the archive's layout holds together, checked before anything is
// unpacked: the 32-byte header, a count that is not negative, the directory,
// and every entry's block header and packed block inside the file. The
// archive's bytes are those read (at most kArchiveReadLimit) of a file of
// `file_size` bytes: a block past the bytes read but inside a longer file is
// not damage (the extraction refuses that entry alone).
struct ArchiveLayout {
  ArchiveRefusal refusal = ArchiveRefusal::kNone;
  size_t entry = 0;    // the entry at fault, for kBlockOutside and kPackedSizeOutside
  std::string detail;  // what is wrong, in English
  bool ok() const { return refusal == ArchiveRefusal::kNone; }
};
ArchiveLayout CheckArchiveLayout(std::span<const uint8_t> archive, uint64_t file_size);

// Is `name` a plain file name that is safe to join to a folder?
bool IsPlainFileName(std::string_view name);

// What a walk asks of its caller besides the visit: `stop` is asked before each
// entry (a cancel ends the walk there), `wanted` after an entry's name has been
// checked; an entry that is not wanted is neither unpacked nor visited.
struct WalkControl {
  std::function<bool()> stop;
  std::function<bool(size_t index, std::string_view name)> wanted;
};

// A buffer of kEntryBufferSize bytes for WalkScenarioArchive, not zeroed: the
// unpacker reads only output bytes it wrote for the same entry and fills the
// rest of the unpacked size, so the pages past the largest file are never
// touched (a zeroed buffer made the whole MiB resident).
class EntryBuffer {
 public:
  EntryBuffer() : bytes_(std::make_unique_for_overwrite<uint8_t[]>(kEntryBufferSize)) {}
  std::span<uint8_t> span() const { return {bytes_.get(), kEntryBufferSize}; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

// Walks the archive bytes and unpacks every entry into `entry_buffer` (at least
// kEntryBufferSize bytes, reused for every entry), calling `visit` once per
// directory entry in archive order. The view's bytes are valid only during the
// call. Pure: no files, no allocation.
ArchiveWalk WalkScenarioArchive(std::span<const uint8_t> archive, std::span<uint8_t> entry_buffer,
                                const std::function<void(const ArchiveEntryView&)>& visit,
                                const WalkControl& control = {});

// A name as the archive's lookups compare it: ASCII letters in upper case.
std::string FoldedEntryName(std::string_view name);

// The entry each name takes when several entries share it (letter case
// ignored): the last one. Keyed by the folded name; `name` is the spelling of
// the first entry of that name. Only names `wanted` accepts (all without it);
// nothing is unpacked.
struct ChosenEntry {
  size_t last = 0;
  std::string name;
};
std::map<std::string, ChosenEntry> ChooseArchiveEntries(
    std::span<const uint8_t> archive, const std::function<bool(std::string_view)>& wanted);

// The same walk with every entry copied out, for tests and fuzzing.
struct ParsedArchiveEntry {
  std::string name;
  ArchiveRefusal refusal = ArchiveRefusal::kNone;
  std::vector<uint8_t> bytes;
};
struct ParsedArchive {
  ArchiveRefusal refusal = ArchiveRefusal::kNone;
  int32_t entry_count = 0;
  std::vector<ParsedArchiveEntry> entries;
};
ParsedArchive ParseScenarioArchive(std::span<const uint8_t> archive);

// `dat/seen.txt` under the game folder, whatever the letter case of its parts;
// the exact path when no such file exists (opening it then fails).
std::filesystem::path FindScenarioArchive(const std::filesystem::path& game_folder);

// The first kArchiveReadLimit bytes of the game's archive; nullopt when it
// cannot be opened or is not a regular file.
std::optional<std::vector<uint8_t>> ReadScenarioArchive(const std::filesystem::path& game_folder);

// One file an extraction wrote: its name in the working folder and its first
// kScenarioFileBytes bytes (all that any reader of a scenario file reads).
struct ExtractedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// What an extraction wrote: each file under the name it has in the working
// folder, found by its upper-case name, with its bytes kept in memory.
//
// The readers (the passes and the listing) take the bytes from here rather than
// reading the files back: they are the bytes just written into a folder of this
// run's own, so a read-back could only add 77 opens and reads per run, or see
// whatever someone else put there since. The files are still written, for the
// developer listing that leaves them behind.
struct ArchiveExtraction {
  bool opened = false;
  bool cancelled = false;
  int written = 0;      // files written
  int refused = 0;      // entries refused (diagnostic given)
  int not_created = 0;  // files the working folder could not take (still kept in memory)
  int not_wanted = 0;   // entries whose names nothing reads
  std::map<std::string, ExtractedFile> files;

  // The kept bytes of the file extracted as `name` (letter case ignored); nullopt
  // when this extraction wrote no such file.
  std::optional<std::span<const uint8_t>> Bytes(std::string_view name) const;
  // Copies as many of them as `buffer` holds and answers how many that is.
  std::optional<size_t> Read(std::string_view name, std::span<uint8_t> buffer) const;
};

// Writes every wanted entry of the archive bytes into `folder` (created fresh
// for this run), exactly its unpacked size. Entries whose names differ only in
// letter case are one file: the last one's content under the first one's name;
// only that last entry is unpacked, so each name is unpacked and written once
// however often the directory repeats it. Refused entries are reported as the
// context's diagnostics; a cancel is checked before each entry.
ArchiveExtraction ExtractScenarioArchive(const ConversionContext& ctx,
                                         std::span<const uint8_t> archive,
                                         std::string_view archive_name, WorkingFolder& folder,
                                         const std::function<bool(std::string_view)>& wanted);

}  // namespace zodader
