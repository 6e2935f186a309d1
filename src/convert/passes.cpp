#include "convert/passes.h"

#include <algorithm>

#include "convert/encoding.h"
#include "convert/rules.h"
#include "scenario/catalogue.h"
#include "scenario/reader.h"

namespace zodader {

uint32_t MapAddresses(std::span<const uint8_t> file, AddressMap& map) {
  map.Clear();
  const uint64_t start = CodeStart(file);
  RuleContext rc;
  rc.file = file;
  rc.code_start = start;

  CodeSink sink;  // counting
  uint32_t split = 0;
  WalkCode(file, file.size(), start, kPassDecodeOptions, [&](const Instruction& ins) {
    map.Set(ins.pos - start, sink.offset());
    const uint32_t before = sink.offset();
    EmitInstruction(ins, rc, sink);
    if (ins.key_wait) map.Set(ins.key_wait_pos - start, sink.offset());
    // Only a jump that is written splits the file, and only once.
    if (ins.opcode == 0x1C && sink.offset() != before && sink.offset() > CODE_SPLIT_LIMIT &&
        split == 0) {
      split = sink.offset();
      PutSplitMarker(sink, split);
    }
  });
  return split;
}

size_t EmitCode(std::span<const uint8_t> file, std::vector<uint8_t>& code, const AddressMap& map,
                uint32_t split_offset, const PassContext& ctx, EmitIssues* issues) {
  const uint64_t start = CodeStart(file);
  RuleContext rc;
  rc.file = file;
  rc.code_start = start;
  rc.pass = &ctx;
  rc.issues = issues;

  CodeSink sink(code, map.entries());
  uint32_t limit = split_offset != 0 ? split_offset : kNoAddress;
  uint64_t next = start;  // where the walk goes on
  WalkCode(file, file.size(), start, kPassDecodeOptions, [&](const Instruction& ins) {
    if (sink.offset() >= limit) {
      PutSplitMarker(sink, limit);
      limit = kNoAddress;
    }
    EmitInstruction(ins, rc, sink);
    next = ins.end;
  });
  // The marker is due before whatever follows the splitting jump, also before an
  // instruction that runs past the end of the data and is not converted; only
  // the end of the code comes first.
  if (!IsEndOfCode(file, file.size(), next) && sink.offset() >= limit) {
    PutSplitMarker(sink, limit);
  }
  if (sink.offset() % 2 != 0) PutByte(sink, 0);
  return sink.offset();
}

}  // namespace zodader
