/*
 * Packs bytes into LZ streams, wraps each stream in a block with a 16-byte header, and lays the
 * blocks out behind a directory. PackArchive runs the whole path: it adds every directory record
 * first, because block offsets depend on their number, then packs, appends and records the offset
 * of one file after another. The lower-level writers store the values they are given without
 * checking them, so a caller can also produce inconsistent archives.
 */
#include "samples/archive_packer.h"

#include <algorithm>
#include <cstring>

namespace zodader::samples {
namespace {

// Overwrites four existing bytes, low byte first; the vector must already reach at + 4.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
  out[at + 2] = static_cast<uint8_t>(value >> 16);
  out[at + 3] = static_cast<uint8_t>(value >> 24);
}

// Longer names are cut at 16 bytes; shorter ones rely on the zeros already in the buffer for
// padding.
void WriteNameField(std::vector<uint8_t>& out, size_t at, std::string_view name) {
  const size_t n = std::min<size_t>(name.size(), 16);
  std::memcpy(out.data() + at, name.data(), n);
}

}  // namespace

// Distance 5 and length 3 give 4 << 4 | 1 = 0x0041. Values out of range wrap: distance 4097
// encodes like distance 1.
uint16_t EncodeBackReference(uint32_t distance, uint32_t length) {
  return static_cast<uint16_t>(((distance - 1) & 0xFFF) << 4 | ((length - 2) & 0xF));
}

void LzStreamWriter::BeginItem(bool literal) {
  // The flag byte goes in ahead of its items and is filled in as they arrive. It is remembered by
  // index because growing the vector can move its bytes.
  if (items_in_group_ == 8) {
    flag_at_ = stream_.size();
    stream_.push_back(0);
    items_in_group_ = 0;
  }
  // The first item owns the highest bit, and a set bit means a literal: literal, reference,
  // literal gives 0xA0.
  if (literal) stream_[flag_at_] |= static_cast<uint8_t>(0x80 >> items_in_group_);
  ++items_in_group_;
  ++items_;
}

void LzStreamWriter::Literal(uint8_t byte) {
  BeginItem(true);
  stream_.push_back(byte);
}

void LzStreamWriter::Literals(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) Literal(b);
}

void LzStreamWriter::Literals(std::string_view bytes) {
  for (char c : bytes) Literal(static_cast<uint8_t>(c));
}

void LzStreamWriter::BackReference(uint32_t distance, uint32_t length) {
  BeginItem(false);
  const uint16_t w = EncodeBackReference(distance, length);
  stream_.push_back(static_cast<uint8_t>(w));
  stream_.push_back(static_cast<uint8_t>(w >> 8));
}

void LzStreamWriter::Raw(std::span<const uint8_t> bytes) {
  // Makes the next item open a new flag byte behind the raw bytes, which are not counted as items.
  items_in_group_ = 8;
  stream_.insert(stream_.end(), bytes.begin(), bytes.end());
}

// The reference shows later writes too; copy it to keep a snapshot.
const std::vector<uint8_t>& LzStreamWriter::Stream() {
  return stream_;
}

