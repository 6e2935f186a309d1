// The instruction rules of passes 2 and 3: what each decoded input instruction
// becomes in the output code. One rule per opcode (group), written against a
// `CodeSink`, so that pass 2 counts exactly what pass 3 writes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "convert/encoding.h"
#include "convert/passes.h"
#include "scenario/catalogue.h"

namespace zodader {

// The bytes that the passes decode, with the conversion's reading of 0x15 and
// the key wait merged into the preceding message text.
inline constexpr DecodeOptions kPassDecodeOptions{Flavor::kConversion, /*merge_key_wait=*/true};

struct RuleContext {
  std::span<const uint8_t> file;  // the loaded file the instruction was decoded from
  uint64_t code_start = 0;        // C: code offsets count from here
  // Text pool of the lookups. Only a writing sink looks texts, pictures and
  // scenario numbers up; a counting sink puts zeros of the same widths.
  const PassContext* pass = nullptr;
  EmitIssues* issues =
      nullptr;  // where a writing sink reports messages and what stops the conversion
};

// An instruction as the rules read it: its head, and its operands wherever
// they are kept.
struct InstructionView : InstructionHead {
  std::span<const Operand> ops;
};

// Puts the output form of `ins` into `sink` (nothing for the dropped and the
// unknown instructions).
void EmitInstruction(const InstructionView& ins, const RuleContext& rc, CodeSink& sink);
void EmitInstruction(const Instruction& ins, const RuleContext& rc, CodeSink& sink);

// The number of a music text: the digits at its end, N = N * 10 + digit, reset
// to 0 by any other byte.
uint32_t MusicNumber(std::string_view text);

// The reference form of constant string `index`: "@" and at least four
// lower-case hexadecimal digits. `out` holds at least 10 bytes; returns the text.
std::string_view ConstStringName(uint32_t index, char* out);

}  // namespace zodader
