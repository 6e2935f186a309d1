#include "convert/text_pool.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zodader {

namespace {

// Every code of the table has the lead byte 0x81 or 0x82, so a 512-entry map
// from (lead - 0x81) * 256 + trail to the table position replaces the scan. The
// first row of a code wins, as in a scan from position 0.
constexpr int16_t kNotInTable = -2;
struct NarrowingIndex {
  std::array<int16_t, 512> position;
  // The result is a row number of kNarrowingTable or kNotInTable, which differs from kRemoved so
  // the two cases cannot be confused. Pair 0x82 0x9F gives slot 256 + 159 = 415, which holds row
  // 7.
  constexpr int Find(uint8_t lead, uint8_t trail) const {
    if (lead != 0x81 && lead != 0x82) return kNotInTable;
    return position[static_cast<size_t>((lead - 0x81) * 256 + trail)];
  }
};
constexpr NarrowingIndex MakeNarrowingIndex() {
  NarrowingIndex index{};
  index.position.fill(kNotInTable);
  // Runs from the last row to row 0, so a lower row overwrites a higher one with the same code.
  // The test comes before the decrement, which keeps the unsigned counter from being used after it
  // wraps.
  for (size_t i = kNarrowingTable.size(); i-- > 0;) {
    const uint16_t code = kNarrowingTable[i].code;
    const int lead = code >> 8;
    // A code with another lead byte would fall outside the 512 slots. It is left out here, and the
    // assertion below then stops the build.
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
    // The second cast keeps the low byte, the trail. A duplicated code also fails here, since Find
    // returns its first row and not the later one.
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
// NormalizeText replaces and narrows in a single pass, which equals the two separate steps only
// while these conditions hold. A new substitution that breaks one of them fails at compile time.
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
// Table sizes must be powers of two, because slots are picked with `size - 1` as a mask. Doubling
// from 1,024 reaches kIndexSlots after seven steps.
constexpr size_t kFirstIndexSlots = 1u << 10;

// A slot of the normalised-text table holds the text's index + 1 in its low 16
// bits (kMaxTexts fits) and the high 16 bits of its hash, which are compared
// before the text: a probe then reads no other array unless the tags agree.
constexpr uint32_t kTagBits = 0xFFFF0000u;
static_assert(kMaxTexts <= 0xFFFF);
constexpr uint32_t IndexSlot(uint32_t hash, uint32_t index) {
  return (hash & kTagBits) | (index + 1);
}
constexpr uint32_t SlotIndex(uint32_t slot) {
  return (slot & 0xFFFF) - 1;
}

// The text as NormalizeText reads it: cut to kMaxTextBytes and at its first NUL.
std::string_view CutText(std::string_view text) {
  size_t len = std::min(text.size(), kMaxTextBytes);
  // An empty view may carry a null pointer, which must not reach memchr.
  if (len == 0) return {};
  const void* nul = std::memchr(text.data(), 0, len);
  if (nul != nullptr) len = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
  return text.substr(0, len);
}

// The last n < 8 bytes of a text as one number, as a memcpy of them into a zero
// gives on a little-endian machine, without a call: overlapping loads whose
// shared bytes land at the same places.
uint64_t LoadTail(const char* p, size_t n) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  if (n >= 4) {
    uint32_t lo;
    uint32_t hi;
    std::memcpy(&lo, b, 4);
    std::memcpy(&hi, b + n - 4, 4);
    return lo | (static_cast<uint64_t>(hi) << ((n - 4) * 8));
  }
  if (n == 0) return 0;
  return b[0] | (static_cast<uint64_t>(b[n / 2]) << (n / 2 * 8)) |
         (static_cast<uint64_t>(b[n - 1]) << ((n - 1) * 8));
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
  const uint64_t tail = LoadTail(text.data() + i, text.size() - i);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53u;
  h ^= h >> 29;
  return static_cast<uint32_t>(h);
}

uint32_t HashText(const uint8_t* text, size_t length) {
  return HashGiven(std::string_view(reinterpret_cast<const char*>(text), length));
}

// Given texts remembered at most: beyond that they are normalised every time.
constexpr size_t kMaxGivenTexts = kIndexSlots / 2;

// A remembered given text in given_store_: its index (2 bytes, little-endian),
// its length (1 byte), then its bytes.
constexpr size_t kGivenHeader = 3;
static_assert(kMaxTextBytes <= 0xFF);

// What a pair of bytes becomes, looked up by (lead - 0x81) * 256 + trail for
// the leads 0x81 and 0x82, and at kOtherLead for every other lead: `width`
// bytes are written. A pair of width 1 is written as `put`, two bytes as they
// lie in memory whose first is the replacement (the second is overwritten by
// what follows); a pair of width 2 is copied.
struct PairAction {
  uint16_t put = 0;
  uint8_t width = 2;
};
constexpr uint8_t kPlaceholderWidth = 3;  // 0x81 0x96: a placeholder may follow
constexpr size_t kOtherLead = 512;
constexpr uint16_t FirstByteInMemory(uint8_t byte) {
  return std::endian::native == std::endian::little ? byte : static_cast<uint16_t>(byte << 8);
}
constexpr std::array<PairAction, kOtherLead + 1> MakePairActions() {
  std::array<PairAction, kOtherLead + 1> actions{};
  for (size_t key = 0; key < kOtherLead; ++key) {
    const auto lead = static_cast<uint8_t>(0x81 + key / 256);
    const auto trail = static_cast<uint8_t>(key % 256);
    const int pos = kNarrowingIndex.Find(lead, trail);
    if (lead == kPlaceholderLead && trail == kPlaceholderTrail) {
      actions[key].width = kPlaceholderWidth;
    } else if (pos != kNotInTable) {
      const int16_t replacement = kNarrowingTable[static_cast<size_t>(pos)].replacement;
      actions[key] = replacement == kRemoved
                         ? PairAction{0, 0}
                         : PairAction{FirstByteInMemory(static_cast<uint8_t>(replacement)), 1};
    }
  }
  return actions;
}
constexpr std::array<PairAction, kOtherLead + 1> kPairActions = MakePairActions();

// The normalised form of a text already cut (see NormalizeText).
size_t NormalizeCut(std::string_view cut, std::array<uint8_t, kMaxTextBytes + 1>& out) {
  const size_t len = cut.size();
  const auto* in = reinterpret_cast<const uint8_t*>(cut.data());

  // A placeholder is replaced where the first step finds it (at an even
  // offset), and its replacement's pairs are in no row of the narrowing table,
  // so the second step would copy them: both steps can go pair by pair at once.
  // Every pair writes both bytes at w and moves w by its width; w never passes
  // r, so the second byte stays inside `out`.
  uint8_t* w = out.data();
  const uint8_t* r = in;
  const uint8_t* const end = in + len;
  // The last place a pair can start (a text of under two bytes has none).
  const uint8_t* const last_pair = len >= 2 ? end - 2 : in;
  while (len >= 2 && r <= last_pair) {
    const uint8_t lead = r[0];
    const uint8_t trail = r[1];
    const size_t key = ((size_t{lead} << 8) | trail) - 0x8100u;  // wraps below 0x81
    const PairAction action = kPairActions[std::min(key, kOtherLead)];
    if (action.width == kPlaceholderWidth) [[unlikely]] {
      const NameSubstitution* found = nullptr;
      if (end - r >= 4) {
        for (const NameSubstitution& s : kNameSubstitutions) {
          if (r[2] == s.code[2] && r[3] == s.code[3]) {
            found = &s;
            break;
          }
        }
      }
      if (found != nullptr) {
        std::memcpy(w, found->replacement.data(), 4);
        w += 4;
        r += 4;
      } else {
        std::memcpy(w, r, 2);
        w += 2;
        r += 2;
      }
      continue;
    }
    uint16_t pair;
    std::memcpy(&pair, r, 2);
    const uint16_t put = action.width == 2 ? pair : action.put;
    std::memcpy(w, &put, 2);
    w += action.width;
    r += 2;
  }
  if (r != end) *w++ = *r;  // an odd length: the last byte pairs with the NUL
  *w = 0;
  return static_cast<size_t>(w - out.data());
}

}  // namespace

size_t NormalizeText(std::string_view text, std::array<uint8_t, kMaxTextBytes + 1>& out) {
  return NormalizeCut(CutText(text), out);
}

TextPool::TextPool() : index_(kFirstIndexSlots, 0), given_index_(kFirstIndexSlots) {
  // Room for every text a layout can take, so that the stores are never copied
  // while they grow. Reserved pages that are not written cost no memory.
  store_.reserve(kTextAreaBytes);
  offsets_.reserve(kMaxTexts);
  hashes_.reserve(kMaxTexts);
}

void TextPool::GrowIndex() {
  // Reinserted in index order from hashes_, read front to back.
  std::vector<uint32_t> grown(index_.size() * 2, 0);
  const size_t mask = grown.size() - 1;
  for (uint32_t i = 0; i < hashes_.size(); ++i) {
    size_t slot = hashes_[i] & mask;
    while (grown[slot] != 0) slot = (slot + 1) & mask;
    grown[slot] = IndexSlot(hashes_[i], i);
  }
  index_.swap(grown);
}

void TextPool::GrowGivenIndex() {
  std::vector<GivenSlot> grown(given_index_.size() * 2);
  const size_t mask = grown.size() - 1;
  for (const GivenSlot& entry : given_index_) {
    if (entry.place == 0) continue;
    size_t slot = entry.hash & mask;
    while (grown[slot].place != 0) slot = (slot + 1) & mask;
    grown[slot] = entry;
  }
  given_index_.swap(grown);
}

// `index` must be below size(). The view points into store_, so a later InternText that adds a
// text can invalidate it.
std::string_view TextPool::Text(uint32_t index) const {
  const uint32_t start = offsets_[index];
  // A text ends one byte before the next one starts, which leaves out its NUL. With an empty text
  // and then one of three bytes, the offsets are 0 and 1 and the store has 5 bytes, so text 1
  // spans bytes 1 to 4.
  const uint32_t end = index + 1 < offsets_.size() ? offsets_[index + 1] - 1
                                                   : static_cast<uint32_t>(store_.size() - 1);
  return {reinterpret_cast<const char*>(store_.data()) + start, end - start};
}

uint32_t TextPool::Lookup(const uint8_t* text, size_t length, uint32_t hash, size_t* free) const {
  const size_t mask = index_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = index_[slot];
    if (entry == 0) {
      if (free != nullptr) *free = slot;
      return kNoTextIndex;
    }
    if (((entry ^ hash) & kTagBits) != 0) continue;
    const std::string_view pooled = Text(SlotIndex(entry));
    if (pooled.size() == length && (length == 0 || std::memcmp(pooled.data(), text, length) == 0)) {
      return SlotIndex(entry);
    }
  }
}

