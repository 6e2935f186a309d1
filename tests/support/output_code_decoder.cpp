/*
 * Walks a file's code records front to back and turns them into a flat list of instructions,
 * stopping at the first error. DecodeOutputFile handles the split marker and the pad byte itself,
 * then gives each instruction a new Reader and InstructionDecoder; where that reader stops, the
 * next instruction starts. The Reader keeps its first failure, so operand helpers read on without
 * testing for it. The failed instruction is dropped and those before it are kept. The option
 * callbacks are called in stream order, once for each value list or choice that needs them.
 */
#include "support/output_code_decoder.h"

#include <cstdio>
#include <cstring>

namespace zodader::testing {
namespace {

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

// Reads one record; every read is checked against the record's end.
class Reader {
 public:
  Reader(std::span<const uint8_t> bytes, uint32_t base, size_t pos)
      : bytes_(bytes), base_(base), pos_(pos) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  size_t pos() const { return pos_; }
  uint32_t offset() const { return base_ + static_cast<uint32_t>(pos_); }
  bool at_end() const { return pos_ >= bytes_.size(); }
  // Past the end this gives 0 and sets no error, so a caller that must tell a real zero from a
  // missing byte checks left() as well.
  uint8_t Peek(size_t ahead = 0) const {
    return pos_ + ahead < bytes_.size() ? bytes_[pos_ + ahead] : 0;
  }
  size_t left() const { return bytes_.size() - pos_; }

  // Only the first reason is kept, because later ones follow from it. The offset is the position
  // at the time of the call, so for a byte already taken it is one past that byte.
  void Fail(const std::string& why) {
    if (error_.empty()) error_ = why + " at output offset " + Hex(offset());
  }

  uint8_t Byte() {
    if (pos_ >= bytes_.size()) {
      Fail("instruction runs past the end of its record");
      return 0;
    }
    return bytes_[pos_++];
  }
  // High byte first: 0x01 0x02 0x03 gives 0x010203.
  uint32_t Fixed(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | Byte();
    return v;
  }

  // A packed value: prefix bytes have bit 6 set, the last byte has it clear;
  // at most three bytes, and the flag (bit 7) is never set in this output.
  uint32_t Value() {
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
      const uint8_t b = Byte();
      if (failed()) return 0;
      if ((b & 0x80) != 0) {
        Fail("packed value byte with bit 7 set");
        return 0;
      }
      // Six bits per byte, high part first: 0x41 0x05 gives 1 * 64 + 5 = 69. Three bytes reach at
      // most 262143.
      v = v * 64 + (b & 0x3F);
      if ((b & 0x40) == 0) return v;
    }
    Fail("packed value longer than three bytes");
    return 0;
  }

 private:
  std::span<const uint8_t> bytes_;
  uint32_t base_;
  size_t pos_;
  std::string error_;
};

class InstructionDecoder {
 public:
  InstructionDecoder(Reader& r, const OutputDecodeOptions& options, OutInstruction& out)
      : r_(r), options_(options), out_(out) {}

  // The opcode is stored apart and is not among the fields. The size is the distance the reader
  // moved, operands included.
  void Run() {
    out_.offset = r_.offset();
    const size_t start = r_.pos();
    out_.opcode = r_.Byte();
    Dispatch(out_.opcode);
    out_.size = static_cast<uint32_t>(r_.pos() - start);
  }

 private:
  void Add(OutKind kind, uint32_t value, uint32_t at) { out_.fields.push_back({kind, value, at}); }
  uint8_t B() {
    // Taken before the read, so that the field's offset names its first byte; the other field
    // helpers do the same.
    const uint32_t at = r_.offset();
    const uint8_t b = r_.Byte();
    Add(OutKind::kByte, b, at);
    return b;
  }
  void V() {
    const uint32_t at = r_.offset();
    Add(OutKind::kValue, r_.Value(), at);
  }
  void Vs(int n) {
    for (int i = 0; i < n; ++i) V();
  }
  void Word(OutKind kind) {
    const uint32_t at = r_.offset();
    Add(kind, r_.Fixed(2), at);
  }
  void Address() {
    const uint32_t at = r_.offset();
    Add(OutKind::kAddress, r_.Fixed(3), at);
  }
  void TextRef() {
    const uint32_t at = r_.offset();
    Add(OutKind::kTextRef, r_.Fixed(3), at);
  }

