#include "convert/passes.h"

#include <algorithm>

#include "convert/encoding.h"
#include "convert/rules.h"
#include "scenario/catalogue.h"
#include "scenario/reader.h"
#include "seendb/instructions.h"

namespace zodader {

void DecodedInstructions::Decode(std::span<const uint8_t> file) {
  // The walk of WalkCode, keeping every instruction.
  start_ = CodeStart(file);
  next_ = start_;
  heads_.clear();
  ops_.clear();
  op_begin_.assign(1, 0);
  // Every instruction takes at least one byte, and so do nearly all operands:
  // room for that many from the start spares the lists' copies as they grow,
  // and the pages the file's instructions do not fill are never touched.
  const size_t most = file.size() > start_ ? file.size() - static_cast<size_t>(start_) : 0;
  heads_.reserve(most);
  ops_.reserve(most);
  op_begin_.reserve(most + 1);
  InstructionHead ins;
  uint64_t pos = start_;
  while (pos < file.size() && !IsEndOfCode(file, file.size(), static_cast<size_t>(pos))) {
    const size_t first_op = ops_.size();
    DecodeInstructionInto(file, static_cast<size_t>(pos), kPassDecodeOptions, ins, ops_);
    if (ins.truncated) {
      ops_.resize(first_op);
      break;
    }
    op_begin_.push_back(static_cast<uint32_t>(ops_.size()));
    heads_.push_back(ins);
    pos = ins.end;
    next_ = pos;
  }
}

namespace {

// The instructions of a file decoded one at a time as a pass walks them, none
// kept: the walk of DecodedInstructions::Decode, for a file whose decoded
// lists would cost more memory than decoding it again costs time.
class StreamedInstructions {
 public:
  explicit StreamedInstructions(std::span<const uint8_t> file)
      : file_(file), start_(CodeStart(file)), next_(start_) {}

  uint64_t start() const { return start_; }
  // Where the last walk stopped, as DecodedInstructions::next().
  uint64_t next() const { return next_; }

  template <typename Visit>
  void ForEachHead(Visit&& visit) {
    InstructionHead ins;
    uint64_t pos = start_;
    next_ = start_;
    while (pos < file_.size() && !IsEndOfCode(file_, file_.size(), static_cast<size_t>(pos))) {
      ops_.clear();
      DecodeInstructionInto(file_, static_cast<size_t>(pos), kPassDecodeOptions, ins, ops_);
      if (ins.truncated) break;
      visit(static_cast<const InstructionHead&>(ins), std::span<const Operand>(ops_));
      pos = ins.end;
      next_ = pos;
    }
  }

 private:
  std::span<const uint8_t> file_;
  uint64_t start_;
  uint64_t next_;
  std::vector<Operand> ops_;
};

template <typename Instructions>
uint32_t MapAddressesOf(std::span<const uint8_t> file, Instructions& decoded, AddressMap& map) {
  map.Clear();
  const uint64_t start = decoded.start();
  RuleContext rc;
  rc.file = file;
  rc.code_start = start;

  CodeSink sink;  // counting
  uint32_t split = 0;
  InstructionView ins;
  decoded.ForEachHead([&](const InstructionHead& head, std::span<const Operand> ops) {
    static_cast<InstructionHead&>(ins) = head;
    ins.ops = ops;
    map.Set(ins.pos - start, sink.offset());
    const uint32_t before = sink.offset();
    EmitInstruction(ins, rc, sink);
    if (ins.key_wait) map.Set(ins.key_wait_pos - start, sink.offset());
    // Only a jump that is written splits the file, and only once.
    if (ins.opcode == seendb::kOutJump && sink.offset() != before &&
        sink.offset() > kCodeSplitLimit && split == 0) {
      split = sink.offset();
      PutSplitMarker(sink, split);
    }
  });
  return split;
}

template <typename Instructions>
size_t EmitCodeOf(std::span<const uint8_t> file, Instructions& decoded, std::vector<uint8_t>& code,
                  const AddressMap& map, uint32_t split_offset, const PassContext& ctx,
                  EmitIssues* issues) {
  RuleContext rc;
  rc.file = file;
  rc.code_start = decoded.start();
  rc.pass = &ctx;
  rc.issues = issues;

  CodeSink sink(code, map.entries());
  uint32_t limit = split_offset != 0 ? split_offset : kNoAddress;
  InstructionView ins;
  decoded.ForEachHead([&](const InstructionHead& head, std::span<const Operand> ops) {
    static_cast<InstructionHead&>(ins) = head;
    ins.ops = ops;
    if (sink.offset() >= limit) {
      PutSplitMarker(sink, limit);
      limit = kNoAddress;
    }
    EmitInstruction(ins, rc, sink);
  });
  // The marker is due before whatever follows the splitting jump, also before an
  // instruction that runs past the end of the data and is not converted; only
  // the end of the code comes first.
  if (!IsEndOfCode(file, file.size(), decoded.next()) && sink.offset() >= limit) {
    PutSplitMarker(sink, limit);
  }
  if (sink.offset() % 2 != 0) PutByte(sink, 0);
  return sink.offset();
}

}  // namespace

uint32_t MapAddresses(std::span<const uint8_t> file, AddressMap& map) {
  StreamedInstructions streamed(file);
  return MapAddressesOf(file, streamed, map);
}

uint32_t MapAddresses(std::span<const uint8_t> file, const DecodedInstructions& decoded,
                      AddressMap& map) {
  return MapAddressesOf(file, decoded, map);
}

size_t EmitCode(std::span<const uint8_t> file, std::vector<uint8_t>& code, const AddressMap& map,
                uint32_t split_offset, const PassContext& ctx, EmitIssues* issues) {
  StreamedInstructions streamed(file);
  return EmitCodeOf(file, streamed, code, map, split_offset, ctx, issues);
}

size_t EmitCode(std::span<const uint8_t> file, const DecodedInstructions& decoded,
                std::vector<uint8_t>& code, const AddressMap& map, uint32_t split_offset,
                const PassContext& ctx, EmitIssues* issues) {
  return EmitCodeOf(file, decoded, code, map, split_offset, ctx, issues);
}

}  // namespace zodader
