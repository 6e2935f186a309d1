#include "convert/rules.h"

#include <algorithm>

#include "convert/lookups.h"
#include "convert/text_pool.h"
#include "scenario/catalogue_table.h"
#include "seendb/instructions.h"

namespace zodader {
namespace {

bool IsValueKind(OperandKind kind) {
  return kind == OperandKind::kValue || kind == OperandKind::kFlag || kind == OperandKind::kBit ||
         kind == OperandKind::kConstStr;
}

// The first operand of `kind`, or nullptr.
const Operand* FirstOf(const InstructionView& ins, OperandKind kind) {
  for (const Operand& op : ins.ops) {
    if (op.kind == kind) return &op;
  }
  return nullptr;
}

// Every value operand of the instruction as a packed value, in input order.
void PutAllValues(const InstructionView& ins, CodeSink& sink) {
  for (const Operand& op : ins.ops) {
    if (IsValueKind(op.kind)) PutValue(sink, op.value, 0);
  }
}

// The first value operand of any value kind, or nullptr.
const Operand* FirstValue(const InstructionView& ins) {
  for (const Operand& op : ins.ops) {
    if (IsValueKind(op.kind)) return &op;
  }
  return nullptr;
}

// `op` as a packed value (0 when the instruction has no such operand).
void PutValueOf(const Operand* op, CodeSink& sink) {
  PutValue(sink, op != nullptr ? op->value : 0, 0);
}

class Rules {
 public:
  Rules(const InstructionView& ins, const RuleContext& rc, CodeSink& sink)
      : ins_(ins), rc_(rc), sink_(sink) {}

  void Run() {
    if (ins_.status == InstrStatus::kUnknownOpcode) return;
    const uint8_t op = ins_.opcode;
    switch (op) {
      case 0x01:
        PutByte(sink_, 0x01);
        return;
      case 0x15:
        Condition();
        return;
      case 0x16:
        OtherScenario();
        return;
      case 0x1B:
        PutByte(sink_, 0x1B);
        PutAddressOf(FirstOf(ins_, OperandKind::kAddress));
        return;
      case 0x1C:
        Jump();
        return;
      case 0x1D:
      case 0x1E:
        IndirectJump();
        return;
      case 0xFE:
      case 0xFF:
        Message();
        return;
      case 0x58:
        Choice();
        return;
      case 0x37:
      case 0x39:
      case 0x56:
      case 0x57:
        PutByte(sink_, op);
        PutAllValues(ins_, sink_);
        return;
      case 0x59:
        ConstString();
        return;
      case 0x5B:
        PutByte(sink_, op);
        PutByte(sink_, ins_.sub);
        if (ins_.status == InstrStatus::kKnown) PutAllValues(ins_, sink_);
        return;
      case 0x5C:
      case 0x5D:
        // Any sub-opcode: the three values are read and written all the same.
        PutByte(sink_, op);
        PutByte(sink_, ins_.sub);
        PutAllValues(ins_, sink_);
        return;
      case 0x5F:
        Sum();
        return;
      case 0x0B:
        Picture();
        return;
      case 0x0E:
        Music();
        return;
      case 0x18:  // text colour
      case 0x19:  // timers
        PutByte(sink_, op);
        PutByte(sink_, ins_.sub);
        if (ins_.status == InstrStatus::kKnown) PutAllValues(ins_, sink_);
        return;
      default:
        break;
    }
    if (catalogue::IsFlagArithmetic(op)) {
      PutByte(sink_, op);
      PutAllValues(ins_, sink_);
    }
    // Everything else is dropped (read by its layout, nothing written) or was
    // unknown to begin with.
  }

 private:
  uint32_t CodeOffset() const { return static_cast<uint32_t>(ins_.pos - rc_.code_start); }

  std::string_view TextOf(const TextSpan& span) const {
    return span.View(rc_.file).substr(0, kMaxTextBytes);
  }

  void PutAddressOf(const Operand* op) { PutAddress(sink_, op != nullptr ? op->value : 0); }

  // --- Lookups: only a writing sink asks them; a counting sink puts zeros. ---

  TextAddress TextAddressOf(const Operand* text) {
    if (!sink_.writing() || text == nullptr || rc_.pass == nullptr || rc_.pass->pool == nullptr) {
      return 0;
    }
    const std::span<const KnownText> known = rc_.pass->known_texts;
    const auto it = std::lower_bound(known.begin(), known.end(), text->text.pos,
                                     [](const KnownText& k, uint32_t pos) { return k.pos < pos; });
    if (it != known.end() && it->pos == text->text.pos) {
      return rc_.pass->pool->AddressOfIndex(it->index);
    }
    return rc_.pass->pool->FindTextAddress(TextOf(text->text));
  }

