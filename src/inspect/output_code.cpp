#include "inspect/output_code.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "image/image_names.h"
#include "scenario/catalogue.h"
#include "scenario/scenario_names.h"
#include "seendb/instructions.h"
#include "seendb/layout.h"

namespace zodader {
namespace {

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

// Reads one record; every read is checked against the record's end.
class Reader {
 public:
  // `base` is the file offset of the record's first byte and `pos` the place in the record to
  // start from. `pos` must not exceed the record's size, or left() would wrap.
  Reader(std::span<const uint8_t> bytes, uint32_t base, size_t pos)
      : bytes_(bytes), base_(base), pos_(pos) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  uint32_t error_offset() const { return error_offset_; }
  size_t pos() const { return pos_; }
  uint32_t offset() const { return base_ + static_cast<uint32_t>(pos_); }
  bool at_end() const { return pos_ >= bytes_.size(); }
  // Looks ahead without moving or failing. Past the end it gives 0, which looks like a real byte,
  // so callers that care must check left() first.
  uint8_t Peek(size_t ahead = 0) const {
    return pos_ + ahead < bytes_.size() ? bytes_[pos_ + ahead] : 0;
  }
  size_t left() const { return bytes_.size() - pos_; }
  std::span<const uint8_t> bytes() const { return bytes_; }
  uint32_t base() const { return base_; }

  void Fail(const std::string& why) {
    // The first error stays. Later reads that fail because of it must not replace the cause or its
    // offset.
    if (!error_.empty()) return;
    error_ = why;
    error_offset_ = offset();
  }

  uint8_t Byte() {
    if (pos_ >= bytes_.size()) {
      Fail("instruction runs past the end of its record");
      // The 0 only lets the caller go on; the position does not move. Loops over reads have to
      // test failed() themselves.
      return 0;
    }
    return bytes_[pos_++];
  }
  // Reads the most significant byte first: 0x01 0x02 gives 0x0102.
  uint32_t Fixed(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | Byte();
    return v;
  }

  // A packed value (seendb::ReadPackedValue); a fault stops the reading.
  uint32_t Value() {
    const seendb::PackedRead v = seendb::ReadPackedValue(bytes_, pos_);
    pos_ += v.size;
    switch (v.fault) {
      case seendb::PackedRead::Fault::kNone:
        return v.value;
      case seendb::PackedRead::Fault::kCut:
        Fail("instruction runs past the end of its record");
        break;
      case seendb::PackedRead::Fault::kFlagSet:
        Fail("packed value byte " + Hex(v.byte) + " with bit 7 set (expected 0x00 to 0x7F)");
        break;
      case seendb::PackedRead::Fault::kTooLong:
        Fail("packed value longer than three bytes");
        break;
    }
    return 0;
  }