  void Dispatch(uint8_t op) {
    if (r_.failed()) return;
    switch (op) {
      case 0x01:
        return;
      case 0x0B:
        return Picture();
      case 0x0E: {
        const uint8_t sub = B();
        if ((sub >= 0x01 && sub <= 0x03) || (sub >= 0x05 && sub <= 0x07) || sub == 0x10) {
          B();
        } else {
          r_.Fail("music sub-opcode " + Hex(sub) + " is never written");
        }
        return;
      }
      case 0x15:
        return Expression();
      case 0x16:
        B();
        Word(OutKind::kScenario);
        return;
      case 0x18:
        if (B() == 0x01) V();
        return;
      case 0x19: {
        const uint8_t sub = B();
        if (sub == 0x01 || sub == 0x04 || sub == 0x06) V();
        if (sub == 0x02 || sub == 0x05) Vs(2);
        return;
      }
      case 0x1B:
      case 0x1C:
        return Address();
      case 0x1D:
      case 0x1E: {
        const uint8_t k = B();
        // Stopping at a failure keeps a large count in a cut-off record from adding up to 255
        // empty fields.
        for (int i = 0; i < k && !r_.failed(); ++i) Address();
        return;
      }
      case 0x37:
      case 0x39:
        return Vs(2);
      case 0x56:
        return V();
      case 0x57:
        return Vs(3);
      case 0x58:
        return Choice();
      case 0x59: {
        const uint8_t sub = B();
        // This value is present whatever the sub-opcode; the operands below come on top of it.
        V();
        if (sub == 0x01) Word(OutKind::kPicture);
        if (sub == 0x02 || sub == 0x04 || sub == 0x05) V();
        if (sub == 0x03) Vs(2);
        return;
      }
      case 0x5B: {
        const uint8_t sub = B();
        if (sub == 0x01 || sub == 0x02) {
          V();
          // Asked only after the first operand is read. An unset callback and a nullopt answer
          // both end in the error below, while a count of 0 is a valid empty list.
          const std::optional<size_t> n =
              options_.list_length ? options_.list_length() : std::nullopt;
          if (!n) return r_.Fail("0x5B value list without a known length");
          for (size_t i = 0; i < *n && !r_.failed(); ++i) V();
        }
        return;
      }
      case 0x5C:
      case 0x5D:
        B();
        return Vs(3);
      case 0x5F: {
        const uint8_t sub = B();
        if (sub == 0x01) {
          V();
          const uint8_t kind = B();
          if (kind == 0x01 || kind == 0x11) V();
          if (kind == 0x02 || kind == 0x12) Vs(2);
        } else if (sub == 0x10) {
          Vs(3);
        }
        return;
      }
      case 0xFC:
      case 0xFD:
      case 0xFE:
      case 0xFF:
        return TextRef();
      default:
        if ((op >= 0x3B && op <= 0x43) || (op >= 0x49 && op <= 0x51)) return Vs(2);
        return r_.Fail("byte " + Hex(op) + " is no output opcode");
    }
  }

  void Picture() {
    const uint8_t sub = B();
    switch (sub) {
      case 0x01:
      case 0x03:
      case 0x05:
        return Word(OutKind::kPicture);
      case 0x10:
        Word(OutKind::kPicture);
        return V();
      case 0x22:
      case 0x24: {
        const uint8_t k = B();
        // Only 0x22 has a reference between the count and the items; the items themselves have the
        // same form for both sub-opcodes.
        if (sub == 0x22) Word(OutKind::kPicture);
        for (int i = 0; i < k && !r_.failed(); ++i) {
          // A kind other than 0x02 is a lone byte, so items differ in length and must be read in
          // order.
          if (B() == 0x02) Word(OutKind::kPicture);
        }
        return;
      }
      default:
        return;
    }
  }

  // The expression without its opening brace: the reader starts at level 1.
  void Expression() {
    int level = 1;
    while (level > 0 && !r_.failed()) {
      const uint8_t e = B();
      if (e == 0x28) {
        ++level;
      } else if (e == 0x29) {
        --level;
      } else if (e == 0x26 || e == 0x27 || e == 0x2A) {
      } else if (e >= 0x36 && e <= 0x55) {
        Vs(2);
      } else {
        // The unknown byte is already consumed and recorded as a field, so the next instruction
        // starts right after it.
        return;  // abandoned at an unknown element: no address
      }
    }
    if (!r_.failed()) Address();
  }

  void NumberItem(uint8_t kind) {
    if (kind == 0x01 || kind == 0x03) V();
    if (kind == 0x02) Vs(2);
  }

