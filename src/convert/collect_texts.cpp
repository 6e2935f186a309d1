// Pass 1: walks a scenario file with the catalogue's decoder, stepping over
// every instruction exactly as passes 2 and 3 do, and interns the texts that
// pass 3 will look up.
#include "convert/text_pool.h"
#include "scenario/catalogue.h"

namespace zodader {

void CollectTexts(std::span<const uint8_t> file, TextPool& pool, std::vector<KnownText>* known) {
  auto intern = [&](const TextSpan& text) {
    const uint32_t index = pool.InternText(text.View(file));
    if (known != nullptr && index != kNoTextIndex) known->push_back({text.pos, index});
  };
  // Pass 1 reads a key wait after a message as an instruction of its own.
  const DecodeOptions options{Flavor::kConversion, /*merge_key_wait=*/false};
  WalkCode(file, file.size(), CodeStart(file), options, [&](const Instruction& ins) {
    if (ins.status != InstrStatus::kKnown) return;
    if (ins.opcode == 0xFE || ins.opcode == 0xFF) {
      for (const Operand& op : ins.ops) {
        if (op.kind == OperandKind::kText) intern(op.text);
      }
    } else if (HasChoiceList(ins)) {
      // The text behind every choice item 0xFE / 0xFF.
      for (size_t i = 0; i + 1 < ins.ops.size(); ++i) {
        const Operand& item = ins.ops[i];
        if (item.kind == OperandKind::kChoiceItem && (item.value == 0xFE || item.value == 0xFF) &&
            ins.ops[i + 1].kind == OperandKind::kText) {
          intern(ins.ops[i + 1].text);
        }
      }
    }
  });
}

}  // namespace zodader
