/*
 * Decodes one instruction of the scenario language into a head and a flat list of operands, and
 * answers queries about the catalogue. The opcode, and a sub-opcode where the row has one, select
 * a layout string, which is then interpreted character by character against a shared cursor.
 * Composite layout characters hand over to routines that read lists, expressions or items and may
 * run a further layout. Each routine appends to the same operand vector, so operands stand in file
 * order. Running out of data is recorded in the cursor, which is asked at the end whether the
 * instruction was truncated.
 */
#include "scenario/catalogue.h"

#include <array>

#include "scenario/catalogue_table.h"

namespace zodader {
namespace {

using catalogue::OpcodeRow;
using catalogue::RowFor;
using catalogue::SubLayout;

// Reads the operands after the opcode and sub-opcode bytes, which the caller has already consumed.
// Of the head it writes nothing but expr_end. It holds references, so cursor, options, head and
// vector must outlive it.
class Decoder {
 public:
  Decoder(Cursor& c, const DecodeOptions& options, InstructionHead& out, std::vector<Operand>& ops)
      : c_(c), options_(options), out_(out), ops_(ops) {}

  void Run(const char* layout) { Group(layout, layout + Length(layout)); }

 private:
  static size_t Length(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
  }

  void Push(OperandKind kind, uint32_t pos, uint32_t value) {
    Operand op;
    op.kind = kind;
    op.pos = pos;
    op.value = value;
    ops_.push_back(op);
  }

  uint32_t Here() const { return static_cast<uint32_t>(c_.pos()); }

  void ValueOf(OperandKind kind) {
    // The position is taken in a statement of its own because C++ leaves the order of evaluating
    // arguments open; inside the Push call it could be read after the cursor has moved.
    const uint32_t at = Here();
    Push(kind, at, c_.ReadValue());
  }

  void ByteOf(OperandKind kind) {
    const uint32_t at = Here();
    Push(kind, at, c_.Byte());
  }

  void Text() {
    const uint32_t at = Here();
    Operand op;
    op.kind = OperandKind::kText;
    op.pos = at;
    op.text = c_.CopyText();
    ops_.push_back(op);
  }

  void String() {
    const uint32_t at = Here();
    Operand op;
    op.kind = OperandKind::kString;
    op.pos = at;
    op.const_ref = c_.ReadString(op.text, op.value);
    ops_.push_back(op);
  }

  // Runs the layout characters [begin, end); returns false once the data ran out.
  bool Group(const char* begin, const char* end) {
    // Belongs to this call alone, so a '[' group repeats by a 'k' earlier in the same string. In
    // "kff[v]" a count byte of 2 gives the count, two flags and two values.
    uint32_t count = 0;
    for (const char* p = begin; p < end; ++p) {
      // Stops before the next operand once a read has failed. The operand that hit the end has
      // already been pushed, so a truncated instruction may carry an incomplete last entry.
      if (c_.overrun()) return false;
      switch (*p) {
        case 'n':
          ByteOf(OperandKind::kByte);
          break;
        case 'v':
          ValueOf(OperandKind::kValue);
          break;
        case 'f':
          ValueOf(OperandKind::kFlag);
          break;
        case 'b':
          ValueOf(OperandKind::kBit);
          break;
        case '@':
          ValueOf(OperandKind::kConstStr);
          break;
        case 's':
          String();
          break;
        case 't':
          Text();
          break;
        case 'a': {
          const uint32_t at = Here();
          Push(OperandKind::kAddress, at, c_.ReadU32());
          break;
        }
        case 'x': {
          const uint32_t at = Here();
          Push(OperandKind::kField, at, c_.ReadU32());
          break;
        }
        case 'k': {
          const uint32_t at = Here();
          count = c_.Byte();
          Push(OperandKind::kCount, at, count);
          break;
        }
        // The first ']' closes the group, so groups cannot nest in a layout. A count of 0 skips
        // the body and reads nothing.
        case '[': {
          const char* close = p + 1;
          while (close < end && *close != ']') ++close;
          for (uint32_t i = 0; i < count; ++i) {
            if (!Group(p + 1, close)) return false;
          }
          p = close;
          break;
        }
        case 'Z':
          ValueList();
          break;
        case 'E':
          Expression();
          break;
        case 'C':
          ChoiceList();
          break;
        case 'I':
          PictureItem();
          break;
        case 'J':
          Addend();
          break;
        case 'P':
          TitlePairs();
          break;
        default:
          break;
      }
    }
    return !c_.overrun();
  }

