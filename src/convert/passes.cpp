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

uint32_t MapAddresses(std::span<const uint8_t> file, AddressMap& map) {
  DecodedInstructions decoded;
  decoded.Decode(file);
  return MapAddresses(file, decoded, map);
}

uint32_t MapAddresses(std::span<const uint8_t> file, const DecodedInstructions& decoded,
                      AddressMap& map) {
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

size_t EmitCode(std::span<const uint8_t> file, std::vector<uint8_t>& code, const AddressMap& map,
                uint32_t split_offset, const PassContext& ctx, EmitIssues* issues) {
  DecodedInstructions decoded;
  decoded.Decode(file);
  return EmitCode(file, decoded, code, map, split_offset, ctx, issues);
}

size_t EmitCode(std::span<const uint8_t> file, const DecodedInstructions& decoded,
                std::vector<uint8_t>& code, const AddressMap& map, uint32_t split_offset,
                const PassContext& ctx, EmitIssues* issues) {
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

}  // namespace zodader
