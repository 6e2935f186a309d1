/*
 * Turns decoded scenario instructions into the text of seen.dmp. DumpScenarioListing reads the
 * named files one after another into one buffer, ListScenarioFile prints the header and walks the
 * code, and an EntryWriter prints an entry per instruction: it flattens the operands into parallel
 * lists of arguments and kinds, picks a format row, and lets the row's shape decide the layout. A
 * format that does not fit its arguments only clears a flag; the text is still written. Unclosed
 * expressions are gathered in ListingNotices on the way and end up in the summary. Line ends stay
 * LF until a file's finished text goes through ToCrLf.
 */
#include "listing/listing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "common/files.h"
#include "listing/formats.h"
#include "scenario/reader.h"
#include "scenario/scenario_names.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using listing::EntryFormat;
using listing::FormatArg;
using listing::LineFormat;
using listing::Shape;

// With merge_key_wait, a key wait taken together with a text arrives as part of the text's
// instruction; the kText shape relies on this when it looks at ins.key_wait.
constexpr DecodeOptions kListingOptions{Flavor::kListing, /*merge_key_wait=*/true};

FormatArg Number(uint32_t n) {
  return FormatArg{FormatArg::kNumber, n, {}};
}
// The argument only views the characters, so they must stay alive until the format has been
// applied.
FormatArg Text(std::string_view t) {
  return FormatArg{FormatArg::kText, 0, t};
}

// Operands that never print: the unused 32-bit field of 0xFF, the 0x00 that ends
// a list (0x5B prints a fixed ",0" for it) and the passes' opening brace.
bool Printed(OperandKind kind) {
  // Operands refused here never reach args_ or kinds_, so argument numbers in the formats count
  // printed operands only.
  return kind != OperandKind::kField && kind != OperandKind::kListEnd &&
         kind != OperandKind::kExprOpen;
}

// One writer serves many instructions. args_ and kinds_ are parallel: index i in both describes
// the same printed operand, and they must be filled together. The input buffer, the notices and
// the output string are borrowed and must outlive the writer.
class EntryWriter {
 public:
  EntryWriter(std::span<const uint8_t> data, ListingNotices* notices, std::string& out)
      : data_(data), notices_(notices), out_(out) {}

  // Prints offset and opcode first, then the sub-opcode, then the body its row asks for. Offsets
  // count from the end of the 0x63-byte header: an instruction at 0x70 with opcode 0x15 starts as
  // "00000d", a tab and "15".
  bool Write(const Instruction& ins) {
    ok_ = true;
    pos_ = ins.pos;
    Put(listing::kEntryFormat,
        {Number(ins.pos - static_cast<uint32_t>(kScenarioHeaderBytes)), Number(ins.opcode)});
    // Leaves before the operands are collected and a row is looked up, so args_ and kinds_ still
    // hold the previous instruction here and must not be used.
    if (ins.status == InstrStatus::kUnknownOpcode) {
      Comment(listing::UnknownCommandComment(), {});
      out_.push_back('\n');
      return ok_;
    }
    CollectArgs(ins);
    const EntryFormat* f = ins.status == InstrStatus::kUnknownSub
                               ? &listing::UnknownSubFormat(ins.opcode)
                               : listing::FindEntryFormat(ins.opcode, ins.has_sub, ins.sub);
    if (f == nullptr) {  // a catalogue instruction without a format
      ok_ = false;
      // The default row of opcode 0 stands in, so the entry still gets a body while the cleared
      // flag tells the caller.
      f = &listing::UnknownSubFormat(0);
    }
    if (ins.has_sub) Put(listing::kSubOpcodeFormat, {Number(ins.sub)});
    WriteBody(ins, *f);
    out_.push_back('\n');
    return ok_;
  }

 private:
  using Args = std::span<const FormatArg>;