uint32_t TextPool::LookupGiven(std::string_view cut, uint32_t hash, size_t* free) const {
  const size_t mask = given_index_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const GivenSlot& entry = given_index_[slot];
    if (entry.place == 0) {
      if (free != nullptr) *free = slot;
      return kNoTextIndex;
    }
    if (entry.hash != hash) continue;
    const uint8_t* at = given_store_.data() + entry.place - 1;
    if (at[2] == cut.size() &&
        (cut.empty() || std::memcmp(at + kGivenHeader, cut.data(), cut.size()) == 0)) {
      return static_cast<uint32_t>(at[0] | (at[1] << 8));
    }
  }
}

void TextPool::RememberGiven(std::string_view cut, uint32_t hash, uint32_t index, size_t slot) {
  const size_t place = given_store_.size();
  given_store_.resize(place + kGivenHeader + cut.size());
  uint8_t* at = given_store_.data() + place;
  at[0] = static_cast<uint8_t>(index);
  at[1] = static_cast<uint8_t>(index >> 8);
  at[2] = static_cast<uint8_t>(cut.size());
  if (!cut.empty()) std::memcpy(at + kGivenHeader, cut.data(), cut.size());
  given_index_[slot] = {hash, static_cast<uint32_t>(place + 1)};
  ++given_count_;
}