  void Choice() {
    if (options_.choice_shape) {
      const std::optional<ChoiceShape> shape = options_.choice_shape();
      if (!shape) return r_.Fail("choice without a known shape");
      // Not even a count byte follows, so the instruction is one byte long.
      if (shape->bare) return;
      const uint8_t count = B();
      size_t texts = 0;
      for (const ChoiceItem& item : shape->items) {
        if (r_.failed()) return;
        if (item.text) {
          TextRef();
          ++texts;
        } else {
          const uint8_t kind = B();
          if (kind != item.kind) {
            return r_.Fail("choice item kind " + Hex(kind) + " where " + Hex(item.kind) +
                           " is due");
          }
          NumberItem(kind);
        }
      }
      // The count has a single byte, so it is compared modulo 256: 257 texts match a count of 1.
      if ((texts & 0xFF) != count)
        r_.Fail("choice counts " + Hex(count) + " texts, holds " +
                Hex(static_cast<uint32_t>(texts)));
      return;
    }
    // With a count of 0 the loop below never runs and the instruction ends here.
    const uint8_t c = B();
    int texts = 0;
    while (texts < c && !r_.failed()) {
      // Looked at without moving, since the same bytes may turn out to be a number item. Near the
      // end Peek fills in zeros, hence the test of left().
      const uint32_t ref = (static_cast<uint32_t>(r_.Peek()) << 16) |
                           (static_cast<uint32_t>(r_.Peek(1)) << 8) | r_.Peek(2);
      if (r_.left() >= 3 && IsTextStart(options_.text_records, ref)) {
        TextRef();
        ++texts;
        continue;
      }
      // Takes at least one byte or fails, so the loop ends even when the counted texts never turn
      // up.
      NumberItem(B());
    }
  }

  Reader& r_;
  const OutputDecodeOptions& options_;
  OutInstruction& out_;
};

}  // namespace

bool IsTextStart(const std::vector<std::span<const uint8_t>>& text_records, uint32_t ref) {
  const uint32_t record = ref >> 16;
  const uint32_t offset = ref & 0xFFFF;
  if (record >= text_records.size()) return false;
  const auto rec = text_records[record];
  if (offset >= rec.size()) return false;
  if (offset > 0 && rec[offset - 1] != 0) return false;  // inside a text
  // The terminator must lie in the same record. A NUL at the offset itself is accepted and names
  // an empty text.
  return std::memchr(rec.data() + offset, 0, rec.size() - offset) != nullptr;
}

std::optional<std::string> TextAt(const std::vector<std::span<const uint8_t>>& text_records,
                                  uint32_t ref) {
  if (!IsTextStart(text_records, ref)) return std::nullopt;
  const auto rec = text_records[ref >> 16];
  // The string ends at the first NUL, which the check above has found inside the record; without
  // it the read could run past the end.
  return std::string(reinterpret_cast<const char*>(rec.data()) + (ref & 0xFFFF));
}

DecodedFile DecodeOutputFile(std::span<const std::span<const uint8_t>> records,
                             const OutputDecodeOptions& options) {
  DecodedFile out;
  uint32_t base = 0;
  for (size_t r = 0; r < records.size() && out.ok(); ++r) {
    const auto rec = records[r];
    size_t pos = 0;
    if (r > 0 && !rec.empty()) {
      if (rec.size() < 4) {
        out.error = "record " + std::to_string(r) + " is too short for its split marker";
        break;
      }
      const uint32_t m = (static_cast<uint32_t>(rec[0]) << 24) |
                         (static_cast<uint32_t>(rec[1]) << 16) |
                         (static_cast<uint32_t>(rec[2]) << 8) | rec[3];
      // Stored before the check, so a caller can still see the value after a mismatch.
      out.marker = m;
      // The marker counts its own four bytes: after a first record of 0x100 bytes it must be
      // 0x104.
      if (m != base + 4) {
        out.error = "split marker " + Hex(m) + " where the code continues at " + Hex(base + 4);
        break;
      }
      pos = 4;
    }
    while (pos < rec.size()) {
      // All three conditions are needed: in a 6-byte first record a 0x00 at offset 5 is a pad, but
      // in a 5-byte one the 0x00 at offset 4 is read as an opcode and fails.
      if (rec[pos] == 0x00 && pos + 1 == rec.size() && (base + pos) % 2 == 1) {
        out.pads.push_back(base + static_cast<uint32_t>(pos));
        ++pos;
        break;
      }
      Reader reader(rec, base, pos);
      OutInstruction ins;
      InstructionDecoder(reader, options, ins).Run();
      if (reader.failed()) {
        out.error = reader.error();
        // Leaves only the inner loop; the outer one then stops on out.ok().
        break;
      }
      out.instructions.push_back(std::move(ins));
      pos = reader.pos();
    }
    base += static_cast<uint32_t>(rec.size());
  }
  out.length = base;
  return out;
}

}  // namespace zodader::testing
