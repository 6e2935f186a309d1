#include "convert/text_pool.h"

#include <algorithm>
#include <cstring>

namespace zodader {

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