 private:
  std::span<const uint8_t> bytes_;
  uint32_t base_;
  size_t pos_;
  std::string error_;
  uint32_t error_offset_ = 0;
};

// How the unwritten lengths are settled for one instruction: by the caller's
// callbacks, or by a reading number (0x5B: the list length; 0x58: 0 for a bare
// 0x58, 1 + t for a choice with t number items after its last text).
struct Settle {
  // With options set, `reading` is not looked at; without them, it alone decides.
  const OutputDecodeOptions* options = nullptr;  // callbacks, when set
  const TextRecords* text_records = nullptr;
  size_t reading = 0;
};

// The readings of a choice's items from `start` (just behind its count byte):
// every (offset, texts read) state reachable by a text reference (three bytes
// that name a text start) or a number item, and the states that have read all
// `count` texts, which are where the choice may end, by increasing offset.
struct ChoiceState {
  size_t pos;
  uint32_t texts;
  // The index of the state this one was reached from, or -1 for the start. Following it back gives
  // the items that lead here, last item first.
  int32_t parent;
  bool by_text;
};
// An upper limit on the states kept. ExploreChoice drops further states once it is reached, so a
// long run of ambiguous bytes cannot grow the storage without end.
inline constexpr size_t kMaxChoiceStates = 2 * kMaxChoiceItems;

// Working storage of ExploreChoice, reused from call to call.
struct ChoiceScratch {
  std::vector<ChoiceState> states;  // every state reached, duplicates included
  std::vector<int32_t> ends;        // states that may end the choice
  std::vector<int32_t> todo;        // a heap of states by (offset, texts)
};

// Every step moves forward, so the states are expanded in order of (offset,
// texts) from a heap; a state reached twice comes off the heap twice in a row
// and is expanded once, from its first parent.
void ExploreChoice(std::span<const uint8_t> rec, size_t start, uint32_t count,
                   const TextRecords& texts, ChoiceScratch& scratch, size_t* budget = nullptr) {
  auto& states = scratch.states;
  auto& todo = scratch.todo;
  states.clear();
  scratch.ends.clear();
  todo.clear();
  const auto later = [&states](int32_t a, int32_t b) {
    const ChoiceState& x = states[static_cast<size_t>(a)];
    const ChoiceState& y = states[static_cast<size_t>(b)];
    // Equal states come off in the order they were reached, so that the one
    // expanded is the first reached, whatever the heap does with equal keys.
    if (x.pos != y.pos) return x.pos > y.pos;
    return x.texts != y.texts ? x.texts > y.texts : a > b;
  };
  const auto add = [&](size_t pos, uint32_t t, int32_t parent, bool by_text) {
    if (states.size() >= kMaxChoiceStates) return;
    if (budget != nullptr) {
      if (*budget == 0) return;
      --*budget;
    }
    states.push_back({pos, t, parent, by_text});
    todo.push_back(static_cast<int32_t>(states.size() - 1));
    std::push_heap(todo.begin(), todo.end(), later);
  };
  add(start, 0, -1, false);
  size_t last_pos = SIZE_MAX;
  uint32_t last_texts = 0;
  while (!todo.empty()) {
    std::pop_heap(todo.begin(), todo.end(), later);
    const int32_t self = todo.back();
    todo.pop_back();
    const size_t pos = states[static_cast<size_t>(self)].pos;
    const uint32_t t = states[static_cast<size_t>(self)].texts;
    if (pos == last_pos && t == last_texts) continue;
    last_pos = pos;
    last_texts = t;
    if (t == count) scratch.ends.push_back(self);
    if (pos >= rec.size()) continue;
    if (t < count && rec.size() - pos >= 3) {
      const uint32_t ref = (static_cast<uint32_t>(rec[pos]) << 16) |
                           (static_cast<uint32_t>(rec[pos + 1]) << 8) | rec[pos + 2];
      if (IsTextStart(texts, ref)) add(pos + 3, t + 1, self, true);
    }
    // A number item: its kind byte, then its packed values.
    size_t next = pos + 1;
    const size_t values = seendb::NumberItemValues(rec[pos]);
    bool whole = true;
    for (size_t v = 0; v < values && whole; ++v) {
      const seendb::PackedRead read = seendb::ReadPackedValue(rec, next);
      whole = read.ok();
      next += read.size;
    }
    if (whole) add(next, t, self, false);
  }
}

class InstructionDecoder {
 public:
  InstructionDecoder(Reader& r, const Settle& settle, OutInstruction& out)
      : r_(r), settle_(settle), out_(out) {}

  void Run() {
    out_.offset = r_.offset();
    const size_t start = r_.pos();
    out_.opcode = r_.Byte();
    Dispatch(out_.opcode);
    // Set after a failure too, when it covers just what was read; callers test the reader before
    // they use the result.
    out_.size = static_cast<uint32_t>(r_.pos() - start);
  }

