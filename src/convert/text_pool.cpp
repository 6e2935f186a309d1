#include "convert/text_pool.h"

#include <algorithm>
#include <cstring>

namespace zodader {

// Positions 0-129 have a one-byte replacement, 130-131 are removed.
constexpr std::array<NarrowingRow, kNarrowingRows> kNarrowingTable{{
    // 0-5: "　" "。" "「" "」" "、" "…"
    {0x8140, 0xA0},
    {0x8142, 0xA1},
    {0x8175, 0xA2},
    {0x8176, 0xA3},
    {0x8141, 0xA4},
    {0x8163, 0xA5},
    // 6: "を"
    {0x82F0, 0xA6},
    // 7-15: "ぁぃぅぇぉゃゅょっ"
    {0x829F, 0xA7},
    {0x82A1, 0xA8},
    {0x82A3, 0xA9},
    {0x82A5, 0xAA},
    {0x82A7, 0xAB},
    {0x82E1, 0xAC},
    {0x82E3, 0xAD},
    {0x82E5, 0xAE},
    {0x82C1, 0xAF},
    // 16: "ー"
    {0x815B, 0xB0},
    // 17-61:
    // "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわん"
    {0x82A0, 0xB1},
    {0x82A2, 0xB2},
    {0x82A4, 0xB3},
    {0x82A6, 0xB4},
    {0x82A8, 0xB5},
    {0x82A9, 0xB6},
    {0x82AB, 0xB7},
    {0x82AD, 0xB8},
    {0x82AF, 0xB9},
    {0x82B1, 0xBA},
    {0x82B3, 0xBB},
    {0x82B5, 0xBC},
    {0x82B7, 0xBD},
    {0x82B9, 0xBE},
    {0x82BB, 0xBF},
    {0x82BD, 0xC0},
    {0x82BF, 0xC1},
    {0x82C2, 0xC2},
    {0x82C4, 0xC3},
    {0x82C6, 0xC4},
    {0x82C8, 0xC5},
    {0x82C9, 0xC6},
    {0x82CA, 0xC7},
    {0x82CB, 0xC8},
    {0x82CC, 0xC9},
    {0x82CD, 0xCA},
    {0x82D0, 0xCB},
    {0x82D3, 0xCC},
    {0x82D6, 0xCD},
    {0x82D9, 0xCE},
    {0x82DC, 0xCF},
    {0x82DD, 0xD0},
    {0x82DE, 0xD1},
    {0x82DF, 0xD2},
    {0x82E0, 0xD3},
    {0x82E2, 0xD4},
    {0x82E4, 0xD5},
    {0x82E6, 0xD6},
    {0x82E7, 0xD7},
    {0x82E8, 0xD8},
    {0x82E9, 0xD9},
    {0x82EA, 0xDA},
    {0x82EB, 0xDB},
    {0x82ED, 0xDC},
    {0x82F1, 0xDD},
    // 62-63: "！" "？"
    {0x8149, 0x21},
    {0x8148, 0x3F},
    // 64-73: "０" to "９"
    {0x824F, 0x30},
    {0x8250, 0x31},
    {0x8251, 0x32},
    {0x8252, 0x33},
    {0x8253, 0x34},
    {0x8254, 0x35},
    {0x8255, 0x36},
    {0x8256, 0x37},
    {0x8257, 0x38},
    {0x8258, 0x39},
    // 74-99: "Ａ" to "Ｚ"
    {0x8260, 0x41},
    {0x8261, 0x42},
    {0x8262, 0x43},
    {0x8263, 0x44},
    {0x8264, 0x45},
    {0x8265, 0x46},
    {0x8266, 0x47},
    {0x8267, 0x48},
    {0x8268, 0x49},
    {0x8269, 0x4A},
    {0x826A, 0x4B},
    {0x826B, 0x4C},
    {0x826C, 0x4D},
    {0x826D, 0x4E},
    {0x826E, 0x4F},
    {0x826F, 0x50},
    {0x8270, 0x51},
    {0x8271, 0x52},
    {0x8272, 0x53},
    {0x8273, 0x54},
    {0x8274, 0x55},
    {0x8275, 0x56},
    {0x8276, 0x57},
    {0x8277, 0x58},
    {0x8278, 0x59},
    {0x8279, 0x5A},
    // 100-125: "ａ" to "ｚ"
    {0x8281, 0x61},
    {0x8282, 0x62},
    {0x8283, 0x63},
    {0x8284, 0x64},
    {0x8285, 0x65},
    {0x8286, 0x66},
    {0x8287, 0x67},
    {0x8288, 0x68},
    {0x8289, 0x69},
    {0x828A, 0x6A},
    {0x828B, 0x6B},
    {0x828C, 0x6C},
    {0x828D, 0x6D},
    {0x828E, 0x6E},
    {0x828F, 0x6F},
    {0x8290, 0x70},
    {0x8291, 0x71},
    {0x8292, 0x72},
    {0x8293, 0x73},
    {0x8294, 0x74},
    {0x8295, 0x75},
    {0x8296, 0x76},
    {0x8297, 0x77},
    {0x8298, 0x78},
    {0x8299, 0x79},
    {0x829A, 0x7A},
    // 126-127: "（" "）"
    {0x8169, 0x28},
    {0x816A, 0x29},
    // 128-129: "『" "』"
    {0x8177, 0x5B},
    {0x8178, 0x5D},
    // 130-131: "【" "】" are removed
    {0x8179, kRemoved},
    {0x817A, kRemoved},
}};

namespace {

// Every code of the table has the lead byte 0x81 or 0x82, so a 512-entry map
// from (lead - 0x81) * 256 + trail to the table position replaces the scan. The
// first row of a code wins, as in a scan from position 0.
constexpr int16_t kNotInTable = -2;
struct NarrowingIndex {
  std::array<int16_t, 512> position;
  constexpr int Find(uint8_t lead, uint8_t trail) const {
    if (lead != 0x81 && lead != 0x82) return kNotInTable;
    return position[static_cast<size_t>((lead - 0x81) * 256 + trail)];
  }
};
constexpr NarrowingIndex MakeNarrowingIndex() {
  NarrowingIndex index{};
  index.position.fill(kNotInTable);
  for (size_t i = kNarrowingTable.size(); i-- > 0;) {
    const uint16_t code = kNarrowingTable[i].code;
    const int lead = code >> 8;
    if (lead == 0x81 || lead == 0x82) {
      index.position[static_cast<size_t>((lead - 0x81) * 256 + (code & 0xFF))] =
          static_cast<int16_t>(i);
    }
  }
  return index;
}
constexpr NarrowingIndex kNarrowingIndex = MakeNarrowingIndex();
// Every row is reachable through the index.
static_assert([] {
  for (size_t i = 0; i < kNarrowingTable.size(); ++i) {
    const uint16_t code = kNarrowingTable[i].code;
    if (kNarrowingIndex.Find(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)) !=
        static_cast<int>(i)) {
      return false;
    }
  }
  return true;
}());

// Every placeholder is the pair 0x81 0x96 and a second pair; neither that
// first pair nor the pairs of any replacement is narrowed.
constexpr uint8_t kPlaceholderLead = 0x81;
constexpr uint8_t kPlaceholderTrail = 0x96;
static_assert([] {
  if (kNarrowingIndex.Find(kPlaceholderLead, kPlaceholderTrail) != kNotInTable) return false;
  for (const NameSubstitution& s : kNameSubstitutions) {
    if (s.code[0] != kPlaceholderLead || s.code[1] != kPlaceholderTrail) return false;
    if (kNarrowingIndex.Find(s.replacement[0], s.replacement[1]) != kNotInTable ||
        kNarrowingIndex.Find(s.replacement[2], s.replacement[3]) != kNotInTable) {
      return false;
    }
  }
  return true;
}());

constexpr size_t kIndexSlots = 1u << 17;  // more than twice kMaxTexts: the largest table
constexpr size_t kFirstIndexSlots = 1u << 10;

// The text as NormalizeText reads it: cut to kMaxTextBytes and at its first NUL.
std::string_view CutText(std::string_view text) {
  size_t len = std::min(text.size(), kMaxTextBytes);
  if (len == 0) return {};
  const void* nul = std::memchr(text.data(), 0, len);
  if (nul != nullptr) len = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
  return text.substr(0, len);
}

// The hash of a text for both tables: eight bytes at a step. (Where a text
// lands in a table has no bearing on its index.)
uint32_t HashGiven(std::string_view text) {
  uint64_t h = 0x9E3779B97F4A7C15u ^ text.size();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
  }
  uint64_t tail = 0;
  if (i < text.size()) std::memcpy(&tail, text.data() + i, text.size() - i);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53u;
  h ^= h >> 29;
  return static_cast<uint32_t>(h);
}