  // ok_ is only ever cleared while an entry is being written, so one misfit anywhere in it shows
  // in the result of Write.
  void Put(std::string_view format, Args args) {
    if (!listing::FormatInto(out_, format, args)) ok_ = false;
  }
  void Put(std::string_view format, std::initializer_list<FormatArg> args) {
    Put(format, Args(args.begin(), args.size()));
  }
  void Comment(std::string_view comment, Args args) {
    // A row without a comment gets no tabs and semicolon either.
    if (comment.empty()) return;
    out_.append(listing::kCommentStart);
    Put(comment, args);
  }
  // The operands [begin, end), each by its kind, or by the row's fixed format
  // (which must take exactly those operands).
  void PutOperands(size_t begin, size_t end, std::string_view fixed = {}) {
    // Both bounds are clamped, so a caller may pass an end behind the list, as WriteExpression
    // does for a comparison that lacks operands.
    end = std::min(end, args_.size());
    begin = std::min(begin, end);
    if (!fixed.empty()) {
      // FormatInto reports a placeholder without an argument but not an argument left over.
      // Without this count, "%d,%d" over three operands would drop the third unnoticed.
      if (static_cast<size_t>(listing::CountPlaceholders(fixed)) != end - begin) ok_ = false;
      Put(fixed, Slice(begin, end));
      return;
    }
    for (size_t i = begin; i < end; ++i) Put(listing::OperandFormat(kinds_[i]), Slice(i, i + 1));
  }
  // Records a mismatch without stopping: callers go on to print the line.
  void Expect(size_t i, OperandKind kind) {
    if (i >= kinds_.size() || kinds_[i] != kind) ok_ = false;
  }
  // Keeps the count and the list of offsets in step. pos_ is the offset in the file, not the
  // printed one, which is 0x63 lower.
  void NoteUnclosedExpression() {
    if (notices_ != nullptr) {
      ++notices_->unclosed_expressions;
      notices_->unclosed_at.push_back(pos_);
    }
  }
  // The number of operands before the first of `kind` (all when there is none).
  size_t LeadBefore(OperandKind kind) const { return RunEnd(0, kind); }
  // First index from `i` on whose token is `stop` (or the end).
  size_t RunEnd(size_t i, OperandKind stop) const {
    while (i < kinds_.size() && kinds_[i] != stop) ++i;
    return i;
  }
  // Clamps like PutOperands: over five arguments, Slice(4, 6) holds one and Slice(7, 8) none. The
  // result points into args_ and is void once that list is refilled.
  Args Slice(size_t begin, size_t end) const {
    const size_t e = std::min(end, args_.size());
    const size_t b = std::min(begin, e);
    return Args(args_.data() + b, e - b);
  }

  void CollectArgs(const Instruction& ins) {
    args_.clear();
    kinds_.clear();
    for (const Operand& op : ins.ops) {
      if (!Printed(op.kind)) continue;
      FormatArg arg = Number(op.value);
      // A string operand holds either its own characters or a reference to a constant string; only
      // the first has text to view in data_.
      if (op.kind == OperandKind::kText || (op.kind == OperandKind::kString && !op.const_ref)) {
        // Printed whole, straight from the file buffer, however long.
        arg = Text(op.text.View(data_));
      } else if (op.kind == OperandKind::kString) {
        // Keeps the number under its own kind, so that %s prints it as a reference: 0x1f becomes
        // "@001f".
        arg = FormatArg{FormatArg::kReference, op.value, {}};
      }
      args_.push_back(arg);
      kinds_.push_back(op.kind);
    }
  }