 private:
  void Add(OutKind kind, uint32_t value, uint32_t at) { out_.fields.push_back({kind, value, at}); }
  uint8_t B() {
    const uint32_t at = r_.offset();
    const uint8_t b = r_.Byte();
    Add(OutKind::kByte, b, at);
    return b;
  }
  void V() {
    // The offset is taken before the read, which moves the reader on.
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
    const seendb::OutRow* row = seendb::OutputRowFor(op);
    if (row == nullptr) return r_.Fail("byte " + Hex(op) + " is no output opcode");
    if (!row->has_sub) return Fields(row->layout);
    const uint8_t sub = B();
    if (r_.failed()) return;
    const char* layout = seendb::OutputSubLayout(*row, sub);
    if (layout == nullptr) {
      return r_.Fail(std::string(row->mnemonic) + " sub-opcode " + Hex(sub) + " is never written");
    }
    Fields(layout);
  }

  // The fields of a layout of the output table (seendb/instructions.h).
  void Fields(const char* layout) {
    uint32_t n = 0;
    for (const char* c = layout; *c != '\0' && !r_.failed(); ++c) {
      switch (*c) {
        case 'b':
          B();
          break;
        case 'v':
          V();
          break;
        case 'p':
          Word(OutKind::kPicture);
          break;
        case 's':
          Word(OutKind::kScenario);
          break;
        case 't':
          TextRef();
          break;
        case 'a':
          Address();
          break;
        case 'n':
          n = B();
          break;
        case 'A':
          for (uint32_t i = 0; i < n && !r_.failed(); ++i) Address();
          break;
        case 'I':
          for (uint32_t i = 0; i < n && !r_.failed(); ++i) {
            if (B() == 0x02) Word(OutKind::kPicture);
          }
          break;
        case 'E':
          Expression();
          break;
        case 'C':
          Choice();
          break;
        case 'L':
          List();
          break;
        case 'K':
          Vs(static_cast<int>(seendb::AddendValues(B())));
          break;
        default:
          return r_.Fail(std::string("output table layout character ") + *c + " unknown");
      }
    }
  }

  void List() {
    std::optional<size_t> n = settle_.reading;
    if (settle_.options != nullptr) {
      n = settle_.options->list_length ? settle_.options->list_length() : std::nullopt;
    }
    if (!n) return r_.Fail("0x5B value list without a known length");
    for (size_t i = 0; i < *n && !r_.failed(); ++i) V();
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
      } else if (IsComparison(e)) {
        Vs(2);
      } else {
        return;  // abandoned at an unknown element: no address
      }
    }
    if (!r_.failed()) Address();
  }

  void NumberItem(uint8_t kind) { Vs(static_cast<int>(seendb::NumberItemValues(kind))); }