  // A picture reference by name (a string operand or a plain text); a
  // constant-string reference is looked up by its reference text, which names
  // no picture.
  void PictureByName(const Operand* s) {
    uint32_t index = 0;
    if (sink_.writing() && s != nullptr) {
      char name[12];
      const std::string_view text =
          s->const_ref ? ConstStringName(s->value, name) : TextOf(s->text);
      index = static_cast<uint32_t>(
          FindImageIndex(text, rc_.issues != nullptr ? &rc_.issues->messages : nullptr));
    }
    PutWord(sink_, index);
  }

  // A picture reference by name or constant string (0x8000 + index).
  void PictureByNameOrString(const Operand* s) {
    if (s == nullptr || !s->const_ref) {
      PictureByName(s);
      return;
    }
    if (s->value >= 0x8000 && sink_.writing() && rc_.issues != nullptr &&
        !rc_.issues->picture_string_overflow) {
      rc_.issues->picture_string_overflow = true;
      rc_.issues->overflow_index = s->value;
      rc_.issues->overflow_offset = ins_.pos;
    }
    PutWord(sink_, 0x8000 + s->value);
  }

  // --- Program flow ---

  void Condition() {
    PutByte(sink_, 0x15);
    for (const Operand& op : ins_.ops) {
      if (op.kind == OperandKind::kElement) {
        PutByte(sink_, op.value);
      } else if (IsValueKind(op.kind)) {
        PutValue(sink_, op.value, 0);
      } else if (op.kind == OperandKind::kAddress) {
        PutAddress(sink_, op.value);
      }
      // The opening brace (kExprOpen) is not written.
    }
  }

  void OtherScenario() {
    PutByte(sink_, 0x16);
    PutByte(sink_, ins_.sub);
    uint32_t index = 0;
    if (sink_.writing()) {
      const Operand* v = FirstOf(ins_, OperandKind::kValue);
      if (v != nullptr)
        index = static_cast<uint32_t>(FindScenarioIndex(static_cast<int32_t>(v->value)));
    }
    PutWord(sink_, index);
  }

  void Jump() {
    const Operand* target = FirstOf(ins_, OperandKind::kAddress);
    // A jump to the instruction right behind it is dropped.
    if (target != nullptr &&
        static_cast<uint64_t>(target->value) == uint64_t{CodeOffset()} + (ins_.end - ins_.pos)) {
      return;
    }
    PutByte(sink_, 0x1C);
    PutAddressOf(target);
  }

  void IndirectJump() {
    PutByte(sink_, ins_.opcode);
    const Operand* k = FirstOf(ins_, OperandKind::kCount);
    PutByte(sink_, k != nullptr ? k->value : 0);
    // The flag index is read and not written.
    for (const Operand& op : ins_.ops) {
      if (op.kind == OperandKind::kAddress) PutAddress(sink_, op.value);
    }
  }

  // --- Texts and choices ---

  void Message() {
    uint8_t out = ins_.opcode;
    if (ins_.key_wait) out = ins_.opcode == 0xFE ? 0xFC : 0xFD;
    PutByte(sink_, out);
    PutTriple(sink_, TextAddressOf(FirstOf(ins_, OperandKind::kText)));
  }

  void Choice() {
    PutByte(sink_, 0x58);
    if (!HasChoiceList(ins_)) return;
    const uint32_t count_at = sink_.offset();
    PutByte(sink_, 0);
    uint32_t count = 0;
    bool in_list = false;  // the flag (and value) before the list are not written
    for (const Operand& op : ins_.ops) {
      if (op.kind == OperandKind::kChoiceItem) {
        in_list = true;
        continue;
      }
      if (!in_list) continue;
      if (op.kind == OperandKind::kText) {
        PutTriple(sink_, TextAddressOf(&op));
        ++count;
      } else if (op.kind == OperandKind::kNumberKind) {
        PutByte(sink_, op.value);
      } else if (IsValueKind(op.kind)) {
        PutValue(sink_, op.value, 0);
      }
    }
    sink_.Patch(count_at, static_cast<uint8_t>(count));
  }

  // --- Flags and constant strings ---