  // The shapes with lines of their own find where a line starts by operand kind: everything before
  // the first operand of the starting kind is the lead, printed on the entry's first line. When
  // there is no such operand, the lead is the whole list and no line follows.
  void WriteBody(const Instruction& ins, const EntryFormat& f) {
    // `all` points into args_, so no case may change that list. Shapes that hand over extra
    // arguments build a vector of their own, which also keeps args_ matched to kinds_.
    const Args all(args_);
    const size_t n = args_.size();
    switch (f.shape) {
      case Shape::kPlain:
        PutOperands(0, n, f.operands);
        // Appended as it stands, not as a format: a percent sign in it needs no doubling.
        out_.append(f.after);
        Comment(f.comment, all);
        break;
      case Shape::kBare:
        // No arguments are passed, so a placeholder in such a row's comment would clear ok_.
        Comment(f.comment, {});
        break;
      case Shape::kJump: {
        PutOperands(0, n, f.operands);
        // The sub-opcode shifts the numbering for the comment only: the first operand is argument
        // 1 in the operand format but argument 2 in the comment.
        std::vector<FormatArg> with_sub{Number(ins.sub)};
        with_sub.insert(with_sub.end(), args_.begin(), args_.end());
        Comment(f.comment, with_sub);
        break;
      }
      case Shape::kText:
        PutOperands(0, n, f.operands);
        Comment(ins.key_wait ? f.alt_comment : f.comment, all);
        break;
      case Shape::kSetting: {
        PutOperands(0, n, f.operands);
        std::vector<FormatArg> with_names(args_);
        // Names go behind the operands, so their argument numbers depend on the operand count:
        // after two operands, a fixed pair is arguments 3 and 4, while a name from the table is
        // argument 3 alone.
        const bool fixed = !f.name_x.empty();
        if (fixed) {
          with_names.push_back(Text(f.name_x));
          with_names.push_back(Text(f.name_y));
        } else {
          with_names.push_back(Text(listing::SettingName(ins.sub)));
        }
        // Two neighbouring sub-opcodes share a table name: (0x14 - 0x10) / 2 and (0x15 - 0x10) / 2
        // are both 2. The low bit then tells them apart by choosing the comment.
        const bool odd = !fixed && (ins.sub & 1) != 0;
        Comment(odd ? f.alt_comment : f.comment, with_names);
        break;
      }
      case Shape::kExpression:
        Comment(f.comment, {});
        WriteExpression(ins);
        break;
      case Shape::kChoice: {
        const size_t lead = LeadBefore(OperandKind::kChoiceItem);
        PutOperands(0, lead, f.operands);
        Comment(f.comment, Slice(0, lead));
        WriteChoiceList(lead);
        break;
      }
      case Shape::kItems: {
        const size_t lead = LeadBefore(OperandKind::kItemKind);
        PutOperands(0, lead, f.operands);
        Comment(f.comment, Slice(0, lead));
        // Each round covers one item up to the next kind byte. With kinds value, item, text, item
        // the lead is 1; the first item spans indices 1 to 2, the second index 3 alone. The kind
        // is printed by the line format, so the comment's arguments start behind it.
        for (size_t i = lead; i < n;) {
          const uint8_t kind = static_cast<uint8_t>(args_[i].number);
          Put(listing::kItemLine, Slice(i, i + 1));
          const size_t end = RunEnd(i + 1, OperandKind::kItemKind);
          PutOperands(i + 1, end);
          Comment(listing::ItemKindFormat(kind).comment, Slice(i + 1, end));
          i = end;
        }
        break;
      }
      case Shape::kAddressTable: {
        const size_t lead = LeadBefore(OperandKind::kAddress);
        PutOperands(0, lead, f.operands);
        Comment(f.comment, Slice(0, lead));
        for (size_t i = lead; i < n; ++i) {
          // Once the addresses have begun nothing else may follow; an operand of another kind
          // clears ok_.
          Expect(i, OperandKind::kAddress);
          Put(listing::kAddressLine, Slice(i, i + 1));
        }
        break;
      }
      case Shape::kPairs: {
        const size_t lead = LeadBefore(OperandKind::kText);
        PutOperands(0, lead, f.operands);
        Comment(f.comment, Slice(0, lead));
        // Steps over text and value together. A last text without its value gives a slice of one,
        // and both the check and the format clear ok_.
        for (size_t i = lead; i < n; i += 2) {
          Expect(i, OperandKind::kText);
          Expect(i + 1, OperandKind::kValue);
          Put(listing::kPairLine, Slice(i, i + 2));
        }
        break;
      }
      case Shape::kAddend: {
        PutOperands(0, n, f.operands);
        Expect(1, OperandKind::kAddendKind);
        // The kind is the second operand, behind the flag. With fewer than two operands the check
        // above has already failed, and 0 merely keeps the lookup in bounds.
        const uint8_t kind = n > 1 ? static_cast<uint8_t>(args_[1].number) : 0;
        Comment(listing::AddendFormat(kind).comment, all);
        break;
      }
    }
  }