  void Choice() {
    if (settle_.options != nullptr && settle_.options->choice_shape) {
      const std::optional<ChoiceShape> shape = settle_.options->choice_shape();
      if (!shape) return r_.Fail("choice without a known shape");
      // A bare choice is the opcode alone, without even a count byte.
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
          // The caller's shape says what is due here; another kind in the bytes means that shape
          // and code have drifted apart, and reading on would misplace every later field.
          if (kind != item.kind) {
            return r_.Fail("choice item kind " + Hex(kind) + " where " + Hex(item.kind) +
                           " is due");
          }
          NumberItem(kind);
        }
      }
      // The count byte holds the low eight bits of the number of texts, so 258 texts are stored as
      // 2.
      if ((texts & 0xFF) != count)
        r_.Fail("choice counts " + Hex(count) + " texts, holds " +
                Hex(static_cast<uint32_t>(texts)));
      return;
    }
    if (settle_.options == nullptr) {
      if (settle_.reading == 0) return;  // bare
      const uint8_t c = B();
      if (r_.failed()) return;
      ChoiceScratch scratch;
      // Runs the search again so that the reading number picks the same end that Readings
      // numbered. This pass has no budget, but the limit on states still holds.
      ExploreChoice(r_.bytes(), r_.pos(), c, *settle_.text_records, scratch);
      const auto& states = scratch.states;
      const auto& ends = scratch.ends;
      // Readings of a counted choice start at 1, because 0 is the bare form; reading 1 is the
      // first end.
      if (settle_.reading > ends.size()) return r_.Fail("choice items do not decode");
      std::vector<bool> steps;  // true: a text
      // Walks from the chosen end back to the start, so the steps come out in reverse and are
      // replayed from the back below.
      for (int32_t i = ends[settle_.reading - 1]; states[static_cast<size_t>(i)].parent >= 0;
           i = states[static_cast<size_t>(i)].parent) {
        steps.push_back(states[static_cast<size_t>(i)].by_text);
      }
      for (size_t i = steps.size(); i-- > 0 && !r_.failed();) {
        if (steps[i]) {
          TextRef();
        } else {
          NumberItem(B());
        }
      }
      return;
    }
    // Options without a choice shape: a single forward guess that takes a count byte and stops
    // right after the last counted text. Number items behind that text are not included.
    const uint8_t c = B();
    int texts = 0;
    size_t items = 0;
    while (texts < c && !r_.failed()) {
      // Number items do not bring the loop nearer its end, so the items are limited separately.
      if (++items > kMaxChoiceItems) return r_.Fail("choice of more items than are read");
      const uint32_t ref = (static_cast<uint32_t>(r_.Peek()) << 16) |
                           (static_cast<uint32_t>(r_.Peek(1)) << 8) | r_.Peek(2);
      // The length test is needed because Peek gives 0 past the end, which could complete a
      // reference that is not there. Where a text and a number item are both possible, the text
      // wins.
      if (r_.left() >= 3 && IsTextStart(*settle_.text_records, ref)) {
        TextRef();
        ++texts;
        continue;
      }
      NumberItem(B());
    }
  }

  Reader& r_;
  const Settle& settle_;
  OutInstruction& out_;
};

// Needs at least four bytes; CheckMarker tests that first.
uint32_t Be32(std::span<const uint8_t> rec) {
  return (static_cast<uint32_t>(rec[0]) << 24) | (static_cast<uint32_t>(rec[1]) << 16) |
         (static_cast<uint32_t>(rec[2]) << 8) | rec[3];
}

// The split marker of a second record: false (with the error set) when it is
// missing or names another offset than the one behind it.
bool CheckMarker(std::span<const uint8_t> rec, uint32_t base, size_t r, DecodedFile& out) {
  if (rec.size() < 4) {
    out.error = "record too short for its split marker (" + std::to_string(rec.size()) +
                " bytes, expected at least 4)";
    out.error_offset = base;
    out.error_record = r;
    return false;
  }
  const uint32_t m = Be32(rec);
  out.marker = m;
  // The marker counts itself: for a second record that starts at file offset 0x200, the code goes
  // on at 0x204 and the marker must say so.
  if (m != base + 4) {
    out.error = "split marker " + Hex(m) + " where the code continues at " + Hex(base + 4);
    out.error_offset = base;
    out.error_record = r;
    return false;
  }
  return true;
}

// A pad is a zero as the record's last byte at an odd file offset, there to make the length even:
// a zero at 0x107 brings the end to 0x108. Zero is no opcode, so a pad cannot be confused with an
// instruction.
bool IsPad(std::span<const uint8_t> rec, size_t pos, uint32_t base) {
  return pos + 1 == rec.size() && rec[pos] == 0x00 && (base + pos) % 2 == 1;
}

}  // namespace

bool PictureFieldMayNameString(const OutInstruction& ins, size_t field) {
  return ins.opcode == seendb::kOutPicture && ins.fields.size() > 1 &&
         ((ins.fields[0].value == 0x10 && field == 1) ||
          (ins.fields[0].value == 0x22 && field == 2));
}

bool FieldsInRange(const OutInstruction& ins, const TextRecords& text_records) {
  for (size_t i = 0; i < ins.fields.size(); ++i) {
    const OutField& f = ins.fields[i];
    switch (f.kind) {
      case OutKind::kPicture:
        if (f.value > kImageNameCount &&
            !(f.value >= kConstantStringBase && PictureFieldMayNameString(ins, i))) {
          return false;
        }
        break;
      case OutKind::kScenario:
        if (f.value > ScenarioNameTable.size()) return false;
        break;
      case OutKind::kTextRef:
        if (!IsTextStart(text_records, f.value)) return false;
        break;
      case OutKind::kByte:
      case OutKind::kValue:
      case OutKind::kAddress:
        break;
    }
  }
  return true;
}