uint32_t HashText(const uint8_t* text, size_t length) {
  return HashGiven(std::string_view(reinterpret_cast<const char*>(text), length));
}

// Given texts remembered at most: beyond that they are normalised every time.
constexpr size_t kMaxGivenTexts = kIndexSlots / 2;

}  // namespace

size_t NormalizeText(std::string_view text, std::array<uint8_t, kMaxTextBytes + 1>& out) {
  size_t len = std::min(text.size(), kMaxTextBytes);
  if (len == 0) {
    out[0] = 0;
    return 0;
  }
  const void* nul = std::memchr(text.data(), 0, len);
  if (nul != nullptr) len = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());

  // A placeholder is replaced where the first step finds it (at an even
  // offset), and its replacement's pairs are in no row of the narrowing table,
  // so the second step would copy them: both steps can go pair by pair at once.
  size_t w = 0;
  size_t r = 0;
  while (r + 1 < len) {
    const uint8_t lead = in[r];
    const uint8_t trail = in[r + 1];
    if (lead == kPlaceholderLead && trail == kPlaceholderTrail && r + 3 < len) {
      const NameSubstitution* found = nullptr;
      for (const NameSubstitution& s : kNameSubstitutions) {
        if (in[r + 2] == s.code[2] && in[r + 3] == s.code[3]) {
          found = &s;
          break;
        }
      }
      if (found != nullptr) {
        std::memcpy(out.data() + w, found->replacement.data(), 4);
        w += 4;
        r += 4;
        continue;
      }
    }
    const int pos = kNarrowingIndex.Find(lead, trail);
    if (pos == kNotInTable) {
      out[w++] = lead;
      out[w++] = trail;
    } else if (kNarrowingTable[static_cast<size_t>(pos)].replacement != kRemoved) {
      out[w++] = static_cast<uint8_t>(kNarrowingTable[static_cast<size_t>(pos)].replacement);
    }
    r += 2;
  }
  if (r < len) out[w++] = in[r];  // an odd length: the last byte pairs with the NUL
  out[w] = 0;
  return w;
}