uint32_t TextPool::FindIndex(std::string_view text) const {
  const std::string_view cut = CutText(text);
  if (const uint32_t known = LookupGiven(cut, HashGiven(cut), nullptr); known != kNoTextIndex) {
    return known;
  }
  std::array<uint8_t, kMaxTextBytes + 1> buf;
  const size_t len = NormalizeCut(cut, buf);
  return Lookup(buf.data(), len, HashText(buf.data(), len), nullptr);
}

uint32_t TextPool::InternText(std::string_view text) {
  const std::string_view cut = CutText(text);
  const uint32_t given_hash = HashGiven(cut);
  // Both tables grow before the lookups, so that the free slot a lookup that
  // misses ends at is where the text goes.
  const bool remember = given_count_ < kMaxGivenTexts;
  if (remember && (given_count_ + 1) * 2 > given_index_.size()) GrowGivenIndex();
  size_t given_slot = 0;
  if (const uint32_t known = LookupGiven(cut, given_hash, &given_slot); known != kNoTextIndex) {
    return known;
  }
  std::array<uint8_t, kMaxTextBytes + 1> buf;
  const size_t len = NormalizeCut(cut, buf);
  const uint32_t hash = HashText(buf.data(), len);
  if ((static_cast<size_t>(size()) + 1) * 2 > index_.size()) GrowIndex();
  size_t slot = 0;
  const uint32_t found = Lookup(buf.data(), len, hash, &slot);
  if (found != kNoTextIndex) {
    // A text is remembered as given from its second sighting (or when another
    // given form normalised alike came first): a text seen once, as most are,
    // then costs no room and no writes to the given-text table.
    if (remember) RememberGiven(cut, given_hash, found, given_slot);
    return found;
  }
  if (size() >= kMaxTexts) {
    error_ = TextPoolError::kTooManyTexts;
    return kNoTextIndex;
  }
  const uint32_t index = size();
  offsets_.push_back(static_cast<uint32_t>(store_.size()));
  hashes_.push_back(hash);
  store_.insert(store_.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(len + 1));
  index_[slot] = IndexSlot(hash, index);
  return index;
}