// A reference holds the record number above its low 16 bits and the offset in them: 0x010005 is
// offset 5 of text record 1, and byte 4 there must be NUL.
bool IsTextStart(const TextRecords& text_records, uint32_t ref) {
  const uint32_t record = ref >> 16;
  const uint32_t offset = ref & 0xFFFF;
  if (record >= text_records.size()) return false;
  const auto rec = text_records[record];
  // The first record's texts start behind its two leading zero bytes. A reference to those would
  // otherwise pass as an empty text.
  const uint32_t first = record == 0 ? 2 : 0;
  if (offset < first || offset >= rec.size()) return false;
  if (offset > first && rec[offset - 1] != 0) return false;  // inside a text
  // A terminator must follow within the record. TextAt depends on this when it builds a string up
  // to the NUL.
  return std::memchr(rec.data() + offset, 0, rec.size() - offset) != nullptr;
}

std::optional<std::string> TextAt(const TextRecords& text_records, uint32_t ref) {
  if (!IsTextStart(text_records, ref)) return std::nullopt;
  const auto rec = text_records[ref >> 16];
  return std::string(reinterpret_cast<const char*>(rec.data()) + (ref & 0xFFFF));
}

DecodedFile DecodeOutputFile(std::span<const std::span<const uint8_t>> records,
                             const OutputDecodeOptions& options, const InstructionVisitor& visit) {
  DecodedFile out;
  Settle settle;
  settle.options = &options;
  settle.text_records = &options.text_records;
  uint32_t base = 0;
  for (size_t r = 0; r < records.size() && out.ok(); ++r) {
    const auto rec = records[r];
    size_t pos = 0;
    if (r > 0 && !rec.empty()) {
      if (!CheckMarker(rec, base, r, out)) break;
      pos = 4;
    }
    while (pos < rec.size()) {
      if (IsPad(rec, pos, base)) {
        out.pads.push_back(base + static_cast<uint32_t>(pos));
        ++pos;
        break;
      }
      Reader reader(rec, base, pos);
      OutInstruction ins;
      InstructionDecoder(reader, settle, ins).Run();
      if (reader.failed()) {
        out.error = reader.error();
        out.error_offset = reader.error_offset();
        out.error_record = r;
        break;
      }
      visit(ins);
      pos = reader.pos();
    }
    base += static_cast<uint32_t>(rec.size());
  }
  out.length = base;
  return out;
}

DecodedFile DecodeOutputFile(std::span<const std::span<const uint8_t>> records,
                             const OutputDecodeOptions& options) {
  std::vector<OutInstruction> instructions;
  DecodedFile out = DecodeOutputFile(records, options, [&instructions](const OutInstruction& ins) {
    instructions.push_back(ins);
  });
  out.instructions = std::move(instructions);
  return out;
}