  void ConstString() {
    PutByte(sink_, 0x59);
    PutByte(sink_, ins_.sub);
    if (ins_.status == InstrStatus::kKnown && ins_.sub >= 0x02 && ins_.sub <= 0x05) {
      // The string operations: the flag and the strings they name.
      PutAllValues(ins_, sink_);
      return;
    }
    // Every other sub-opcode writes its first value only (an unknown one reads
    // that value alone); 0x01 adds the picture its text names.
    PutValueOf(FirstValue(ins_), sink_);
    if (ins_.status == InstrStatus::kKnown && ins_.sub == 0x01) {
      PictureByName(FirstOf(ins_, OperandKind::kText));
    }
  }

  void Sum() {
    PutByte(sink_, 0x5F);
    PutByte(sink_, ins_.sub);
    if (ins_.status != InstrStatus::kKnown) return;
    if (ins_.sub == 0x01) {
      for (const Operand& op : ins_.ops) {
        if (op.kind == OperandKind::kAddendKind) {
          PutByte(sink_, op.value);
        } else if (IsValueKind(op.kind)) {
          PutValue(sink_, op.value, 0);
        }
      }
    } else if (ins_.sub == 0x10) {
      PutAllValues(ins_, sink_);
    }
    // 0x20: the count, the two flags and the values are read and not written.
  }

  // --- Pictures and music ---

  void Picture() {
    PutByte(sink_, 0x0B);
    PutByte(sink_, ins_.sub);
    if (ins_.status != InstrStatus::kKnown) return;
    switch (ins_.sub) {
      case 0x01:
      case 0x03:
      case 0x05:
        PictureByName(FirstOf(ins_, OperandKind::kString));
        return;
      case 0x10:
        PictureByNameOrString(FirstOf(ins_, OperandKind::kString));
        PutValueOf(FirstOf(ins_, OperandKind::kValue), sink_);
        return;
      case 0x22:
      case 0x24:
        PictureItems();
        return;
      default:
        return;
    }
  }

  void PictureItems() {
    const bool head_string = ins_.sub == 0x22;
    bool in_items = false;
    uint32_t kind = 0;
    for (const Operand& op : ins_.ops) {
      if (op.kind == OperandKind::kCount) {
        PutByte(sink_, op.value);
        if (head_string) PictureByNameOrString(FirstOf(ins_, OperandKind::kString));
      } else if (op.kind == OperandKind::kItemKind) {
        in_items = true;
        kind = op.value;
        PutByte(sink_, kind);
      } else if (op.kind == OperandKind::kString && in_items && kind == 0x02) {
        PictureByName(&op);
      }
      // The head values and the other items' operands are read and not written.
    }
  }

  void Music() {
    if (ins_.status != InstrStatus::kKnown) return;
    const uint8_t sub = ins_.sub;
    if (!seendb::IsWrittenSub(seendb::kOutMusic, sub)) return;  // sound effects, movies, devices
    PutByte(sink_, seendb::kOutMusic);
    PutByte(sink_, sub);
    if (sub == seendb::kMusicVolume.first) {
      const Operand* v = FirstOf(ins_, OperandKind::kValue);
      PutByte(sink_, v != nullptr ? v->value : 0);
    } else {
      // A music file by name: the number its name ends with. A constant-string
      // reference spells no number: 0.
      const Operand* s = FirstOf(ins_, OperandKind::kString);
      uint32_t n = 0;
      if (s != nullptr && !s->const_ref) n = MusicNumber(TextOf(s->text));
      PutByte(sink_, n);
    }
  }

  const InstructionView& ins_;
  const RuleContext& rc_;
  CodeSink& sink_;
};

}  // namespace

void EmitInstruction(const InstructionView& ins, const RuleContext& rc, CodeSink& sink) {
  Rules(ins, rc, sink).Run();
}

void EmitInstruction(const Instruction& ins, const RuleContext& rc, CodeSink& sink) {
  InstructionView view;
  static_cast<InstructionHead&>(view) = ins;
  view.ops = ins.ops;
  EmitInstruction(view, rc, sink);
}

uint32_t MusicNumber(std::string_view text) {
  uint32_t n = 0;
  for (const char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    if (b >= 0x30 && b <= 0x39) {
      n = n * 10 + (b - 0x30u);
    } else {
      n = 0;
    }
  }
  return n;
}

std::string_view ConstStringName(uint32_t index, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  int digits = 4;
  while (digits < 8 && (index >> (4 * digits)) != 0) ++digits;
  out[0] = '@';
  for (int i = 0; i < digits; ++i) {
    out[1 + i] = kHex[(index >> (4 * (digits - 1 - i))) & 0xF];
  }
  out[1 + digits] = '\0';
  return {out, static_cast<size_t>(1 + digits)};
}

}  // namespace zodader
