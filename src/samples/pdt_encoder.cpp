/*
 * Turns pixels and mask bytes into PDT bytes in stages: a greedy match search chooses between
 * literals and back-references, PdtStreamWriter packs them with their flag bits, and AssemblePdt
 * sets a 32-byte header before the finished streams. Both encoders run the same loop: search at
 * position i, emit one item, insert the positions it covered, move on. The search has to come
 * before the insert, or a position would match itself at distance 0, which no copy word can hold.
 */
#include "samples/pdt_encoder.h"

#include <algorithm>
#include <cstring>

namespace zodader::samples {
namespace {

// These limits are what the copy words can hold: 4 bits of count and 12 of distance for colour, 8
// and 8 for the mask. A larger limit would let one field spill into the other.
constexpr size_t kColourLongest = 16;
constexpr size_t kColourWindow = 4096;
constexpr size_t kMaskLongest = 257;
// A copy word costs two bytes, so a one-byte match would lose to a literal, and MaskCopyWord
// stores count - 2.
constexpr size_t kMaskShortest = 2;
constexpr size_t kMaskWindow = 256;
constexpr int32_t kNoPosition = -1;

// Greedy LZ over units (pixels packed in 32-bit values, or mask bytes), with a
// hash chain through every earlier position of the same hash.
template <typename Unit>
struct ChainSearch {
  ChainSearch(const std::vector<Unit>& units, unsigned hash_bits, size_t window, size_t longest,
              int depth)
      : data(units),
        head(size_t{1} << hash_bits, kNoPosition),
        prev(units.size(), kNoPosition),
        mask((size_t{1} << hash_bits) - 1),
        window_size(window),
        longest_match(longest),
        max_depth(depth) {}

  // Hashes the unit together with its successor, so a match of a single unit is usually not on the
  // chain. The last unit hashes as if a zero followed it.
  size_t Hash(size_t i) const {
    uint64_t key = static_cast<uint64_t>(data[i]);
    if (i + 1 < data.size()) key |= static_cast<uint64_t>(data[i + 1]) << 32;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;
  }

  // Positions must go in once each and in rising order: Longest relies on every chain running from
  // the newest position to the oldest.
  void Insert(size_t i) {
    const size_t h = Hash(i);
    prev[i] = head[h];
    head[h] = static_cast<int32_t>(i);
  }

  // Longest match at i (length, distance), searched before inserting i.
  std::pair<size_t, size_t> Longest(size_t i) const {
    const size_t limit = std::min(longest_match, data.size() - i);
    size_t best_len = 0;
    size_t best_dist = 0;
    int32_t j = head[Hash(i)];
    for (int depth = 0; j != kNoPosition && depth < max_depth; ++depth) {
      const auto pj = static_cast<size_t>(j);
      // Older positions on the chain are only farther away, so the search can end here.
      if (i - pj > window_size) break;
      // A longer match must also agree at offset best_len, so this one comparison rejects a
      // candidate early. The index stays in range because best_len is below limit here.
      if (data[pj + best_len] == data[i + best_len] || best_len == 0) {
        // The match may run past i into the units being encoded: in five equal units, position 1
        // matches position 0 with length 4 at distance 1.
        size_t len = 0;
        while (len < limit && data[pj + len] == data[i + len]) ++len;
        // Strictly longer, so that of equal matches the nearest one wins.
        if (len > best_len) {
          best_len = len;
          best_dist = i - pj;
          if (len == limit) break;
        }
      }
      j = prev[pj];
    }
    return {best_len, best_dist};
  }