namespace {

// For an instruction at `pos` whose layout holds a list of unwritten length:
// the values before the list (the layout is of values up to the list).
std::optional<size_t> ValuesBeforeList(std::span<const uint8_t> rec, size_t pos) {
  const seendb::OutRow* row = seendb::OutputRowFor(rec[pos]);
  if (row == nullptr || !row->has_sub || pos + 1 >= rec.size()) return std::nullopt;
  const char* layout = seendb::OutputSubLayout(*row, rec[pos + 1]);
  if (layout == nullptr) return std::nullopt;
  const std::string_view fields(layout);
  const size_t list = fields.find('L');
  if (list == std::string_view::npos) return std::nullopt;
  return list;
}

// Every reading of the instruction at `pos`: calls `end(reading, next)` for each
// reading that decodes within the record, in reading order. Lists and choices
// are scanned once, not once per reading.
template <typename End>
void Readings(std::span<const uint8_t> rec, uint32_t base, size_t pos, const TextRecords& texts,
              bool strict, size_t& budget, ChoiceScratch& scratch, End&& end) {
  const uint8_t op = rec[pos];
  Settle settle;
  settle.text_records = &texts;
  if (const std::optional<size_t> head = ValuesBeforeList(rec, pos)) {
    Reader r(rec, base, pos + 2);
    for (size_t i = 0; i < *head; ++i) r.Value();
    for (size_t n = 0; !r.failed(); ++n) {
      end(n, r.pos());
      if (n == kMaxListValues || r.at_end() || budget == 0) return;
      --budget;
      r.Value();
    }
    return;
  }
  if (op == seendb::kOutChoice) {
    end(0, pos + 1);  // bare
    if (pos + 1 >= rec.size()) return;
    ExploreChoice(rec, pos + 2, rec[pos + 1], texts, scratch, &budget);
    for (size_t i = 0; i < scratch.ends.size(); ++i) {
      end(1 + i, scratch.states[static_cast<size_t>(scratch.ends[i])].pos);
    }
    return;
  }
  Reader r(rec, base, pos);
  OutInstruction ins;
  InstructionDecoder(r, settle, ins).Run();
  if (!r.failed() && (!strict || FieldsInRange(ins, texts))) end(0, r.pos());
}

// Decodes one reading for good, after Readings has reported it as possible, and returns in `next`
// where it ends. The reading number means the same in both.
OutInstruction DecodeReading(std::span<const uint8_t> rec, uint32_t base, size_t pos,
                             const TextRecords& texts, size_t reading, size_t& next) {
  Settle settle;
  settle.text_records = &texts;
  settle.reading = reading;
  Reader r(rec, base, pos);
  OutInstruction ins;
  InstructionDecoder(r, settle, ins).Run();
  next = r.pos();
  return ins;
}

}  // namespace