// An absent text needs no case of its own: FindIndex returns kNoTextIndex, which AddressOfIndex
// turns into address 0 and a counted miss.
TextAddress TextPool::FindTextAddress(std::string_view text) {
  return AddressOfIndex(FindIndex(text));
}

TextAddress TextPool::AddressOfIndex(uint32_t index) {
  // Before a successful layout every request counts as a miss. Apart from kNoTextIndex the index
  // is not range-checked, so it must come from this pool.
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

  // The area is the two zero bytes, then the store as it is, with a pad byte 0
  // after a closing record that ends at an odd position: the store is copied
  // a record at a time.
  area_.clear();
  area_.reserve(std::min(kTextAreaBytes, store_.size() + 2 + kMaxTextRecords + 2));
  area_.assign(2, 0);
  addresses_.resize(size());
  for (uint32_t j = 0; j < records_.size(); ++j) records_[j] = {0, kTextRecordUniqueIdBase + j};

  // Record 0 starts at 0.
  size_t pos = 2;
  uint32_t addr = 2;
  uint32_t records = 1;
  size_t copied = 0;  // bytes of store_ in the area so far
  for (uint32_t i = 0; i < size(); ++i) {
    const size_t end = i + 1 < size() ? offsets_[i + 1] : store_.size();
    const size_t bytes = end - offsets_[i];  // the text and its NUL
    if (pos + bytes > kTextAreaBytes) {
      error_ = TextPoolError::kAreaFull;
      return false;
    }
    addresses_[i] = addr;
    pos += bytes;
    addr += static_cast<uint32_t>(bytes);
    if ((addr & 0xFFFF) > kTextRecordCloseAt) {
      if (records >= kMaxTextRecords) {
        error_ = TextPoolError::kTooManyRecords;
        return false;
      }
      area_.insert(area_.end(), store_.begin() + static_cast<std::ptrdiff_t>(copied),
                   store_.begin() + static_cast<std::ptrdiff_t>(end));
      copied = end;
      if (pos % 2 != 0) {
        area_.push_back(0);
        ++pos;
        ++addr;
      }
      addr = ((addr >> 16) + 1) << 16;
      records_[records].data_position = static_cast<uint32_t>(pos);
      ++records;
    }
  }
  area_.insert(area_.end(), store_.begin() + static_cast<std::ptrdiff_t>(copied), store_.end());
  if (pos % 2 != 0) area_.push_back(0);
  text_length_ = pos + pos % 2;
  records_[records].data_position = static_cast<uint32_t>(text_length_);
  record_count_ = records;
  laid_out_ = true;
  return true;
}

// The views refer to string literals and stay valid. The limits are spelled out in the messages,
// so they must be changed along with the constants in the header.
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
  // Reached only by a value outside the enumerators.
  return "unknown error";
}

}  // namespace zodader
