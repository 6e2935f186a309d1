#include "listing/listing.h"

#include <cerrno>
#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "common/files.h"
#include "common/texts.h"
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

constexpr DecodeOptions kListingOptions{Flavor::kListing, /*merge_key_wait=*/true};

FormatArg Number(uint32_t n) {
  return FormatArg{FormatArg::kNumber, n, {}};
}
FormatArg Text(std::string_view t) {
  return FormatArg{FormatArg::kText, 0, t};
}

// Operands that never print: the unused 32-bit field of 0xFF, the 0x00 that ends
// a list (0x5B prints a fixed ",0" for it), the merged key wait (printed by the
// text format) and the passes' opening brace.
bool Printed(Tok tok) {
  return tok != Tok::kField && tok != Tok::kListEnd && tok != Tok::kKeyWait &&
         tok != Tok::kExprOpen;
}

class EntryWriter {
 public:
  EntryWriter(std::span<const uint8_t> data, ListingNotices* notices, std::string& out)
      : data_(data), notices_(notices), out_(out) {}

  bool Write(const Instruction& ins) {
    ok_ = true;
    pos_ = ins.pos;
    Put(listing::kEntryFormat,
        {Number(ins.pos - static_cast<uint32_t>(kScenarioHeaderBytes)), Number(ins.opcode)});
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
      f = &listing::UnknownSubFormat(0);
    }
    if (ins.has_sub && f->shape != Shape::kJump) Put(listing::kSubOpcodeFormat, {Number(ins.sub)});
    WriteBody(ins, *f);
    out_.push_back('\n');
    return ok_;
  }

 private:
  using Args = std::span<const FormatArg>;

  void Put(std::string_view format, Args args) {
    if (!listing::FormatInto(out_, format, args)) ok_ = false;
  }
  void Put(std::string_view format, std::initializer_list<FormatArg> args) {
    Put(format, Args(args.begin(), args.size()));
  }
  void Comment(std::string_view comment, Args args) {
    if (comment.empty()) return;
    out_.append(listing::kCommentStart);
    Put(comment, args);
  }
  // The operand part of a format must take exactly the operands it is given.
  void PutOperands(std::string_view format, Args args, size_t taken) {
    if (static_cast<size_t>(listing::CountPlaceholders(format)) != taken) ok_ = false;
    Put(format, args);
  }
  void Expect(size_t i, Tok tok) {
    if (i >= toks_.size() || toks_[i] != tok) ok_ = false;
  }
  void NoteUnclosedExpression() {
    if (notices_ != nullptr) {
      ++notices_->unclosed_expressions;
      notices_->unclosed_at.push_back(pos_);
    }
  }
  // First index from `i` on whose token is `stop` (or the end).
  size_t RunEnd(size_t i, Tok stop) const {
    while (i < toks_.size() && toks_[i] != stop) ++i;
    return i;
  }
  Args Slice(size_t begin, size_t end) const {
    const size_t e = std::min(end, args_.size());
    const size_t b = std::min(begin, e);
    return Args(args_.data() + b, e - b);
  }

  void CollectArgs(const Instruction& ins) {
    args_.clear();
    toks_.clear();
    for (const Operand& op : ins.ops) {
      if (!Printed(op.tok)) continue;
      FormatArg arg = Number(op.value);
      if (op.tok == Tok::kText || (op.tok == Tok::kString && !op.const_ref)) {
        // Printed whole, straight from the file buffer, however long.
        arg = Text(op.text.View(data_));
      } else if (op.tok == Tok::kString) {
        arg = FormatArg{FormatArg::kReference, op.value, {}};
      }
      args_.push_back(arg);
      toks_.push_back(op.tok);
    }
  }

  void WriteBody(const Instruction& ins, const EntryFormat& f) {
    const Args all(args_);
    const size_t n = args_.size();
    const size_t lead = std::min<size_t>(f.lead, n);
    if (f.lead > n) ok_ = false;
    switch (f.shape) {
      case Shape::kPlain:
        PutOperands(f.operands, all, n);
        Comment(f.comment, all);
        break;
      case Shape::kBare:
        Comment(f.comment, {});
        break;
      case Shape::kJump: {
        std::vector<FormatArg> with_sub{Number(ins.sub)};
        with_sub.insert(with_sub.end(), args_.begin(), args_.end());
        PutOperands(f.operands, with_sub, with_sub.size());
        Comment(f.comment, with_sub);
        break;
      }
      case Shape::kText: {
        const bool key_wait = ins.key_wait;
        PutOperands(key_wait ? f.alt_operands : f.operands, all, n);
        Comment(key_wait ? f.alt_comment : f.comment, all);
        break;
      }
      case Shape::kValueList:
        PutOperands(f.operands, Slice(0, lead), lead);
        for (size_t i = lead; i < n; ++i) {
          Expect(i, Tok::kValue);
          Put(listing::kValueFormat, Slice(i, i + 1));
        }
        out_.append(f.after);
        Comment(f.comment, all);
        break;
      case Shape::kSetting: {
        std::vector<FormatArg> with_names(args_);
        const bool fixed = !f.name_x.empty();
        if (fixed) {
          with_names.push_back(Text(f.name_x));
          with_names.push_back(Text(f.name_y));
        } else {
          with_names.push_back(Text(listing::SettingName(ins.sub)));
        }
        const bool odd = !fixed && (ins.sub & 1) != 0;
        PutOperands(odd ? f.alt_operands : f.operands, with_names, n);
        Comment(odd ? f.alt_comment : f.comment, with_names);
        break;
      }
      case Shape::kExpression:
        Comment(f.comment, {});
        WriteExpression(ins);
        break;
      case Shape::kChoice:
        PutOperands(f.operands, Slice(0, lead), lead);
        Comment(f.comment, Slice(0, lead));
        WriteChoiceList(lead);
        break;
      case Shape::kItems:
        PutOperands(f.operands, Slice(0, lead), lead);
        Comment(f.comment, Slice(0, lead));
        for (size_t i = lead; i < n;) {
          Expect(i, Tok::kItemKind);
          const uint8_t kind = static_cast<uint8_t>(args_[i].number);
          Put(listing::kItemLine, Slice(i, i + 1));
          const size_t end = RunEnd(i + 1, Tok::kItemKind);
          const LineFormat& lf = listing::ItemKindFormat(kind);
          PutOperands(lf.operands, Slice(i + 1, end), end - (i + 1));
          Comment(lf.comment, Slice(i + 1, end));
          i = end;
        }
        break;
      case Shape::kAddressTable:
        PutOperands(f.operands, Slice(0, lead), lead);
        Comment(f.comment, Slice(0, lead));
        for (size_t i = lead; i < n; ++i) {
          Expect(i, Tok::kAddress);
          Put(listing::kAddressLine, Slice(i, i + 1));
        }
        break;
      case Shape::kPairs:
        PutOperands(f.operands, Slice(0, lead), lead);
        Comment(f.comment, Slice(0, lead));
        for (size_t i = lead; i < n; i += 2) {
          Expect(i, Tok::kText);
          Expect(i + 1, Tok::kValue);
          Put(listing::kPairLine, Slice(i, i + 2));
        }
        break;
      case Shape::kAddend: {
        PutOperands(f.operands, Slice(0, lead), lead);
        Expect(1, Tok::kAddendKind);
        const uint8_t kind = n > 1 ? static_cast<uint8_t>(args_[1].number) : 0;
        const LineFormat& lf = listing::AddendFormat(kind);
        PutOperands(lf.operands, Slice(lead, n), n - lead);
        Comment(lf.comment, all);
        break;
      }
    }
  }

  void WriteExpression(const Instruction& ins) {
    const size_t n = args_.size();
    for (size_t i = 0; i < n;) {
      if (toks_[i] == Tok::kAddress) {
        Put(listing::kExpressionEndLine, Slice(i, i + 1));
        Comment(listing::ExpressionEndComment(), {});
        ++i;
        continue;
      }
      Expect(i, Tok::kElement);
      const uint8_t element = static_cast<uint8_t>(args_[i].number);
      Put(listing::kElementLine, Slice(i, i + 1));
      const LineFormat& lf = listing::ElementFormat(element);
      const size_t end = IsComparison(element) ? i + 3 : i + 1;
      PutOperands(lf.operands, Slice(i + 1, end), end - (i + 1));
      Comment(lf.comment, Slice(i + 1, end));
      if (!lf.known) NoteUnclosedExpression();  // the expression was abandoned here
      i = end;
    }
    if (ins.expr_end == ExprEnd::kNegativeLevel) NoteUnclosedExpression();
  }

  void WriteChoiceList(size_t i) {
    const size_t n = args_.size();
    while (i < n) {
      Expect(i, Tok::kChoiceItem);
      const uint8_t item = static_cast<uint8_t>(args_[i].number);
      Put(listing::kChoiceItemLine, Slice(i, i + 1));
      const size_t end = RunEnd(i + 1, Tok::kChoiceItem);
      const LineFormat& lf = listing::ChoiceItemFormat(item);
      if (item == 0x10) {
        Expect(i + 1, Tok::kNumberKind);
        const uint8_t kind = i + 1 < n ? static_cast<uint8_t>(args_[i + 1].number) : 0;
        Put(listing::kNumberKindFormat, Slice(i + 1, i + 2));
        const LineFormat& kf = listing::NumberKindFormat(kind);
        PutOperands(kf.operands, Slice(i + 2, end), end - std::min(end, i + 2));
        Comment(kf.comment, Slice(i + 2, end));
      } else {
        PutOperands(lf.operands, Slice(i + 1, end), end - (i + 1));
        Comment(lf.comment, Slice(i + 1, end));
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
  std::vector<Tok> toks_;
};

}  // namespace

bool ListInstruction(std::span<const uint8_t> data, const Instruction& ins,
                     ListingNotices* notices, std::string& out) {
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

  size_t pos = kScenarioHeaderBytes;
  EntryWriter writer(buffer, notices, out);
  WalkCode(buffer, loaded, kScenarioHeaderBytes, kListingOptions, [&](const Instruction& ins) {
    writer.Write(ins);
    pos = ins.end;
  });
  // The walk ends at the terminator (listed without the empty line behind it),
  // or at an instruction that would run past the buffer (not listed).
  if (pos < buffer.size() && IsEndOfCode(buffer, loaded, pos)) {
    const FormatArg entry[] = {Number(static_cast<uint32_t>(pos - kScenarioHeaderBytes)),
                               Number(0)};
    listing::FormatInto(out, listing::kEntryFormat, entry);
    out.append(listing::kCommentStart);
    out.append(listing::TerminatorComment());
  }
}

std::string ListScenarioBytes(std::span<const uint8_t> file, std::string_view name,
                              ListingNotices* notices) {
  std::vector<uint8_t> buffer(kScenarioFileBytes, 0);
  const size_t loaded = std::min(file.size(), buffer.size());
  std::copy_n(file.begin(), loaded, buffer.begin());
  std::string out;
  ListScenarioFile(buffer, loaded, name, notices, out);
  return out;
}

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

fs::path ListingPathFor(const fs::path& output_folder) {
  std::error_code ec;
  fs::path folder = fs::absolute(output_folder, ec);
  if (ec) folder = output_folder;
  folder = folder.lexically_normal();
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  if (folder.has_relative_path()) folder = folder.parent_path();
  return folder / "seen.dmp";
}

void ShowListingNotices(const ListingNotices& notices, std::string_view file, UserInterface* ui) {
  if (ui == nullptr) return;
  for (const uint32_t offset : notices.unclosed_at) ui->UnclosedExpression(file, offset);
}

ScenarioSummary DumpScenarioListing(const ConversionContext& ctx) {
  ScenarioSummary summary;
  summary.ran = true;
  summary.listing = true;
  summary.path = ListingPathFor(ctx.output_folder);

  std::ofstream file(summary.path, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) {
    if (ctx.ui != nullptr) ctx.ui->ShowFailure(texts::kListingCreateFailed, summary.path, errno);
    return summary;
  }

  std::vector<uint8_t> buffer(kScenarioFileBytes);
  std::string text;
  const int count = static_cast<int>(ScenarioNameTable.size());
  int done = 0;
  bool failed = false;
  for (const std::string_view name : ScenarioNameTable) {
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    size_t loaded = 0;
    const std::string relative = "tmp/" + std::string(name) + ".TXT";
    if (const auto path = FindPathIgnoringCase(ctx.output_folder, relative)) {
      if (const auto n = ReadFileInto(*path, buffer)) {
        loaded = *n;
      } else {
        // Listed as empty, like a file that is not there.
        std::fill(buffer.begin(), buffer.end(), uint8_t{0});
      }
    }
    text.clear();
    ListingNotices notices;
    ReportStep(ctx, "listing", static_cast<size_t>(summary.files), ScenarioNameTable.size(),
               std::string(name) + ".TXT");
    ListScenarioFile(buffer, loaded, name, &notices, text);
    ShowListingNotices(notices, std::string(name) + ".TXT", ctx.ui);
    const std::string bytes = ToCrLf(text);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    if (!file) {
      failed = true;
      break;
    }
    ++summary.files;
    done += 1000;
    ReportProgress(ctx, done / count);
    if (PollCancel(ctx)) break;
  }
  file.close();
  if (failed || file.fail()) {
    // A listing cut short by a write error is not reported as written.
    if (ctx.ui != nullptr) ctx.ui->ShowFailure(texts::kListingCreateFailed, summary.path, errno);
    return summary;
  }
  summary.written = true;
  return summary;
}

}  // namespace zodader
