// The pool of normalised message texts: pass 1 interns every text, the layout
// packs them into text records, and pass 3 finds each text's address.
//
// A text is normalised before it is pooled: the four name placeholders are
// replaced (pairs at even offsets only), then the characters of the narrowing
// table become one-byte codes or disappear. Equal normalised texts share one
// index. The layout writes the texts in index order behind two zero bytes and
// closes a text record once a text carries its length past 32,768 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pdb/pdb.h"
#include "seendb/layout.h"
#include "seendb/text_forms.h"

namespace zodader {

// Text record number in the high 16 bits, offset within the record in the low 16.
using TextAddress = uint32_t;

inline constexpr uint32_t kMaxTexts = 65535;       // distinct texts
inline constexpr size_t kTextAreaBytes = 1048576;  // laid-out text, pad bytes included
inline constexpr uint32_t kNoTextIndex = 0xFFFFFFFF;

// The normalised form of a text (cut at its first NUL and to kMaxTextBytes):
// writes it into `out` with its terminating NUL and returns its length. The
// bytes of `out` after the NUL are unspecified. One pass over the pairs.
size_t NormalizeText(std::string_view text, std::array<uint8_t, kMaxTextBytes + 1>& out);

enum class TextPoolError : uint8_t {
  kNone,
  kTooManyTexts,    // more than kMaxTexts distinct texts
  kAreaFull,        // more than kTextAreaBytes of laid-out text
  kTooManyRecords,  // more than kMaxTextRecords text records
};

class TextPool {
 public:
  TextPool();

  // Normalises the text (cut to its first 255 bytes) and returns its index,
  // adding it when it is new. The empty text has an index of its own. When the
  // pool is full a new text is not added: the pool's error becomes
  // kTooManyTexts and the result is kNoTextIndex.
  uint32_t InternText(std::string_view text);
  // The address of a text interned by pass 1; valid after the layout. A text
  // that was never interned is not added: it gets address 0 (the two zero bytes
  // at the start of the text area, an empty text) and is counted in misses().
  TextAddress FindTextAddress(std::string_view text);

  // The index of the normalised form of `text`, kNoTextIndex when absent.
  uint32_t FindIndex(std::string_view text) const;
  // The address FindTextAddress gives a text whose index is `index` (that
  // InternText returned for it), without looking the text up again.
  TextAddress AddressOfIndex(uint32_t index);

  // Packs the texts into the text area and fills the record table and every
  // text's address. False (with error() set) when a limit is exceeded; the
  // text area and records are then not to be written. (A record holds at most
  // 33,024 bytes, so the 31-record limit comes before the 1 MiB one.)
  bool LayOutTextPool();

  uint32_t size() const { return static_cast<uint32_t>(offsets_.size()); }
  // Text i as pooled (normalised), without its NUL.
  std::string_view Text(uint32_t index) const;
  TextAddress Address(uint32_t index) const { return addresses_[index]; }

  bool laid_out() const { return laid_out_; }
  TextPoolError error() const { return error_; }
  uint32_t misses() const { return misses_; }

  // After the layout: the text area (TL bytes, TL even), the number of text
  // records S, and the S + 1 record entries (the end entry last) with their
  // positions counted from the start of the text area.
  std::span<const uint8_t> TextArea() const { return {area_.data(), text_length_}; }
  size_t TextLength() const { return text_length_; }
  uint32_t RecordCount() const { return record_count_; }
  std::span<const PdbRecordEntry> TextRecordTable() const {
    return {records_.data(), laid_out_ ? record_count_ + 1 : 0};
  }

 private:
  // A lookup that misses sets *free (when given) to the empty slot it ended at.
  uint32_t Lookup(const uint8_t* text, size_t length, uint32_t hash, size_t* free) const;
  // The index of a text as given (cut as NormalizeText cuts it) that was
  // remembered, kNoTextIndex when it was not: a text that comes a third time
  // and more is not normalised again.
  uint32_t LookupGiven(std::string_view cut, uint32_t hash, size_t* free) const;
  // Remembers a given text in the free slot that LookupGiven found for it.
  void RememberGiven(std::string_view cut, uint32_t hash, uint32_t index, size_t slot);

  // Doubles a table of slots (a power of two) and reinserts its entries.
  void GrowIndex();
  void GrowGivenIndex();

  std::vector<uint8_t> store_;     // every text with its NUL, in index order
  std::vector<uint32_t> offsets_;  // start of text i in store_
  std::vector<uint32_t> hashes_;   // hash of text i (normalised), for growing index_
  // Open-addressing hash of the normalised texts, 0 when empty (see IndexSlot
  // in the .cpp). It starts small and doubles before it is half full, so that
  // it stays in the caches for the usual few thousand texts.
  std::vector<uint32_t> index_;
  // Texts as given (cut) -> their index, in an open-addressing hash of their
  // own, grown like index_. The index and the bytes are in given_store_, next
  // to each other, so that a hit reads one place there.
  struct GivenSlot {
    uint32_t hash = 0;
    uint32_t place = 0;  // start in given_store_ + 1, 0 when empty
  };
  std::vector<uint8_t> given_store_;
  std::vector<GivenSlot> given_index_;
  size_t given_count_ = 0;
  std::vector<TextAddress> addresses_;
  std::vector<uint8_t> area_;
  std::array<PdbRecordEntry, kMaxTextRecords + 1> records_{};
  size_t text_length_ = 0;
  uint32_t record_count_ = 0;
  uint32_t misses_ = 0;
  bool laid_out_ = false;
  TextPoolError error_ = TextPoolError::kNone;
};

// A text that pass 1 interned: where it starts in its file, and its index.
struct KnownText {
  uint32_t pos = 0;
  uint32_t index = 0;
};

// Pass 1: interns the texts of one scenario file (the messages of 0xFE and
// 0xFF and the choice texts of 0x58 0x01 to 0x03). With `known`, appends each
// interned text's position and index, in file order (ascending positions).
void CollectTexts(std::span<const uint8_t> file, TextPool& pool,
                  std::vector<KnownText>* known = nullptr);

// A short ASCII description of a pool error, for the user.
std::string_view DescribeTextPoolError(TextPoolError error);

}  // namespace zodader