  // Walks the flat operand list, where an element is followed by its own operands and an address
  // gets a closing line. For a comparison, two values and an address, i goes 0, 3, 4: one element
  // line, then the address line.
  void WriteExpression(const Instruction& ins) {
    const size_t n = args_.size();
    for (size_t i = 0; i < n;) {
      if (kinds_[i] == OperandKind::kAddress) {
        Put(listing::kExpressionEndLine, Slice(i, i + 1));
        Comment(listing::ExpressionEndComment(), {});
        ++i;
        continue;
      }
      Expect(i, OperandKind::kElement);
      const uint8_t element = static_cast<uint8_t>(args_[i].number);
      Put(listing::kElementLine, Slice(i, i + 1));
      const LineFormat& lf = listing::ElementFormat(element);
      // A comparison owns the two operands behind it, other elements none. An end beyond the list
      // is harmless: the slices are clamped and the loop stops.
      const size_t end = IsComparison(element) ? i + 3 : i + 1;
      PutOperands(i + 1, end);
      Comment(lf.comment, Slice(i + 1, end));
      if (!lf.known) NoteUnclosedExpression();  // the expression was abandoned here
      i = end;
    }
    // This ending prints nothing in the listing; only the notice tells of it.
    if (ins.expr_end == ExprEnd::kNegativeLevel) NoteUnclosedExpression();
  }

  // Starts at the first choice item and gives each one the operands up to the next. An item
  // without operands still moves i on by one, so the loop ends.
  void WriteChoiceList(size_t i) {
    const size_t n = args_.size();
    while (i < n) {
      Expect(i, OperandKind::kChoiceItem);
      const uint8_t item = static_cast<uint8_t>(args_[i].number);
      Put(listing::kChoiceItemLine, Slice(i, i + 1));
      const size_t end = RunEnd(i + 1, OperandKind::kChoiceItem);
      PutOperands(i + 1, end);
      if (item == 0x10) {
        // The kind byte and its values; the comment takes the values.
        Expect(i + 1, OperandKind::kNumberKind);
        const uint8_t kind = i + 1 < n ? static_cast<uint8_t>(args_[i + 1].number) : 0;
        // The kind byte is already printed but is not an argument of the comment, whose first
        // argument is the operand at i + 2. With nothing behind the item this asks for Slice(i +
        // 2, i + 1), which clamping makes empty.
        Comment(listing::NumberKindFormat(kind).comment, Slice(i + 2, end));
      } else {
        Comment(listing::ChoiceItemFormat(item).comment, Slice(i + 1, end));
      }
      i = end;
    }
  }

  std::span<const uint8_t> data_;
  ListingNotices* notices_;
  std::string& out_;
  uint32_t pos_ = 0;  // the instruction in hand
  bool ok_ = true;
  std::vector<FormatArg> args_;
  std::vector<OperandKind> kinds_;
};

}  // namespace

bool ListInstruction(std::span<const uint8_t> data, const Instruction& ins, ListingNotices* notices,
                     std::string& out) {
  EntryWriter writer(data, notices, out);
  return writer.Write(ins);
}

void ListScenarioFile(std::span<const uint8_t> buffer, size_t loaded, std::string_view name,
                      ListingNotices* notices, std::string& out) {
  loaded = std::min(loaded, buffer.size());
  // The size relative to 0x63, as an unsigned 32-bit number (ffffff9d when empty).
  const uint32_t size = static_cast<uint32_t>(loaded) - static_cast<uint32_t>(kScenarioHeaderBytes);
  const FormatArg header[] = {Text(name), Number(size)};
  listing::FormatInto(out, listing::kHeaderFormat, header);

  // Starts at the first code byte, so that a file whose walk yields no instruction still gets its
  // terminator checked and listed there.
  size_t pos = kScenarioHeaderBytes;
  EntryWriter writer(buffer, notices, out);
  WalkCode(buffer, loaded, kScenarioHeaderBytes, kListingOptions, [&](const Instruction& ins) {
    // The result is dropped on purpose of the walk: a misfit in one entry does not end the
    // listing.
    writer.Write(ins);
    pos = ins.end;
  });
  // The walk ends at the terminator (listed without the empty line behind it),
  // or at an instruction that would run past the buffer (not listed).
  if (pos < buffer.size() && IsEndOfCode(buffer, loaded, pos)) {
    const FormatArg entry[] = {Number(static_cast<uint32_t>(pos - kScenarioHeaderBytes)),
                               Number(0)};
    // The terminator is written here by hand, with opcode 0, and its comment text already ends in
    // the line feed.
    listing::FormatInto(out, listing::kEntryFormat, entry);
    out.append(listing::kCommentStart);
    out.append(listing::TerminatorComment());
  }
}

