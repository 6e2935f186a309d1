#include "convert/rules.h"

#include "convert/lookups.h"
#include "convert/text_pool.h"

namespace zodader {
namespace {

bool IsValueTok(Tok tok) {
  return tok == Tok::kValue || tok == Tok::kFlag || tok == Tok::kBit || tok == Tok::kConstStr;
}

// The first operand of kind `tok`, or nullptr.
const Operand* FirstOf(const Instruction& ins, Tok tok) {
  for (const Operand& op : ins.ops) {
    if (op.tok == tok) return &op;
  }
  return nullptr;
}

// Every value operand of the instruction as a packed value, in input order.
void PutAllValues(const Instruction& ins, CodeSink& sink) {
  for (const Operand& op : ins.ops) {
    if (IsValueTok(op.tok)) PutValue(sink, op.value, 0);
  }
}

// The value operand number `n` (0-based) as a packed value.
void PutNthValue(const Instruction& ins, size_t n, CodeSink& sink) {
  for (const Operand& op : ins.ops) {
    if (!IsValueTok(op.tok)) continue;
    if (n == 0) {
      PutValue(sink, op.value, 0);
      return;
    }
    --n;
  }
}

class Rules {
 public:
  Rules(const Instruction& ins, const RuleContext& rc, CodeSink& sink)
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
        PutAddressOf(FirstOf(ins_, Tok::kAddress));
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
      case 0x18:
        PutByte(sink_, 0x18);
        PutByte(sink_, ins_.sub);
        if (ins_.status == InstrStatus::kKnown && ins_.sub == 0x01) PutAllValues(ins_, sink_);
        return;
      case 0x19:
        Timer();
        return;
      default:
        break;
    }
    if ((op >= 0x3B && op <= 0x43) || (op >= 0x49 && op <= 0x51)) {
      PutByte(sink_, op);
      PutAllValues(ins_, sink_);
    }
    // Everything else is dropped (read by its layout, nothing written) or was
    // unknown to begin with.
  }

 private:
  uint32_t CodeOffset() const { return static_cast<uint32_t>(ins_.pos - rc_.code_start); }

  std::string_view TextOf(const TextSpan& span) const {
    return span.View(rc_.file).substr(0, kRuleTextBytes);
  }

  void PutAddressOf(const Operand* op) { PutAddress(sink_, op != nullptr ? op->value : 0); }

  // --- Lookups: only a writing sink asks them; a counting sink puts zeros. ---

