// Writes scenario archives (`dat/seen.txt`): a greedy LZ packer for whole
// archives, and lower-level writers that craft streams item by item and lay
// out archives with chosen (also damaged) fields, for tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zodader::samples {

inline constexpr uint32_t kMinReferenceDistance = 1;
inline constexpr uint32_t kMaxReferenceDistance = 4096;
inline constexpr uint32_t kMinReferenceLength = 2;
inline constexpr uint32_t kMaxReferenceLength = 17;

// The little-endian word of a back reference; distance 1..4096, length 2..17.
uint16_t EncodeBackReference(uint32_t distance, uint32_t length);

// Builds an LZ stream item by item. Items are grouped by eight behind a flag
// byte that Finish (or the ninth item) closes; a partial last group has its
// unused low flag bits clear.
class LzStreamWriter {
 public:
  void Literal(uint8_t byte);
  void Literals(std::span<const uint8_t> bytes);
  void Literals(std::string_view bytes);
  // The distance and length are written as given (1..4096, 2..17).
  void BackReference(uint32_t distance, uint32_t length);
  // Bytes appended after the stream as it stands (closing the open group).
  void Raw(std::span<const uint8_t> bytes);
  // The stream; the writer can go on after it.
  const std::vector<uint8_t>& Stream();
  size_t items() const { return items_; }

 private:
  void BeginItem(bool literal);
  std::vector<uint8_t> stream_;
  size_t flag_at_ = 0;
  int items_in_group_ = 8;  // 8: no group open
  size_t items_ = 0;
};

enum class PackMode {
  kGreedy,        // greedy longest match, distance 1..4096, length 2..17
  kLiteralsOnly,  // every byte a literal
};

// The LZ stream of `data`.
std::vector<uint8_t> PackStream(std::span<const uint8_t> data, PackMode mode = PackMode::kGreedy);

// A whole packed block: 8 unused bytes, the unpacked size, the packed size
// (16 + stream size unless `packed_size_field` overrides it), the stream.
struct BlockFields {
  uint32_t unpacked_size = 0;
  int64_t packed_size_field = -1;  // -1: 16 + stream size
};
std::vector<uint8_t> MakeBlock(std::span<const uint8_t> stream, BlockFields fields);

struct ArchiveFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// A valid archive of `files`, in order: header, directory, blocks.
std::vector<uint8_t> PackArchive(std::span<const ArchiveFile> files,
                                 PackMode mode = PackMode::kGreedy);

// An archive laid out from raw parts: the entry count field, one directory
// record per entry (16-byte name field, block offset) and the bytes that follow
// the directory. Offsets are absolute; `DataOffset` tells where data appended
// now start, so add every record before the data.
struct RawEntry {
  std::string name_field;  // up to 16 bytes, NUL-padded; 16 bytes leave no NUL
  uint32_t block_offset = 0;
};
class RawArchiveBuilder {
 public:
  void SetEntryCount(int32_t count) { count_ = count, count_set_ = true; }
  // Adds a directory record; returns its index.
  size_t AddEntry(std::string_view name_field, uint32_t block_offset = 0);
  void SetBlockOffset(size_t entry, uint32_t offset) { entries_[entry].block_offset = offset; }
  // Where data appended now will start in the archive.
  uint32_t DataOffset() const;
  // Appends bytes after the directory; returns their archive offset.
  uint32_t AppendData(std::span<const uint8_t> bytes);
  // The archive; the entry count defaults to the number of records.
  std::vector<uint8_t> Build() const;

 private:
  int32_t count_ = 0;
  bool count_set_ = false;
  std::vector<RawEntry> entries_;
  std::vector<uint8_t> data_;
};

}  // namespace zodader::samples