  // Held by reference: the vector must outlive the search and keep its size, since prev has one
  // slot per unit.
  const std::vector<Unit>& data;
  std::vector<int32_t> head;
  std::vector<int32_t> prev;
  size_t mask;
  size_t window_size;
  size_t longest_match;
  int max_depth;
};

std::vector<uint8_t> EncodeColour(std::span<const uint8_t> bgr, const PdtEncodeOptions& opts) {
  const size_t n = bgr.size() / 3;
  PdtStreamWriter w;
  if (opts.literals_only || n == 0) {
    for (size_t i = 0; i < n; ++i) w.Literal(bgr.subspan(3 * i, 3));
    return w.bytes();
  }
  std::vector<uint32_t> px(n);
  for (size_t i = 0; i < n; ++i) {
    px[i] = bgr[3 * i] | static_cast<uint32_t>(bgr[3 * i + 1]) << 8 |
            static_cast<uint32_t>(bgr[3 * i + 2]) << 16;
  }
  ChainSearch<uint32_t> search(px, 16, kColourWindow, kColourLongest, opts.search_depth);
  size_t i = 0;
  while (i < n) {
    // A one-pixel copy (2 bytes) is still shorter than a literal (3 bytes).
    auto [len, dist] = search.Longest(i);
    // Catches a repeat that the two-pixel hash misses: in A A B, the second A hashes with B and
    // the first with A, yet a copy of one pixel from distance 1 works.
    if (len == 0 && i > 0 && px[i - 1] == px[i]) {
      len = 1;
      dist = 1;
    }
    if (len == 0) {
      w.Literal(bgr.subspan(3 * i, 3));
      len = 1;
    } else {
      w.Word(ColourCopyWord(static_cast<int>(len), static_cast<int>(dist)));
    }
    // Positions inside a copy are inserted too, so later matches can start in the middle of it.
    for (size_t k = 0; k < len; ++k) search.Insert(i + k);
    i += len;
  }
  return w.bytes();
}

std::vector<uint8_t> EncodeMask(std::span<const uint8_t> mask, const PdtEncodeOptions& opts) {
  const size_t n = mask.size();
  PdtStreamWriter w;
  if (opts.literals_only) {
    for (size_t i = 0; i < n; ++i) w.Literal(mask.subspan(i, 1));
    return w.bytes();
  }
  std::vector<uint8_t> bytes(mask.begin(), mask.end());
  ChainSearch<uint8_t> search(bytes, 16, kMaskWindow, kMaskLongest, opts.search_depth);
  size_t i = 0;
  while (i < n) {
    auto [len, dist] = search.Longest(i);
    if (len < kMaskShortest) {
      w.Literal(mask.subspan(i, 1));
      len = 1;
    } else {
      w.Word(MaskCopyWord(static_cast<int>(len), static_cast<int>(dist)));
    }
    for (size_t k = 0; k < len; ++k) search.Insert(i + k);
    i += len;
  }
  return w.bytes();
}

}  // namespace

// The count starts at 8, so the first item opens a flag byte. That byte is reserved as 0 ahead of
// its items and filled in by index, which survives the vector growing. Literal, word, literal
// gives 0xA0.
void PdtStreamWriter::Flag(bool literal) {
  if (flag_bits_ == 8) {
    flag_at_ = bytes_.size();
    bytes_.push_back(0);
    flag_bits_ = 0;
  }
  if (literal) bytes_[flag_at_] = static_cast<uint8_t>(bytes_[flag_at_] | (0x80 >> flag_bits_));
  ++flag_bits_;
}

void PdtStreamWriter::Literal(std::span<const uint8_t> bytes) {
  Flag(true);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void PdtStreamWriter::Word(uint16_t word) {
  Flag(false);
  bytes_.push_back(static_cast<uint8_t>(word & 0xFF));
  bytes_.push_back(static_cast<uint8_t>(word >> 8));
}

// Nothing checks the ranges, so callers must keep to them. Count 3 at distance 5 gives 0x42; count
// 16 at distance 4096 gives 0xFFFF.
uint16_t ColourCopyWord(int count, int distance) {
  return static_cast<uint16_t>(((distance - 1) << 4) | (count - 1));
}

uint16_t MaskCopyWord(int count, int distance) {
  return static_cast<uint16_t>(((distance - 1) << 8) | (count - 2));
}

std::vector<uint8_t> AssemblePdt(int32_t width, int32_t height,
                                 std::span<const uint8_t> colour_stream,
                                 std::optional<std::span<const uint8_t>> mask_stream) {
  const size_t colour_end = 32 + colour_stream.size();
  const size_t mask_size = mask_stream ? mask_stream->size() : 0;
  std::vector<uint8_t> out(colour_end + mask_size);
  // With 100 colour bytes and 20 mask bytes the size is 152 and the mask offset 132. A mask stream
  // that is present but empty still gets an offset; only an absent one gives 0.
  const uint32_t fields[8] = {0x31544450,
                              0x00000030,
                              static_cast<uint32_t>(out.size()),
                              static_cast<uint32_t>(width),
                              static_cast<uint32_t>(height),
                              0,
                              0,
                              mask_stream ? static_cast<uint32_t>(colour_end) : 0};
  for (size_t f = 0; f < 8; ++f) {
    for (size_t i = 0; i < 4; ++i) out[4 * f + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
  }
  // An empty span may hold a null pointer, which memcpy must not receive even for zero bytes.
  if (!colour_stream.empty())
    std::memcpy(out.data() + 32, colour_stream.data(), colour_stream.size());
  if (mask_size != 0) std::memcpy(out.data() + colour_end, mask_stream->data(), mask_size);
  return out;
}

std::vector<uint8_t> EncodePdt(int32_t width, int32_t height, std::span<const uint8_t> bgr,
                               std::span<const uint8_t> mask, PdtEncodeOptions opts) {
  const std::vector<uint8_t> colour = EncodeColour(bgr, opts);
  if (mask.empty()) return AssemblePdt(width, height, colour, std::nullopt);
  const std::vector<uint8_t> mask_stream = EncodeMask(mask, opts);
  return AssemblePdt(width, height, colour, std::span<const uint8_t>(mask_stream));
}

}  // namespace zodader::samples