TextPool::TextPool() : index_(kFirstIndexSlots, 0), given_index_(kFirstIndexSlots) {
  store_.reserve(1 << 16);
  offsets_.reserve(4096);
  hashes_.reserve(4096);
}

void TextPool::GrowIndex() {
  std::vector<uint32_t> grown(index_.size() * 2, 0);
  const size_t mask = grown.size() - 1;
  for (const uint32_t entry : index_) {
    if (entry == 0) continue;
    size_t slot = hashes_[entry - 1] & mask;
    while (grown[slot] != 0) slot = (slot + 1) & mask;
    grown[slot] = entry;
  }
  index_.swap(grown);
}

void TextPool::GrowGivenIndex() {
  std::vector<GivenSlot> grown(given_index_.size() * 2);
  const size_t mask = grown.size() - 1;
  for (const GivenSlot& entry : given_index_) {
    if (entry.index == 0) continue;
    size_t slot = entry.hash & mask;
    while (grown[slot].index != 0) slot = (slot + 1) & mask;
    grown[slot] = entry;
  }
  given_index_.swap(grown);
}

std::string_view TextPool::Text(uint32_t index) const {
  const uint32_t start = offsets_[index];
  const uint32_t end = index + 1 < offsets_.size() ? offsets_[index + 1] - 1
                                                   : static_cast<uint32_t>(store_.size() - 1);
  return {reinterpret_cast<const char*>(store_.data()) + start, end - start};
}

uint32_t TextPool::Lookup(const uint8_t* text, size_t length, uint32_t hash) const {
  const size_t mask = index_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = index_[slot];
    if (entry == 0) return kNoTextIndex;
    if (hashes_[entry - 1] != hash) continue;
    const std::string_view pooled = Text(entry - 1);
    if (pooled.size() == length && std::memcmp(pooled.data(), text, length) == 0) {
      return entry - 1;
    }
  }
}

uint32_t TextPool::LookupGiven(std::string_view cut, uint32_t hash) const {
  const size_t mask = given_index_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const GivenSlot& entry = given_index_[slot];
    if (entry.index == 0) return kNoTextIndex;
    if (entry.hash == hash && entry.length == cut.size() &&
        (cut.empty() ||
         std::memcmp(given_store_.data() + entry.offset, cut.data(), cut.size()) == 0)) {
      return entry.index - 1;
    }
  }
}

void TextPool::RememberGiven(std::string_view cut, uint32_t hash, uint32_t index) {
  if (given_count_ >= kMaxGivenTexts) return;
  if ((given_count_ + 1) * 2 > given_index_.size()) GrowGivenIndex();
  const size_t mask = given_index_.size() - 1;
  size_t slot = hash & mask;
  while (given_index_[slot].index != 0) slot = (slot + 1) & mask;
  given_index_[slot] = {static_cast<uint32_t>(given_store_.size()),
                        static_cast<uint32_t>(cut.size()), index + 1, hash};
  given_store_.insert(given_store_.end(), cut.begin(), cut.end());
  ++given_count_;
}