std::string ListScenarioBytes(std::span<const uint8_t> file, std::string_view name,
                              ListingNotices* notices) {
  // Always full size: code may be read past the file's own bytes, and must find zeros there.
  std::vector<uint8_t> buffer(kScenarioFileBytes, 0);
  const size_t loaded = std::min(file.size(), buffer.size());
  std::copy_n(file.begin(), loaded, buffer.begin());
  std::string out;
  ListScenarioFile(buffer, loaded, name, notices, out);
  return out;
}

// Working byte by byte is sound for Shift-JIS, where the second byte of a character is never 0x0A.
// A carriage return already in the text is kept, so CR LF would become CR CR LF.
std::string ToCrLf(std::string_view text) {
  std::string out;
  // Allows for one line feed in sixteen bytes; more of them only cost a reallocation.
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// "/work/out" and "/work/out/" both give "/work/seen.dmp". A bare root has no folder above it and
// is used itself.
fs::path ListingPathFor(const fs::path& output_folder) {
  std::error_code ec;
  fs::path folder = fs::absolute(output_folder, ec);
  if (ec) folder = output_folder;
  folder = folder.lexically_normal();
  // With a trailing separator, parent_path only strips the separator. Without this extra step the
  // listing would land inside the output folder.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  if (folder.has_relative_path()) folder = folder.parent_path();
  return folder / "seen.dmp";
}

ScenarioSummary DumpScenarioListing(const ConversionContext& ctx, const ScenarioFileReader& read) {
  ScenarioSummary summary;
  summary.ran = true;
  summary.listing = true;
  summary.path = ListingPathFor(ctx.output_folder);

  constexpr std::array<std::string_view, 1> kOwnTemporaries{"seen.dmp"};
  // Leftovers are cleared before the writer is opened, so the sweep cannot meet a file of this
  // run.
  RemoveStaleTemporaries(summary.path.parent_path(), kOwnTemporaries);
  AtomicFileWriter file(summary.path);
  if (!file.ok()) {
    summary.listing_error = errno;
    return summary;
  }

  std::vector<uint8_t> buffer(kScenarioFileBytes);
  std::string text;
  const int count = static_cast<int>(ScenarioNameTable.size());
  int done = 0;
  size_t listed = 0;
  for (const std::string_view name : ScenarioNameTable) {
    // The buffer is shared by all files; without this, the end of a longer file would be decoded
    // behind a shorter one.
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    size_t loaded = 0;
    const auto n = read(std::string(name) + ".TXT", buffer);
    // Tests whether the file exists, not its size: a file of 0 bytes still counts under files. A
    // failed read may have left bytes behind, hence the second fill.
    if (n) {
      loaded = *n;
    } else {
      // Listed as empty, like a file that is not there.
      std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    }
    text.clear();
    // Fresh for each file, since the offsets mean nothing without the name they are stored with
    // below.
    ListingNotices notices;
    ReportStep(ctx, "listing", listed, ScenarioNameTable.size(), std::string(name) + ".TXT");
    ListScenarioFile(buffer, loaded, name, &notices, text);
    for (const uint32_t offset : notices.unclosed_at) {
      summary.unclosed_expressions.push_back({std::string(name) + ".TXT", offset});
    }
    const std::string bytes = ToCrLf(text);
    // Leaves the loop without counting the file; the result of Commit then decides what is
    // reported.
    if (!file.Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})) break;
    ++listed;
    // The count tells the files the archive held, not the names listed.
    ++(n ? summary.files : summary.missing_files);
    // Scaling before dividing keeps rounding from adding up: with 77 names the steps are 12, 25,
    // 38 and at last 1000, where adding a rounded 12 each time would stop at 924.
    done += 1000;
    ReportProgress(ctx, done / count);
    if (PollCancel(ctx)) break;
  }
  if (!file.Commit()) {
    // A listing cut short by a write error is not reported as written.
    summary.listing_error = errno;
    return summary;
  }
  summary.written = true;
  return summary;
}

}  // namespace zodader