  void ValueList() {
    while (!c_.overrun()) {
      if (c_.at_end()) {
        c_.Byte();  // marks the overrun: the list has no end
        return;
      }
      if (c_.Peek() == 0x00) {
        ByteOf(OperandKind::kListEnd);
        return;
      }
      ValueOf(OperandKind::kValue);
    }
  }

  void Comparison(uint8_t element) {
    const catalogue::ComparisonKinds kinds = catalogue::ComparisonOperandKinds(element);
    ValueOf(kinds.first);
    ValueOf(kinds.second);
  }

  // Returns false when the element is unknown (the expression is abandoned).
  bool Element(int& level) {
    // The element is pushed before it is classified, so an unknown byte still appears as the last
    // kElement. A byte missing at the end of the data pushes nothing.
    const uint32_t at = Here();
    const uint8_t e = c_.Byte();
    if (c_.overrun()) return false;
    Push(OperandKind::kElement, at, e);
    if (e == 0x28) {
      ++level;
    } else if (e == 0x29) {
      --level;
    } else if (IsComparison(e)) {
      Comparison(e);
    } else if (!catalogue::IsKnownElement(e)) {
      out_.expr_end = ExprEnd::kUnknownElement;
      return false;
    }
    return true;
  }

  // For the bytes 28 26 29 the passes push 28 as kExprOpen and go from level 1 to 0 at 29; the
  // listing counts 28 as an element, going 0, 1, 1, 0. Both then read the address. After an
  // unknown element or a negative level no address is read.
  void Expression() {
    int level;
    if (options_.flavor == Flavor::kConversion) {
      ByteOf(OperandKind::kExprOpen);
      level = 1;
      while (level > 0) {
        if (c_.overrun() || !Element(level)) return;
      }
    } else {
      level = 0;
      // The listing starts at level 0, so the test must follow the first element. A lone 0x26
      // therefore forms a whole expression.
      do {
        if (c_.overrun() || !Element(level)) return;
      } while (level > 0);
      if (level < 0) {
        out_.expr_end = ExprEnd::kNegativeLevel;
        return;
      }
    }
    // A comparison outside braces can run out of data and still leave level 0; without this test
    // it would be reported as kLevelZero.
    if (c_.overrun()) return;
    out_.expr_end = ExprEnd::kLevelZero;
    const uint32_t at = Here();
    Push(OperandKind::kAddress, at, c_.ReadU32());
  }

  // Items run up to and including 0x23. Bytes without a case here are items with no operands.
  void ChoiceList() {
    while (!c_.overrun()) {
      const uint32_t at = Here();
      const uint8_t item = c_.Byte();
      if (c_.overrun()) return;
      Push(OperandKind::kChoiceItem, at, item);
      switch (item) {
        case 0x23:
          return;
        case 0xFE:
        case 0xFF:
          Text();
          break;
        case 0x10: {
          const uint32_t kat = Here();
          const uint8_t kind = c_.Byte();
          Push(OperandKind::kNumberKind, kat, kind);
          Run(catalogue::NumberKindLayout(kind));
          break;
        }
        default:
          break;
      }
    }
  }

  void ItemText() {
    if (options_.flavor == Flavor::kListing) {
      Text();
    } else {
      String();
    }
  }

  void PictureItem() {
    const uint32_t at = Here();
    const uint8_t kind = c_.Byte();
    Push(OperandKind::kItemKind, at, kind);
    const int values = catalogue::ItemKindValues(kind);
    // With an unknown kind nothing more is read, so the next item starts at the following byte.
    if (values < 0) return;
    ItemText();
    for (int i = 0; i < values; ++i) ValueOf(OperandKind::kValue);
  }

  void Addend() {
    const uint32_t at = Here();
    const uint8_t kind = c_.Byte();
    Push(OperandKind::kAddendKind, at, kind);
    Run(catalogue::AddendLayout(kind));
  }