uint32_t TextPool::FindIndex(std::string_view text) const {
  const std::string_view cut = CutText(text);
  if (const uint32_t known = LookupGiven(cut, HashGiven(cut)); known != kNoTextIndex) return known;
  std::array<uint8_t, kMaxTextBytes + 1> buf;
  const size_t len = NormalizeText(text, buf);
  return Lookup(buf.data(), len, HashText(buf.data(), len));
}

uint32_t TextPool::InternText(std::string_view text) {
  const std::string_view cut = CutText(text);
  const uint32_t given_hash = HashGiven(cut);
  if (const uint32_t known = LookupGiven(cut, given_hash); known != kNoTextIndex) return known;
  std::array<uint8_t, kMaxTextBytes + 1> buf;
  const size_t len = NormalizeText(text, buf);
  const uint32_t hash = HashText(buf.data(), len);
  const uint32_t found = Lookup(buf.data(), len, hash);
  if (found != kNoTextIndex) {
    RememberGiven(cut, given_hash, found);
    return found;
  }
  if (size() >= kMaxTexts) {
    error_ = TextPoolError::kTooManyTexts;
    return kNoTextIndex;
  }
  const uint32_t index = size();
  RememberGiven(cut, given_hash, index);
  offsets_.push_back(static_cast<uint32_t>(store_.size()));
  hashes_.push_back(hash);
  store_.insert(store_.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(len + 1));
  if ((static_cast<size_t>(index) + 1) * 2 > index_.size()) GrowIndex();
  const size_t mask = index_.size() - 1;
  size_t slot = hash & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = index + 1;
  return index;
}

TextAddress TextPool::FindTextAddress(std::string_view text) {
  return AddressOfIndex(FindIndex(text));
}

TextAddress TextPool::AddressOfIndex(uint32_t index) {
  if (index == kNoTextIndex || !laid_out_) {
    ++misses_;
    return 0;
  }
  return addresses_[index];
}

bool TextPool::LayOutTextPool() {
  laid_out_ = false;
  text_length_ = 0;
  record_count_ = 0;
  if (error_ != TextPoolError::kNone) return false;

  // The area holds the two zero bytes, every pooled text with its NUL and at
  // most one pad byte per record: zeroed up to that (or the limit), not the
  // whole megabyte.
  area_.assign(std::min(kTextAreaBytes, store_.size() + 2 + kMaxTextRecords + 2), 0);
  addresses_.assign(size(), 0);
  for (uint32_t j = 0; j < records_.size(); ++j) records_[j] = {0, kTextRecordUniqueIdBase + j};

  // Bytes 0 and 1 are zero; record 0 starts at 0.
  size_t pos = 2;
  uint32_t addr = 2;
  uint32_t records = 1;
  for (uint32_t i = 0; i < size(); ++i) {
    const std::string_view text = Text(i);
    const size_t bytes = text.size() + 1;
    if (pos + bytes > kTextAreaBytes) {
      error_ = TextPoolError::kAreaFull;
      return false;
    }
    addresses_[i] = addr;
    std::memcpy(area_.data() + pos, text.data(), text.size());  // the NUL is already 0
    pos += bytes;
    addr += static_cast<uint32_t>(bytes);
    if ((addr & 0xFFFF) > kTextRecordCloseAt) {
      if (records >= kMaxTextRecords) {
        error_ = TextPoolError::kTooManyRecords;
        return false;
      }
      if (pos % 2 != 0) {
        ++pos;  // pad byte 0
        ++addr;
      }
      addr = ((addr >> 16) + 1) << 16;
      records_[records].data_position = static_cast<uint32_t>(pos);
      ++records;
    }
  }
  text_length_ = pos + pos % 2;
  records_[records].data_position = static_cast<uint32_t>(text_length_);
  record_count_ = records;
  laid_out_ = true;
  return true;
}

std::string_view DescribeTextPoolError(TextPoolError error) {
  switch (error) {
    case TextPoolError::kNone:
      return "no error";
    case TextPoolError::kTooManyTexts:
      return "more than 65535 distinct message texts";
    case TextPoolError::kAreaFull:
      return "the message texts need more than 1 MiB";
    case TextPoolError::kTooManyRecords:
      return "the message texts need more than 31 text records";
  }
  return "unknown error";
}

}  // namespace zodader