std::vector<uint8_t> PackStream(std::span<const uint8_t> data, PackMode mode) {
  LzStreamWriter writer;
  if (mode == PackMode::kLiteralsOnly) {
    writer.Literals(data);
    return writer.Stream();
  }

  // Hash chains over two-byte prefixes; positions further back than the
  // largest distance are never followed.
  constexpr int kChainDepth = 128;
  // head holds the latest position of each two-byte key and prev links it to the one before; -1
  // ends a chain.
  std::vector<int32_t> head(65536, -1);
  std::vector<int32_t> prev(data.size(), -1);
  auto key = [&](size_t i) { return static_cast<size_t>(data[i]) << 8 | data[i + 1]; };
  auto insert = [&](size_t i) {
    // The last byte starts no pair, so it is never indexed.
    if (i + 1 >= data.size()) return;
    const size_t k = key(i);
    prev[i] = head[k];
    head[k] = static_cast<int32_t>(i);
  };

  size_t i = 0;
  while (i < data.size()) {
    size_t best_length = 0;
    size_t best_distance = 0;
    const size_t limit = std::min<size_t>(kMaxReferenceLength, data.size() - i);
    // At the last byte limit is 1, and key(i) would read past the data.
    if (limit >= kMinReferenceLength) {
      int32_t candidate = head[key(i)];
      for (int depth = 0; candidate >= 0 && depth < kChainDepth; ++depth) {
        const size_t distance = i - static_cast<size_t>(candidate);
        // Chains run from newest to oldest, so every further candidate is at least as far away.
        if (distance > kMaxReferenceDistance) break;
        size_t length = 0;
        // A match may run into the bytes it is producing: "aaaa" becomes a literal and a reference
        // with distance 1 and length 3.
        while (length < limit &&
               data[i + length] == data[static_cast<size_t>(candidate) + length]) {
          ++length;
        }
        // Only a longer match replaces the best one, so the nearest wins a tie.
        if (length > best_length) {
          best_length = length;
          best_distance = distance;
          if (length == limit) break;
        }
        candidate = prev[static_cast<size_t>(candidate)];
      }
    }
    if (best_length >= kMinReferenceLength) {
      writer.BackReference(static_cast<uint32_t>(best_distance),
                           static_cast<uint32_t>(best_length));
      // Indexes the covered positions as well, so that later matches can start inside this one.
      for (size_t k = 0; k < best_length; ++k) insert(i + k);
      i += best_length;
    } else {
      writer.Literal(data[i]);
      insert(i);
      ++i;
    }
  }
  return writer.Stream();
}

std::vector<uint8_t> MakeBlock(std::span<const uint8_t> stream, BlockFields fields) {
  std::vector<uint8_t> block(16 + stream.size(), 0);
  // Any negative override selects the real size, header included: a 20-byte stream gives 36.
  const uint32_t packed = fields.packed_size_field < 0
                              ? static_cast<uint32_t>(16 + stream.size())
                              : static_cast<uint32_t>(fields.packed_size_field);
  PutU32(block, 8, fields.unpacked_size);
  PutU32(block, 12, packed);
  std::copy(stream.begin(), stream.end(), block.begin() + 16);
  return block;
}

std::vector<uint8_t> PackArchive(std::span<const ArchiveFile> files, PackMode mode) {
  RawArchiveBuilder builder;
  for (const ArchiveFile& file : files) builder.AddEntry(file.name);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<uint8_t> stream = PackStream(files[i].bytes, mode);
    const std::vector<uint8_t> block =
        MakeBlock(stream, {static_cast<uint32_t>(files[i].bytes.size()), -1});
    builder.SetBlockOffset(i, builder.AppendData(block));
  }
  return builder.Build();
}

size_t RawArchiveBuilder::AddEntry(std::string_view name_field, uint32_t block_offset) {
  entries_.push_back({std::string(name_field), block_offset});
  return entries_.size() - 1;
}

// Two entries and no data yet give 96. Adding an entry later shifts the data by 32 and leaves
// offsets returned earlier stale.
uint32_t RawArchiveBuilder::DataOffset() const {
  return static_cast<uint32_t>(32 + 32 * entries_.size() + data_.size());
}

uint32_t RawArchiveBuilder::AppendData(std::span<const uint8_t> bytes) {
  // Taken before the insert, which moves the end of the data.
  const uint32_t at = DataOffset();
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return at;
}

std::vector<uint8_t> RawArchiveBuilder::Build() const {
  std::vector<uint8_t> out(32 + 32 * entries_.size(), 0);
  // A count that was set explicitly wins, even when it disagrees with the directory; a negative
  // one is stored as its 32-bit pattern.
  PutU32(out, 16,
         static_cast<uint32_t>(count_set_ ? count_ : static_cast<int32_t>(entries_.size())));
  for (size_t i = 0; i < entries_.size(); ++i) {
    const size_t record = 32 + 32 * i;
    WriteNameField(out, record, entries_[i].name_field);
    PutU32(out, record + 16, entries_[i].block_offset);
  }
  out.insert(out.end(), data_.begin(), data_.end());
  return out;
}

}  // namespace zodader::samples
