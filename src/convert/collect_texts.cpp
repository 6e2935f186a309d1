// Pass 1: walks a scenario file with the catalogue's decoder, stepping over
// every instruction exactly as passes 2 and 3 do, and interns the texts that
// pass 3 will look up.
#include <algorithm>

#include "convert/passes.h"
#include "convert/text_pool.h"
#include "scenario/catalogue.h"

namespace zodader {
namespace {

// Interns the texts of one instruction.
void CollectFrom(const InstructionHead& ins, std::span<const Operand> ops,
                 std::span<const uint8_t> file, TextPool& pool, std::vector<KnownText>* known) {
  auto intern = [&](const TextSpan& text) {
    const uint32_t index = pool.InternText(text.View(file));
    if (known != nullptr && index != kNoTextIndex) known->push_back({text.pos, index});
  };
  if (ins.status != InstrStatus::kKnown) return;
  if (ins.opcode == 0xFE || ins.opcode == 0xFF) {
    for (const Operand& op : ops) {
      if (op.kind == OperandKind::kText) intern(op.text);
    }
  } else if (std::ranges::any_of(
                 ops, [](const Operand& op) { return op.kind == OperandKind::kChoiceItem; }) &&
             HasChoiceList(ins)) {
    // The text behind every choice item 0xFE / 0xFF (the loop below finds
    // nothing where there is no choice item, so the layout is asked only then).
    for (size_t i = 0; i + 1 < ops.size(); ++i) {
      const Operand& item = ops[i];
      if (item.kind == OperandKind::kChoiceItem && (item.value == 0xFE || item.value == 0xFF) &&
          ops[i + 1].kind == OperandKind::kText) {
        intern(ops[i + 1].text);
      }
    }
  }
}

}  // namespace

void CollectTexts(std::span<const uint8_t> file, TextPool& pool, std::vector<KnownText>* known) {
  // Pass 1 reads a key wait after a message as an instruction of its own.
  const DecodeOptions options{Flavor::kConversion, /*merge_key_wait=*/false};
  WalkCode(file, file.size(), CodeStart(file), options,
           [&](const Instruction& ins) { CollectFrom(ins, ins.ops, file, pool, known); });
}

void CollectTexts(std::span<const uint8_t> file, const DecodedInstructions& decoded, TextPool& pool,
                  std::vector<KnownText>* known) {
  // The key wait that the passes merge into a message is the one-byte
  // instruction 0x01 of its own to the walk above: it has no text, and the two
  // walks step over the same bytes.
  decoded.ForEachHead([&](const InstructionHead& ins, std::span<const Operand> ops) {
    CollectFrom(ins, ops, file, pool, known);
  });
}

}  // namespace zodader