  // For byte, text, byte, text, 0x00 the passes consume everything, while the listing stops after
  // the second byte, so the two flavors can give the instruction different ends.
  void TitlePairs() {
    if (options_.flavor == Flavor::kListing) {
      ByteOf(OperandKind::kByte);
      Text();
      ByteOf(OperandKind::kByte);
      return;
    }
    while (!c_.overrun()) {
      const uint32_t at = Here();
      const uint8_t b = c_.Byte();
      if (c_.overrun()) return;
      if (b == 0x00) {
        Push(OperandKind::kListEnd, at, 0);
        return;
      }
      Push(OperandKind::kByte, at, b);
      Text();
    }
  }

  Cursor& c_;
  const DecodeOptions& options_;
  InstructionHead& out_;
  std::vector<Operand>& ops_;  // the operands are appended here
};

}  // namespace

bool IsKnownOpcode(uint8_t opcode, Flavor flavor) {
  return RowFor(opcode, flavor) != nullptr;
}

bool HasSubOpcode(uint8_t opcode, Flavor flavor) {
  const OpcodeRow* row = RowFor(opcode, flavor);
  return row != nullptr && row->has_sub;
}

bool IsKnownSubOpcode(uint8_t opcode, uint8_t sub, Flavor flavor) {
  const OpcodeRow* row = RowFor(opcode, flavor);
  return row != nullptr && row->has_sub && SubLayout(*row, sub) != nullptr;
}

bool HasChoiceList(const InstructionHead& ins) {
  if (ins.status != InstrStatus::kKnown) return false;
  // The head does not record its flavor. The listing's rows include those of the passes, so this
  // lookup serves both.
  const OpcodeRow* row = RowFor(ins.opcode, Flavor::kListing);
  if (row == nullptr) return false;
  const char* layout = row->has_sub ? SubLayout(*row, ins.sub) : row->layout;
  // The null test matters: a missing sub-opcode byte leaves the status at kKnown, and its sub may
  // have no row.
  for (const char* p = layout; p != nullptr && *p != '\0'; ++p) {
    if (*p == 'C') return true;
  }
  return false;
}

void DecodeInstructionInto(std::span<const uint8_t> data, size_t pos, const DecodeOptions& options,
                           InstructionHead& out, std::vector<Operand>& ops) {
  // Callers reuse the head, so every field is set afresh.
  out.pos = static_cast<uint32_t>(pos);
  out.has_sub = false;
  out.sub = 0;
  out.status = InstrStatus::kKnown;
  out.expr_end = ExprEnd::kNone;
  out.key_wait = false;
  out.key_wait_pos = 0;
  out.truncated = false;

  Cursor c(data, pos);
  out.opcode = c.Byte();
  const OpcodeRow* row = RowFor(out.opcode, options.flavor);
  Decoder decoder(c, options, out, ops);
  if (row == nullptr) {
    out.status = InstrStatus::kUnknownOpcode;
  } else if (!row->has_sub) {
    decoder.Run(row->layout);
  } else {
    out.has_sub = true;
    out.sub = c.Byte();
    if (!c.overrun()) {
      const char* layout = SubLayout(*row, out.sub);
      // The fallback layout still moves the cursor: an unknown sub-opcode of 0x5C reads three
      // values, while one of 0x0B reads none.
      if (layout == nullptr) {
        out.status = InstrStatus::kUnknownSub;
        layout = row->unknown_sub_layout;
      }
      decoder.Run(layout);
    }
  }
  // Without the merge, the 0x01 is left to be decoded as the next instruction. The end of data is
  // ruled out before Peek.
  if (!c.overrun() && options.merge_key_wait && (out.opcode == 0xFE || out.opcode == 0xFF) &&
      !c.at_end() && c.Peek() == 0x01) {
    out.key_wait = true;
    out.key_wait_pos = static_cast<uint32_t>(c.pos());
    Operand op;
    op.kind = OperandKind::kKeyWait;
    op.pos = out.key_wait_pos;
    op.value = c.Byte();
    ops.push_back(op);
  }
  out.truncated = c.overrun();
  out.end = static_cast<uint32_t>(c.pos());
}

void DecodeInstruction(std::span<const uint8_t> data, size_t pos, const DecodeOptions& options,
                       Instruction& out) {
  // Clearing a vector keeps its capacity, so a walk that reuses the instruction seldom allocates.
  out.ops.clear();
  DecodeInstructionInto(data, pos, options, out, out.ops);
}

}  // namespace zodader
