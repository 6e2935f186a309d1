/*
 * Builds, streams and reads PDB files: a header, a table of big-endian record entries, a gap, the
 * record data and, when written here, a tail of zeros. BuildPdbPrefix checks the entries and makes
 * everything before the data; BuildPdbFile and WritePdbFile join it to data already in hand.
 * PdbFileStream works the other way round: it leaves room for the prefix, takes the data through
 * Append, and writes the prefix last, so the number of entries must be known at construction. Seal
 * must succeed before Commit; Finish does both. ReadPdb checks the table and cuts the data into
 * records.
 */
#include "pdb/pdb.h"

#include <algorithm>
#include <limits>

#include "common/files.h"

namespace zodader {
namespace {

// Shifts make the result independent of the host's byte order: 0x00012345 is stored as 00 01 23
// 45.
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t GetBe32(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift; as a promoted int, a first byte of 0x80 or
  // more would be shifted into the sign bit.
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// An entry is eight bytes: a 32-bit offset, one attribute byte and a 24-bit id.
PdbEntryInfo GetEntry(const uint8_t* p) {
  return {GetBe32(p), p[4],
          (static_cast<uint32_t>(p[5]) << 16) | (static_cast<uint32_t>(p[6]) << 8) | p[7]};
}

// Ends at the first zero byte, or at the full field length when there is none.
std::string FieldText(std::span<const uint8_t> field) {
  std::string s;
  for (uint8_t b : field) {
    if (b == 0) break;
    s.push_back(static_cast<char>(b));
  }
  return s;
}

}  // namespace

// Gives nullopt instead of a prefix whose numbers would not fit their fields. record_count is
// stored as given and not compared with the number of entries, so the table can hold an entry the
// count leaves out.
std::optional<std::vector<uint8_t>> BuildPdbPrefix(const PdbHeader& header,
                                                   std::span<const PdbRecordEntry> entries,
                                                   uint32_t record_count, size_t data_length) {
  if (record_count > 0xFFFF) return std::nullopt;
  const size_t data_start = PdbDataStart(entries.size());
  // Entry offsets are 32-bit. Limiting the end of the whole file, tail included, also makes the
  // narrowing of each offset below lossless.
  if (data_start + data_length + kPdbTailSize > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  uint32_t previous = 0;
  for (const PdbRecordEntry& e : entries) {
    // Positions count from the start of the data and may repeat, but not fall. For 300 bytes of
    // data, 0, 120, 300 passes, the last marking the very end, while 0, 120, 100 is refused.
    if (e.data_position > data_length || e.data_position < previous) return std::nullopt;
    if (e.unique_id > 0xFFFFFF) return std::nullopt;
    previous = e.data_position;
  }

  std::vector<uint8_t> out(data_start, 0);
  std::copy(header.begin(), header.end(), out.begin());
  // Replaces whatever count the caller's header held in these two bytes; the rest of the header is
  // kept.
  out[76] = static_cast<uint8_t>(record_count >> 8);
  out[77] = static_cast<uint8_t>(record_count);
  uint8_t* p = out.data() + kPdbHeaderSize;
  for (const PdbRecordEntry& e : entries) {
    // Turns a position in the data into a file offset: with data_start at 96, position 120 is
    // stored as 216.
    PutBe32(p, static_cast<uint32_t>(data_start + e.data_position));
    p[4] = 0;  // record attributes
    p[5] = static_cast<uint8_t>(e.unique_id >> 16);
    p[6] = static_cast<uint8_t>(e.unique_id >> 8);
    p[7] = static_cast<uint8_t>(e.unique_id);
    p += kPdbEntrySize;
  }
  // The two gap bytes are already zero.
  return out;
}

namespace {

size_t TotalLength(std::span<const std::span<const uint8_t>> data) {
  size_t n = 0;
  for (const auto& piece : data) n += piece.size();
  return n;
}

constexpr std::array<uint8_t, kPdbTailSize> kTail{};

}  // namespace

std::optional<std::vector<uint8_t>> BuildPdbFile(const PdbHeader& header,
                                                 std::span<const PdbRecordEntry> entries,
                                                 uint32_t record_count,
                                                 std::span<const std::span<const uint8_t>> data) {
  auto bytes = BuildPdbPrefix(header, entries, record_count, TotalLength(data));
  if (!bytes) return std::nullopt;
  for (const auto& piece : data) bytes->insert(bytes->end(), piece.begin(), piece.end());
  bytes->insert(bytes->end(), kTail.begin(), kTail.end());
  return bytes;
}

bool WritePdbFile(const std::filesystem::path& path, const PdbHeader& header,
                  std::span<const PdbRecordEntry> entries, uint32_t record_count,
                  std::span<const std::span<const uint8_t>> data) {
  const auto prefix = BuildPdbPrefix(header, entries, record_count, TotalLength(data));
  if (!prefix) return false;
  std::vector<std::span<const uint8_t>> pieces;
  pieces.reserve(data.size() + 2);
  // The pieces only view their bytes, so the prefix must stay alive until the write returns.
  pieces.emplace_back(*prefix);
  for (const auto& piece : data) pieces.push_back(piece);
  pieces.emplace_back(kTail);
  return WriteFileAtomically(path, pieces);
}

PdbFileStream::PdbFileStream(const std::filesystem::path& path, size_t entry_count)
    : writer_(path), entry_count_(entry_count) {
  // Skips the space of header, table and gap, which Seal fills in once the record positions are
  // known.
  writer_.Seek(PdbDataStart(entry_count));
}

void PdbFileStream::Append(std::span<const uint8_t> piece) {
  if (!writer_.Write(piece)) return;
  // Only written pieces count, as Seal checks the entry positions against this length.
  data_length_ += piece.size();
  // Handed over a megabyte at a time: the disk writes while the rest is made.
  constexpr size_t kWritebackStep = size_t{1} << 20;
  // With pieces of 600,000 bytes the first stays below the step of 1,048,576; the second makes
  // 1,200,000, and that whole stretch is handed over at once.
  if (data_length_ - written_back_ >= kWritebackStep) {
    writer_.StartWriteback(PdbDataStart(entry_count_) + written_back_,
                           data_length_ - written_back_);
    written_back_ = data_length_;
  }
}

bool PdbFileStream::Finish(const PdbHeader& header, std::span<const PdbRecordEntry> entries,
                           uint32_t record_count) {
  // A failed Seal has already abandoned the writer, so Commit must not run after it.
  return Seal(header, entries, record_count) && Commit();
}

bool PdbFileStream::Seal(const PdbHeader& header, std::span<const PdbRecordEntry> entries,
                         uint32_t record_count) {
  // Another number of entries would give a prefix of another length than the space left free, and
  // one too many would overwrite the first bytes of data.
  const auto prefix = entries.size() == entry_count_
                          ? BuildPdbPrefix(header, entries, record_count, data_length_)
                          : std::nullopt;
  // The order matters: the tail goes where the data ended, and only then does the writer move back
  // to the start for the prefix.
  if (prefix && writer_.Write(kTail) && writer_.Seek(0) && writer_.Write(*prefix) &&
      writer_.Flush()) {
    return true;
  }
  writer_.Abandon();
  return false;
}

// Does not check that Seal succeeded; that is up to the caller.
bool PdbFileStream::Commit() {
  return writer_.Commit();
}

std::optional<PdbContents> ReadPdb(std::span<const uint8_t> bytes) {
  // Covers the fixed header offsets read below.
  if (bytes.size() < kPdbHeaderSize) return std::nullopt;
  PdbContents db;
  db.name = FieldText(bytes.subspan(0, 32));
  // Type and creator are taken as exactly four characters, zeros included, unlike the name.
  db.type = std::string(reinterpret_cast<const char*>(bytes.data() + 60), 4);
  db.creator = std::string(reinterpret_cast<const char*>(bytes.data() + 64), 4);
  db.record_count = static_cast<uint16_t>((bytes[76] << 8) | bytes[77]);

  const size_t entries_end = kPdbHeaderSize + kPdbEntrySize * db.record_count;
  if (bytes.size() < entries_end) return std::nullopt;
  uint32_t previous = 0;
  for (size_t i = 0; i < db.record_count; ++i) {
    const PdbEntryInfo e = GetEntry(bytes.data() + PdbEntryOffset(i));
    // Data may not start inside the table or before the previous record. An offset equal to the
    // previous one, or to the file size, is allowed and means an empty record.
    if (e.offset < entries_end || e.offset > bytes.size() || e.offset < previous) {
      return std::nullopt;
    }
    previous = e.offset;
    db.entries.push_back(e);
  }

  // An uncounted entry fits only if the first record's data leaves room for it
  // and the gap.
  const size_t first_data = db.entries.empty() ? bytes.size() : db.entries.front().offset;
  // With a 78-byte header and two records the table ends at 94, so the first data must start at
  // 104 or later; at 96 there is room for the gap alone.
  if (first_data >= entries_end + kPdbEntrySize + kPdbGapSize) {
    const PdbEntryInfo e = GetEntry(bytes.data() + entries_end);
    // The uncounted entry may not point before the last record or, when there is none, into
    // itself. One that fails is ignored and does not reject the file.
    const size_t lowest = db.entries.empty() ? entries_end + kPdbEntrySize : previous;
    if (e.offset >= lowest && e.offset <= bytes.size()) db.end_entry = e;
  }

  for (size_t i = 0; i < db.entries.size(); ++i) {
    size_t end = bytes.size();
    // A record ends where the next begins, the last one at the uncounted entry if present. With
    // offsets 104 and 200, an end entry of 260 and 262 bytes in all, the lengths are 96 and 60;
    // without that entry the last would be 62.
    if (i + 1 < db.entries.size()) {
      end = db.entries[i + 1].offset;
    } else if (db.end_entry) {
      end = db.end_entry->offset;
    }
    db.records.push_back(bytes.subspan(db.entries[i].offset, end - db.entries[i].offset));
  }
  return db;
}

}  // namespace zodader
