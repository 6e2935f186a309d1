// Passes 2 and 3 of the scenario conversion: the address map and the code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/encoding.h"
#include "convert/text_pool.h"
#include "scenario/catalogue.h"
#include "seendb/layout.h"

namespace zodader {

inline constexpr uint32_t kAddressMapEntries = 262144;

// Input code offset of the current file -> output code offset (kNoAddress
// when none), kAddressMapEntries entries. It keeps the offsets of the entries
// set since it was last cleared, so clearing it for the next file rewrites
// only those (one per instruction start) rather than the whole map.
class AddressMap {
 public:
  AddressMap() : entries_(kAddressMapEntries, kNoAddress) {}

  size_t size() const { return entries_.size(); }
  uint32_t operator[](size_t offset) const { return entries_[offset]; }
  std::span<const uint32_t> entries() const { return entries_; }

  // Offsets past the map are ignored.
  void Set(uint64_t offset, uint32_t output_offset) {
    if (offset >= entries_.size()) return;
    const auto i = static_cast<size_t>(offset);
    if (entries_[i] == kNoAddress) set_.push_back(static_cast<uint32_t>(i));
    entries_[i] = output_offset;
  }
  // Every entry back to kNoAddress.
  void Clear() {
    for (const uint32_t i : set_) entries_[i] = kNoAddress;
    set_.clear();
  }

 private:
  std::vector<uint32_t> entries_;
  std::vector<uint32_t> set_;  // offsets of the entries that are not kNoAddress
};

struct PassContext {
  PassContext() = default;
  explicit PassContext(TextPool* text_pool) : pool(text_pool) {}

  TextPool* pool = nullptr;  // for the text references of pass 3
  // What pass 1 interned from the very bytes pass 3 converts (CollectTexts'
  // `known`, ascending positions): a text found here takes its index rather
  // than being looked up again; the others are looked up.
  std::span<const KnownText> known_texts;
};

// What pass 3 found for the driver: the messages it shows, and what stops the
// conversion (the driver writes no database when `ok()` is false).
struct EmitIssues {
  // Messages for the user in the order met (an unknown picture name); they do
  // not stop the conversion.
  std::vector<std::string> messages;
  // A picture reference given as a constant string whose index is 0x8000 or
  // more: the 16-bit field (0x8000 + index) cannot hold it.
  bool picture_string_overflow = false;
  uint32_t overflow_index = 0;   // the first such index
  uint32_t overflow_offset = 0;  // file offset of its instruction
  bool ok() const { return !picture_string_overflow; }
};

// The instructions of one file as passes 2 and 3 walk it (pass 1 steps over
// the same bytes), decoded once for both passes. They are kept flat: the
// instructions without their operands, and every operand in one list, so that
// keeping a file costs three allocations however many instructions it has.
// The lists take about ten times the file's size.
class DecodedInstructions {
 public:
  // Decodes `file` from its code start up to the end of the code, stopping
  // before an instruction that runs past the end of the data. Replaces what
  // was decoded before (keeping the capacity of the lists).
  void Decode(std::span<const uint8_t> file);

  // Calls `visit(const Instruction&)` for every instruction in file order. The
  // instruction lives only during the call.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    Instruction ins;
    ins.ops.reserve(64);
    for (size_t k = 0; k < heads_.size(); ++k) {
      static_cast<InstructionHead&>(ins) = heads_[k];
      ins.ops.assign(ops_.begin() + op_begin_[k], ops_.begin() + op_begin_[k + 1]);
      visit(static_cast<const Instruction&>(ins));
    }
  }
  // The same without putting the instruction together: `visit(const
  // InstructionHead&, std::span<const Operand> ops)`.
  template <typename Visit>
  void ForEachHead(Visit&& visit) const {
    for (size_t k = 0; k < heads_.size(); ++k) {
      visit(heads_[k],
            std::span<const Operand>(ops_.data() + op_begin_[k], op_begin_[k + 1] - op_begin_[k]));
    }
  }

  size_t size() const { return heads_.size(); }
  uint64_t start() const { return start_; }
  // Where the walk stopped: the end of the last instruction, or the code start.
  uint64_t next() const { return next_; }

 private:
  std::vector<InstructionHead> heads_;
  std::vector<Operand> ops_;        // the operands of instruction k are
  std::vector<uint32_t> op_begin_;  // ops_[op_begin_[k], op_begin_[k + 1])
  uint64_t start_ = 0;
  uint64_t next_ = 0;
};

// Pass 1 over the instructions of `file` decoded beforehand: interns the same
// texts as CollectTexts(file, ...), in the same order (a key wait merged into
// its message carries no text).
void CollectTexts(std::span<const uint8_t> file, const DecodedInstructions& decoded, TextPool& pool,
                  std::vector<KnownText>* known = nullptr);

// Pass 2: clears `map` and fills it with the output offset of every instruction start
// of `file`, so a jump to an offset that is no instruction start of this file
// writes 0. Returns the SplitOffset (0: no split). Needs no pool and shows
// nothing. Decodes the instructions as it goes, keeping none.
uint32_t MapAddresses(std::span<const uint8_t> file, AddressMap& map);
// The same over the instructions of `file` decoded beforehand.
uint32_t MapAddresses(std::span<const uint8_t> file, const DecodedInstructions& decoded,
                      AddressMap& map);

// Pass 3: appends the file's output code to `code` and returns its length
// rounded up to even (the pad byte appended as 0). Code offsets count from the
// size `code` has on entry. Pass `issues` and stop the conversion when
// `issues->ok()` is false afterwards. Decodes the instructions as it goes.
size_t EmitCode(std::span<const uint8_t> file, std::vector<uint8_t>& code, const AddressMap& map,
                uint32_t split_offset, const PassContext& ctx, EmitIssues* issues = nullptr);
// The same over the instructions of `file` decoded beforehand.
size_t EmitCode(std::span<const uint8_t> file, const DecodedInstructions& decoded,
                std::vector<uint8_t>& code, const AddressMap& map, uint32_t split_offset,
                const PassContext& ctx, EmitIssues* issues = nullptr);

}  // namespace zodader