  TextAddress TextAddressOf(const Operand* text) {
    if (!sink_.writing() || text == nullptr || rc_.pass == nullptr || rc_.pass->pool == nullptr) {
      return 0;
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
      index = static_cast<uint32_t>(FindImageIndex(text, rc_.issues != nullptr ? &rc_.issues->messages : nullptr));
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
      if (op.tok == Tok::kElement) {
        PutByte(sink_, op.value);
      } else if (IsValueTok(op.tok)) {
        PutValue(sink_, op.value, 0);
      } else if (op.tok == Tok::kAddress) {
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
      const Operand* v = FirstOf(ins_, Tok::kValue);
      if (v != nullptr)
        index = static_cast<uint32_t>(FindScenarioIndex(static_cast<int32_t>(v->value)));
    }
    PutWord(sink_, index);
  }

  void Jump() {
    const Operand* target = FirstOf(ins_, Tok::kAddress);
    // A jump to the instruction right behind it is dropped.
    if (target != nullptr && static_cast<uint64_t>(target->value) == uint64_t{CodeOffset()} + 5) {
      return;
    }
    PutByte(sink_, 0x1C);
    PutAddressOf(target);
  }

  void IndirectJump() {
    PutByte(sink_, ins_.opcode);
    const Operand* k = FirstOf(ins_, Tok::kCount);
    PutByte(sink_, k != nullptr ? k->value : 0);
    // The flag index is read and not written.
    for (const Operand& op : ins_.ops) {
      if (op.tok == Tok::kAddress) PutAddress(sink_, op.value);
    }
  }

  // --- Texts and choices ---

  void Message() {
    uint8_t out = ins_.opcode;
    if (ins_.key_wait) out = ins_.opcode == 0xFE ? 0xFC : 0xFD;
    PutByte(sink_, out);
    PutTriple(sink_, TextAddressOf(FirstOf(ins_, Tok::kText)));
  }

  void Choice() {
    PutByte(sink_, 0x58);
    if (ins_.status != InstrStatus::kKnown || ins_.sub < 0x01 || ins_.sub > 0x03) return;
    const uint32_t count_at = sink_.offset();
    PutByte(sink_, 0);
    uint32_t count = 0;
    bool in_list = false;  // the flag (and value) before the list are not written
    for (const Operand& op : ins_.ops) {
      if (op.tok == Tok::kChoiceItem) {
        in_list = true;
        continue;
      }
      if (!in_list) continue;
      if (op.tok == Tok::kText) {
        PutTriple(sink_, TextAddressOf(&op));
        ++count;
      } else if (op.tok == Tok::kNumberKind) {
        PutByte(sink_, op.value);
      } else if (IsValueTok(op.tok)) {
        PutValue(sink_, op.value, 0);
      }
    }
    sink_.Patch(count_at, static_cast<uint8_t>(count));
  }

  // --- Flags and constant strings ---

  void ConstString() {
    PutByte(sink_, 0x59);
    PutByte(sink_, ins_.sub);
    // The first value is written for every sub-opcode.
    PutNthValue(ins_, 0, sink_);
    if (ins_.status != InstrStatus::kKnown) return;
    switch (ins_.sub) {
      case 0x01:
        PictureByName(FirstOf(ins_, Tok::kText));
        return;
      case 0x02:
      case 0x04:
      case 0x05:
        PutNthValue(ins_, 1, sink_);
        return;
      case 0x03:
        PutNthValue(ins_, 1, sink_);
        PutNthValue(ins_, 2, sink_);
        return;
      default:  // 0x06, 0x07, 0x08: the first value only
        return;
    }
  }

  void Sum() {
    PutByte(sink_, 0x5F);
    PutByte(sink_, ins_.sub);
    if (ins_.status != InstrStatus::kKnown) return;
    if (ins_.sub == 0x01) {
      for (const Operand& op : ins_.ops) {
        if (op.tok == Tok::kAddendKind) {
          PutByte(sink_, op.value);
        } else if (IsValueTok(op.tok)) {
          PutValue(sink_, op.value, 0);
        }
      }
    } else if (ins_.sub == 0x10) {
      PutAllValues(ins_, sink_);
    }
    // 0x20: the count, the two flags and the values are read and not written.
  }

  // --- Pictures, music, text colour and timers ---

  void Picture() {
    PutByte(sink_, 0x0B);
    PutByte(sink_, ins_.sub);
    if (ins_.status != InstrStatus::kKnown) return;
    switch (ins_.sub) {
      case 0x01:
      case 0x03:
      case 0x05:
        PictureByName(FirstOf(ins_, Tok::kString));
        return;
      case 0x10:
        PictureByNameOrString(FirstOf(ins_, Tok::kString));
        PutNthValue(ins_, 0, sink_);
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
      if (op.tok == Tok::kCount) {
        PutByte(sink_, op.value);
        if (head_string) PictureByNameOrString(FirstOf(ins_, Tok::kString));
      } else if (op.tok == Tok::kItemKind) {
        in_items = true;
        kind = op.value;
        PutByte(sink_, kind);
      } else if (op.tok == Tok::kString && in_items && kind == 0x02) {
        PictureByName(&op);
      }
      // The head values and the other items' operands are read and not written.
    }
  }

  void Music() {
    if (ins_.status != InstrStatus::kKnown) return;
    const uint8_t sub = ins_.sub;
    if ((sub >= 0x01 && sub <= 0x03) || (sub >= 0x05 && sub <= 0x07)) {
      PutByte(sink_, 0x0E);
      PutByte(sink_, sub);
      const Operand* s = FirstOf(ins_, Tok::kString);
      // A constant-string reference spells no number: 0.
      uint32_t n = 0;
      if (s != nullptr && !s->const_ref) n = MusicNumber(TextOf(s->text));
      PutByte(sink_, n);
    } else if (sub == 0x10) {
      PutByte(sink_, 0x0E);
      PutByte(sink_, 0x10);
      const Operand* v = FirstOf(ins_, Tok::kValue);
      PutByte(sink_, v != nullptr ? v->value : 0);
    }
    // Sound effects, movies and device commands are dropped.
  }

  void Timer() {
    PutByte(sink_, 0x19);
    PutByte(sink_, ins_.sub);
    if (ins_.status != InstrStatus::kKnown) return;
    switch (ins_.sub) {
      case 0x01:
      case 0x02:
      case 0x04:
      case 0x05:
      case 0x06:
        PutAllValues(ins_, sink_);
        return;
      default:
        return;
    }
  }

  const Instruction& ins_;
  const RuleContext& rc_;
  CodeSink& sink_;
};

}  // namespace

void EmitInstruction(const Instruction& ins, const RuleContext& rc, CodeSink& sink) {
  Rules(ins, rc, sink).Run();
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