namespace {

DecodedFile ParseWith(std::span<const std::span<const uint8_t>> records,
                      const TextRecords& text_records, bool strict, const InstructionVisitor& visit,
                      InstructionStarts& starts, const std::function<bool(uint32_t)>& wanted) {
  DecodedFile out;
  size_t total = 0;
  for (const auto& rec : records) total += rec.size();
  starts.at.assign(total + 1, false);
  // done[r][p]: record r decodes whole from p (p == n, or a pad at n - 1).
  std::vector<std::vector<bool>> done(records.size());
  std::vector<size_t> firsts(records.size(), 0);
  ChoiceScratch scratch;
  uint32_t base = 0;
  for (size_t r = 0; r < records.size() && out.ok(); ++r) {
    const auto rec = records[r];
    const size_t n = rec.size();
    size_t first = 0;
    if (r > 0 && n > 0) {
      if (!CheckMarker(rec, base, r, out)) break;
      first = 4;
    }
    firsts[r] = first;
    if (first > n) break;
    // reach[p]: some decoding from the record's start has an instruction at p.
    std::vector<bool> reach(n + 1, false);
    std::vector<bool>& whole = done[r];
    whole.assign(n + 1, false);
    reach[first] = true;
    // A bound on the readings tried, far above what any converted code needs,
    // so that bytes made to be read in every way cost time in proportion to
    // their length; past it the code is reported as not decoding.
    const size_t allowance = kReadingsPerByte * n + kReadingsBase;
    size_t budget = allowance;
    for (size_t p = first; p < n; ++p) {
      if (!reach[p]) continue;
      Readings(rec, base, p, text_records, strict, budget, scratch,
               [&](size_t, size_t next) { reach[next] = true; });
    }
    if (budget == 0) {
      out.error = "more ways to read the code than are tried";
      out.error_offset = base + static_cast<uint32_t>(first);
      out.error_record = r;
      break;
    }
    budget = allowance;
    whole[n] = true;
    for (size_t p = n; p-- > first;) {
      if (!reach[p]) continue;
      if (IsPad(rec, p, base)) {
        whole[p] = true;
        continue;
      }
      Readings(rec, base, p, text_records, strict, budget, scratch, [&](size_t, size_t next) {
        if (whole[next]) whole[p] = true;
      });
    }
    if (!whole[first]) {
      // Report what stops the decoding that gets furthest.
      size_t at = first;
      for (size_t p = n; p-- > first;) {
        if (reach[p] && !IsPad(rec, p, base)) {
          at = p;
          break;
        }
      }
      Reader reader(rec, base, at);
      OutInstruction ins;
      Settle settle;
      settle.text_records = &text_records;
      settle.reading = 1;
      InstructionDecoder(reader, settle, ins).Run();
      out.error =
          reader.failed() ? reader.error() : "the code does not decode to the end of its record";
      out.error_offset = base + static_cast<uint32_t>(at);
      out.error_record = r;
      break;
    }
    for (size_t p = first; p < n; ++p) {
      if (reach[p] && whole[p] && !IsPad(rec, p, base)) starts.at[base + p] = true;
    }
    base += static_cast<uint32_t>(n);
  }
  out.length = base;
  if (!out.ok()) {
    starts.at.assign(starts.at.size(), false);
    return out;
  }
  // The decoding kept, once every record decodes whole: at every instruction
  // the first reading that leads on to the end.
  base = 0;
  for (size_t r = 0; r < records.size(); ++r) {
    const auto rec = records[r];
    const size_t n = rec.size();
    const std::vector<bool>& whole = done[r];
    size_t pos = firsts[r];
    while (pos < n) {
      if (IsPad(rec, pos, base)) {
        out.pads.push_back(base + static_cast<uint32_t>(pos));
        break;
      }
      std::optional<size_t> chosen;
      bool chosen_wanted = false;
      size_t budget = kReadingsPerByte * n + kReadingsBase;
      Readings(rec, base, pos, text_records, strict, budget, scratch,
               [&](size_t reading, size_t next) {
                 if (!whole[next] || chosen_wanted) return;
                 if (wanted) {
                   size_t ignored = 0;
                   for (const OutField& f :
                        DecodeReading(rec, base, pos, text_records, reading, ignored).fields) {
                     if (f.kind == OutKind::kTextRef && wanted(f.value)) chosen_wanted = true;
                   }
                   if (chosen_wanted) chosen = reading;
                 }
                 if (!chosen) chosen = reading;
               });
      size_t next = pos;
      visit(DecodeReading(rec, base, pos, text_records, *chosen, next));
      pos = next;
    }
    base += static_cast<uint32_t>(n);
  }
  return out;
}

}  // namespace

DecodedFile ParseOutputFile(std::span<const std::span<const uint8_t>> records,
                            const TextRecords& text_records, const InstructionVisitor& visit,
                            InstructionStarts& starts,
                            const std::function<bool(uint32_t)>& wanted) {
  // Only a whole decoding is handed on, so a strict reading that fails has
  // shown nothing.
  DecodedFile strict = ParseWith(records, text_records, true, visit, starts, wanted);
  if (strict.ok()) return strict;
  return ParseWith(records, text_records, false, visit, starts, wanted);
}

ParsedFile ParseOutputFile(std::span<const std::span<const uint8_t>> records,
                           const TextRecords& text_records,
                           const std::function<bool(uint32_t)>& wanted) {
  ParsedFile parsed;
  std::vector<OutInstruction> instructions;
  InstructionStarts starts;
  parsed.file = ParseOutputFile(
      records, text_records,
      [&instructions](const OutInstruction& ins) { instructions.push_back(ins); }, starts, wanted);
  parsed.file.instructions = std::move(instructions);
  for (size_t p = 0; p < starts.at.size(); ++p) {
    if (starts.at[p]) parsed.starts.push_back(static_cast<uint32_t>(p));
  }
  return parsed;
}

}  // namespace zodader
