#include "inspect/verify.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "image/image_names.h"
#include "image/record_decoder.h"
#include "inspect/output_code.h"
#include "pdb/pdb.h"
#include "scenario/scenario_names.h"
#include "seendb/instructions.h"
#include "seendb/layout.h"
#include "seendb/text_forms.h"

namespace zodader {
namespace {

// The buffer holds the longest result: two characters of prefix, 16 digits for 64 bits and the NUL
// make 19.
std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

// The bytes the narrowing writes for a two-byte character, and the codes it
// narrows: a pair of these codes never stands in a text as two bytes.
constexpr std::array<bool, 256> NarrowedBytes() {
  std::array<bool, 256> is{};
  for (const NarrowingRow& row : kNarrowingTable) {
    if (row.replacement != kRemoved) is[static_cast<size_t>(row.replacement)] = true;
  }
  return is;
}
constexpr std::array<bool, 256> kNarrowedByte = NarrowedBytes();
bool IsNarrowedCode(uint8_t lead, uint8_t trail) {
  const auto code = static_cast<uint16_t>(lead << 8 | trail);
  return std::any_of(kNarrowingTable.begin(), kNarrowingTable.end(),
                     [code](const NarrowingRow& row) { return row.code == code; });
}

// Whether the text normalisation can write `text`: its output is a run of
// one-byte narrowed characters, two-byte pairs it does not narrow and at most
// one last byte alone. nullopt when it can; else the offset in the text from
// which no such reading goes on.
std::optional<size_t> UnwritableAt(std::string_view text) {
  const size_t m = text.size();
  std::vector<bool> reach(m + 1, false);
  reach[0] = true;
  size_t furthest = 0;
  for (size_t i = 0; i < m; ++i) {
    if (!reach[i]) continue;
    furthest = i;
    const auto b = static_cast<uint8_t>(text[i]);
    if (kNarrowedByte[b] || i + 1 == m) reach[i + 1] = true;
    if (i + 1 < m && !IsNarrowedCode(b, static_cast<uint8_t>(text[i + 1]))) reach[i + 2] = true;
  }
  if (reach[m]) return std::nullopt;
  return furthest;
}

constexpr bool IsShiftJisTrail(uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
constexpr bool IsShiftJisLeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// What is wrong with one text of a text record (at record offset `at`), or
// an empty string: the first of a control byte, broken Shift-JIS, a form the
// normalisation never writes, a length it never keeps.
std::string TextFault(std::string_view text, uint64_t at) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      return "control byte " + Hex(b) + " at record offset " + Hex(at + i) +
             " in a text (the game's texts are Shift-JIS)";
    }
  }
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (IsShiftJisLeadByte(b)) {
      if (i + 1 >= text.size() || !IsShiftJisTrail(static_cast<uint8_t>(text[i + 1]))) {
        return "broken Shift-JIS at record offset " + Hex(at + i) + ": lead byte " + Hex(b) +
               (i + 1 >= text.size()
                    ? " ends the text"
                    : " before " + Hex(static_cast<uint8_t>(text[i + 1])) + ", no trail byte");
      }
      i += 2;
    } else if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA0 && b <= 0xDF)) {
      ++i;
    } else {
      return "byte " + Hex(b) + " at record offset " + Hex(at + i) + " is no Shift-JIS character";
    }
  }
  if (const auto bad = UnwritableAt(text)) {
    const size_t i = *bad;
    return "bytes " + Hex(static_cast<uint8_t>(text[i])) +
           (i + 1 < text.size() ? " " + Hex(static_cast<uint8_t>(text[i + 1])) : "") +
           " at record offset " + Hex(at + i) +
           " can only be a character the text normalisation narrows to one byte";
  }
  if (text.size() > kMaxTextBytes) {
    return "text of " + std::to_string(text.size()) + " bytes at record offset " + Hex(at) +
           ", expected at most " + std::to_string(kMaxTextBytes) + " (longer texts are cut)";
  }
  return {};
}

// Problems gathered before they are reported: kept up to a cap, all counted.
struct Gathered {
  std::vector<Problem> kept;
  size_t count = 0;
  void Add(Problem p) {
    ++count;
    if (kept.size() < kMaxKeptProblems) kept.push_back(std::move(p));
  }
};

class Checker {
 public:
  Checker(std::span<const uint8_t> bytes, VerifyReport& report) : bytes_(bytes), report_(report) {}

  void Run() {
    std::vector<Problem> early;
    const auto db = ReadDatabase(bytes_, &early);
    if (!db) {
      for (Problem& p : early) Report(p.record, p.offset, std::move(p.what));
      return;
    }
    report_.kind = db->kind;
    report_.records = db->entries.size();
    // The container's faults that explain others come first; the entries cut
    // short by the file's end is one of them.
    diag_ = DiagnoseContainer(*db);
    for (const ContainerCause& c : diag_.causes) {
      ++report_.problem_count;
      cause_findings_.push_back(NewFinding(c.problem));
    }
    Header(*db);
    Entries(*db);
    if (db->kind == DatabaseKind::kImage) Images(*db);
    if (db->kind == DatabaseKind::kScenario) Scenario(*db);
    const auto by_offset = [](const Problem& a, const Problem& b) { return a.offset < b.offset; };
    for (Finding& f : report_.findings) {
      std::stable_sort(f.consequences.begin(), f.consequences.end(), by_offset);
    }
    std::stable_sort(
        report_.findings.begin(), report_.findings.end(),
        [&](const Finding& a, const Finding& b) { return by_offset(a.problem, b.problem); });
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;

  size_t NewFinding(Problem p) {
    if (kept_ >= kMaxKeptProblems) {
      ++report_.unkept_findings;
      return kNone;
    }
    ++kept_;
    report_.findings.push_back({std::move(p), 0, {}});
    return report_.findings.size() - 1;
  }

  // A problem that follows from finding `finding` (kNone: one not kept).
  void Follow(size_t finding, Problem p) {
    if (finding == kNone) return;
    Finding& f = report_.findings[finding];
    ++f.following;
    if (kept_ < kMaxKeptProblems) {
      ++kept_;
      f.consequences.push_back(std::move(p));
    }
  }

  // The container cause a problem follows from, or kNone.
  std::optional<size_t> CauseOf(const std::optional<size_t>& record, uint64_t offset) const {
    for (size_t i = 0; i < diag_.causes.size(); ++i) {
      if (diag_.causes[i].Covers(record, offset)) return cause_findings_[i];
    }
    return std::nullopt;
  }

  // A problem on its own, or one that follows from a cause of the container.
  // Returns its finding (that of its cause when it has one).
  size_t Report(std::optional<size_t> record, uint64_t offset, std::string what) {
    ++report_.problem_count;
    if (const auto cause = CauseOf(record, offset)) {
      Follow(*cause, {record, offset, std::move(what)});
      return *cause;
    }
    return NewFinding({record, offset, std::move(what)});
  }

  // An unknown kind has no template to compare with, so its type and creator are the one finding
  // made here.
  void Header(const Database& db) {
    if (db.kind == DatabaseKind::kOther) {
      Report(std::nullopt, 60,
             "type \"" + db.type + "\" and creator \"" + db.creator +
                 "\": expected \"aC18\" (pictures) or \"aSNX\" (scenario) with \"Tavx\"");
      return;
    }
    const PdbHeader& want = db.kind == DatabaseKind::kImage ? IMAGE_DB_HEADER : SCENARIO_DB_HEADER;
    // Stops at the first difference, so a foreign header gives one problem instead of up to 76.
    // The record count at offset 76 lies outside the template because it varies, and is tested
    // separately for pictures.
    for (size_t i = 0; i < 76; ++i) {
      if (bytes_[i] != want[i]) {
        Report(std::nullopt, i,
               "header byte " + std::to_string(i) + " is " + Hex(bytes_[i]) + ", expected " +
                   Hex(want[i]) + " (the " + DatabaseKindName(db.kind) +
                   " database's header template)");
        break;
      }
    }
    if (db.kind == DatabaseKind::kImage && db.record_count != kImageNameCount) {
      Report(std::nullopt, 76,
             "the header counts " + std::to_string(db.record_count) + " records, expected " +
                 std::to_string(kImageNameCount) + " (one per name of the picture table)");
    }
  }

  void Entries(const Database& db) {
    const size_t size = bytes_.size();
    if (db.entries.size() < db.entries_wanted) return;  // reported by ReadDatabase
    if (db.data_start > size) {
      Report(std::nullopt, db.data_start - 2,
             "the file ends inside the 2-byte gap after the entries");
      return;
    }
    for (size_t g = db.data_start - 2; g < db.data_start; ++g) {
      if (bytes_[g] != 0) Report(std::nullopt, g, "gap byte is " + Hex(bytes_[g]) + ", expected 0");
    }
    if (size < db.data_start + kPdbTailSize) {
      Report(std::nullopt, size, "no room for the 4-byte tail after the entries");
    } else {
      for (size_t t = size - kPdbTailSize; t < size; ++t) {
        if (bytes_[t] != 0) {
          Report(std::nullopt, t, "tail byte is " + Hex(bytes_[t]) + ", expected 0");
        }
      }
    }
    const size_t data_end = size >= kPdbTailSize ? size - kPdbTailSize : 0;
    // The count against the entries is a cause of DiagnoseContainer.
    std::map<uint32_t, size_t> ids;
    uint32_t previous = 0;
    for (size_t i = 0; i < db.entries.size(); ++i) {
      const RawEntry& e = db.entries[i];
      const uint64_t at = PdbEntryOffset(i);
      if (e.offset < db.data_start) {
        Report(i, at,
               "offset " + Hex(e.offset) + " lies before the record data, which starts at " +
                   Hex(db.data_start));
      } else if (e.offset > data_end) {
        Report(i, at,
               "offset " + Hex(e.offset) + " lies past the record data, which ends at " +
                   Hex(data_end));
      }
      // A stray offset is a cause of its own; the others keep their order.
      if (!diag_.stray[i]) {
        if (e.offset < previous) {
          Report(i, at,
                 "offset " + Hex(e.offset) + " lies below record " + std::to_string(i - 1) +
                     "'s offset " + Hex(previous) + " (expected offsets in order)");
        }
        previous = std::max(previous, e.offset);
      }
      if (e.attributes != 0) {
        Report(i, at + 4, "attribute byte " + Hex(e.attributes) + ", expected 0");
      }
      if (e.unique_id == 0) Report(i, at + 5, "unique ID 0, expected a non-zero ID");
      const auto [it, fresh] = ids.emplace(e.unique_id, i);
      if (!fresh && e.unique_id != 0) {
        Report(i, at + 5,
               "unique ID " + Hex(e.unique_id) + " repeats that of record " +
                   std::to_string(it->second) + " (expected distinct IDs)");
      }
      if (db.kind == DatabaseKind::kImage && e.unique_id != kPdbUniqueIdBase + i) {
        Report(i, at + 5,
               "unique ID " + Hex(e.unique_id) + ", expected " + Hex(kPdbUniqueIdBase + i));
      }
    }
    if (diag_.end_mismatch) {
      Report(
          diag_.end_mismatch->record, diag_.end_mismatch->offset,
          diag_.end_mismatch->what + (db.kind == DatabaseKind::kImage
                                          ? " (the header counts every record but the end entry)"
                                          : " (the header counts every record and the end entry)"));
    }
  }

  // File offset of a record's byte.
  uint64_t At(const Database& db, size_t record, uint64_t within) const {
    return db.entries[record].offset + within;
  }

  void Images(const Database& db) {
    // The mode of the first picture with a known mode; later pictures must match it. Placeholders
    // and unknown modes do not set it.
    std::optional<int> mode;
    const size_t count = db.counted_records();
    for (size_t i = 0; i < count; ++i) {
      const auto rec = db.records[i];
      if (rec.empty()) {
        // An offset before the record data is left to Entries, so the empty record that results is
        // not reported as well.
        if (db.entries[i].offset >= db.data_start) {
          Report(i, At(db, i, 0),
                 "empty record, expected a picture or the placeholder FF FF FF FF");
        }
        continue;
      }
      // Must come before the mode test, since the placeholder's first byte 0xFF is neither 18 nor
      // 146.
      if (IsPlaceholderRecord(rec)) continue;
      // An odd length does not prevent decoding, so the record goes on to the remaining tests.
      if (rec.size() % 2 != 0) {
        Report(i, At(db, i, 0),
               "record of " + std::to_string(rec.size()) + " bytes, expected an even length");
      }
      if (rec[0] != 18 && rec[0] != 146) {
        Report(
            i, At(db, i, 0),
            "mode byte " + std::to_string(rec[0]) + ", expected 18 (160 x 160) or 146 (320 x 320)");
        continue;
      }
      if (mode && *mode != rec[0]) {
        Report(i, At(db, i, 0),
               "mode byte " + std::to_string(rec[0]) + ", expected " + std::to_string(*mode) +
                   " as in the records before it");
      }
      if (!mode) mode = rec[0];
      ImageRecordFault fault;
      const auto decoded = DecodeImageRecord(rec, &fault);
      if (!decoded) {
        // Byte 1 is half the width and byte 2 the height: 80 and 160 give 80 * 2 * 160 = 25600
        // pixels. A record too short to hold both yields 0 in the message.
        Report(i, At(db, i, fault.offset),
               std::string(fault.what) + " (expected a stream of exactly W2 x H2 = " +
                   std::to_string(rec.size() >= 3 ? rec[1] * 2 * rec[2] : 0) + " pixels)");
        continue;
      }
      const size_t end = decoded->stream_end;
      // An empty bitmap's record still holds the converter's first code: a
      // literal of one byte (00 and the byte), then the pad byte.
      const bool empty_bitmap = rec[1] == 0 || rec[2] == 0;
      if (empty_bitmap && end == 3 && rec.size() == 6 && rec[3] == 0x00) continue;
      // One pad byte is allowed after an odd stream end: an end of 7 in 8 bytes passes, while an
      // end of 8 in 9 or of 7 in 9 is reported.
      if (end != rec.size() && !(end + 1 == rec.size() && end % 2 == 1)) {
        Report(i, At(db, i, end),
               std::to_string(rec.size() - end) + " bytes after the last code, expected " +
                   (end % 2 == 1 ? "at most the one pad byte" : "none"));
      }
    }
  }

  void Scenario(const Database& db) {
    const ScenarioLayout layout = MapScenarioRecords(db, &mapping_);
    for (Problem& p : mapping_) Report(p.record, p.offset, std::move(p.what));
    std::vector<bool> has_code(ScenarioNameTable.size(), false);
    for (const auto& f : layout.files) has_code[f.table_index] = true;
    for (size_t k = 0; k < has_code.size(); ++k) {
      if (!has_code[k]) {
        Report(std::nullopt, 78,
               "no code record for " + std::string(ScenarioNameTable[k]) + " (unique ID " +
                   Hex(kFirstCodeIdBase + k) + ")");
      }
    }
    if (!layout.end_entry) {
      Report(std::nullopt, 78,
             "no text records (unique IDs " + Hex(kTextRecordUniqueIdBase) + " + j)");
    }
    Texts(db, layout);
    if (layout.end_entry && db.records[*layout.end_entry].size() != kPdbTailSize &&
        db.entries[*layout.end_entry].offset >= db.data_start) {
      Report(*layout.end_entry, At(db, *layout.end_entry, 0),
             "the end entry holds " + std::to_string(db.records[*layout.end_entry].size()) +
                 " bytes, expected only the 4 tail bytes");
    }
    for (const auto& f : layout.files) File(db, layout, f);
  }

  // A problem of text record j (database record r): reported, and the first
  // one of each record remembered as what the code's problems may follow from.
  void TextProblem(size_t j, size_t r, uint64_t offset, std::string what) {
    const size_t finding = Report(r, offset, std::move(what));
    damaged_texts_.emplace(j, finding);
  }

  // The text records on their own: each text whole inside its record and as
  // the normalisation writes it, each text once, and the records closed where
  // the text pool closes them (behind the text that passes 0x8000, the last
  // record before it would).
  void Texts(const Database& db, const ScenarioLayout& layout) {
    const size_t count = layout.text_records.size();
    if (count > kMaxTextRecords) {
      Report(layout.text_records[kMaxTextRecords],
             PdbEntryOffset(layout.text_records[kMaxTextRecords]),
             std::to_string(count) + " text records, expected at most " +
                 std::to_string(kMaxTextRecords));
    }
    std::unordered_map<std::string_view, uint64_t> seen;  // text -> file offset of its first copy
    for (size_t j = 0; j < count; ++j) {
      const size_t r = layout.text_records[j];
      const auto rec = db.records[r];
      // A text record the container's fault explains: what the code names in
      // it follows from that fault.
      if (const auto cause = CauseOf(r, At(db, r, 0))) {
        damaged_texts_.emplace(j, *cause);
        if (rec.empty()) continue;
      }
      if (rec.size() % 2 != 0) {
        TextProblem(
            j, r, At(db, r, 0),
            "text record of " + std::to_string(rec.size()) + " bytes, expected an even length");
      }
      const size_t first = j == 0 ? 2 : 0;
      if (j == 0 && (rec.size() < 2 || rec[0] != 0 || rec[1] != 0)) {
        TextProblem(j, r, At(db, r, 0), "text record 0 does not begin with two zero bytes");
      }
      if (!rec.empty() && rec.back() != 0) {
        TextProblem(j, r, At(db, r, rec.size() - 1),
                    "the last text runs to the end of the record, expected a terminating zero "
                    "byte");
      }
      const bool last_record = j + 1 == count;
      size_t pos = std::min(first, rec.size());
      size_t end = pos;  // behind the last text's zero byte
      bool crossed = false;
      while (pos < rec.size()) {
        const auto* begin = rec.data() + pos;
        const auto* nul = static_cast<const uint8_t*>(std::memchr(begin, 0, rec.size() - pos));
        if (nul == nullptr) break;  // reported above
        const size_t stop = static_cast<size_t>(nul - rec.data());
        // The pad byte behind an odd end.
        if (stop == pos && stop + 1 == rec.size() && stop % 2 == 1 && pos > first) break;
        const std::string_view text(reinterpret_cast<const char*>(begin), stop - pos);
        const uint64_t at = At(db, r, pos);
        if (crossed) {
          TextProblem(j, r, At(db, r, end),
                      "text record " + std::to_string(j) +
                          " goes on behind the text that ends at " + Hex(end) + ", past " +
                          Hex(kTextRecordCloseAt) + " (the text pool starts a new record there)");
          crossed = false;
        }
        if (std::string fault = TextFault(text, pos); !fault.empty()) {
          TextProblem(j, r, at, std::move(fault));
        }
        const auto [it, fresh] = seen.emplace(text, at);
        if (!fresh) {
          TextProblem(j, r, at,
                      "the text at " + Hex(at) + " repeats the one at " + Hex(it->second) +
                          " (the text pool holds each text once)");
        }
        pos = stop + 1;
        end = pos;
        if (end > kTextRecordCloseAt) crossed = true;
      }
      if (!last_record && !crossed && rec.size() > first && rec.back() == 0) {
        TextProblem(j, r, At(db, r, 0),
                    "text record " + std::to_string(j) + " ends at " + Hex(end) +
                        " before its texts pass " + Hex(kTextRecordCloseAt) +
                        ", yet another text record follows");
      }
      if (last_record && crossed) {
        TextProblem(j, r, At(db, r, 0),
                    "the last text record's texts pass " + Hex(kTextRecordCloseAt) +
                        " (the text pool closes a record there and starts another)");
      }
    }
  }

  void File(const Database& db, const ScenarioLayout& layout, const ScenarioFileRecords& f) {
    const std::string name(ScenarioNameTable[f.table_index]);
    std::vector<std::span<const uint8_t>> records;
    std::vector<uint32_t> bases;
    uint32_t base = 0;
    for (size_t r : f.records) {
      records.push_back(db.records[r]);
      bases.push_back(base);
      if (db.records[r].size() % 2 != 0) {
        Report(r, At(db, r, 0),
               name + ": code record of " + std::to_string(db.records[r].size()) +
                   " bytes, expected an even length");
      }
      base += static_cast<uint32_t>(db.records[r].size());
    }
    // Bounded memory: a record larger than the converter writes is not decoded.
    for (size_t r : f.records) {
      if (db.records[r].size() > kCodeAreaBytes) {
        Report(r, At(db, r, 0),
               name + ": code record of " + std::to_string(db.records[r].size()) +
                   " bytes, more than the " + std::to_string(kCodeAreaBytes >> 20) +
                   " MiB of code the converter writes at most: not decoded");
        return;
      }
    }
    Gathered found;
    CheckCode(db, layout.texts, f, records, bases, found, nullptr);
    if (found.count == 0) return;
    // Problems that go away when the damaged text records hold any text
    // anywhere follow from the first of those records that the code names.
    if (!damaged_texts_.empty()) {
      TextRecords lenient = layout.texts;
      std::vector<std::vector<uint8_t>> blank;
      blank.reserve(damaged_texts_.size());
      for (const auto& [j, finding] : damaged_texts_) {
        if (j >= lenient.size()) continue;
        // Room for any 16-bit offset: the record's own bytes may be cut.
        blank.emplace_back(size_t{0x10000}, uint8_t{0});
        lenient[j] = blank.back();
      }
      Gathered again;
      std::set<size_t> named;
      CheckCode(db, lenient, f, records, bases, again, &named);
      if (again.count == 0 && !named.empty()) {
        const size_t finding = damaged_texts_.at(*named.begin());
        for (Problem& p : found.kept) {
          ++report_.problem_count;
          Follow(finding, std::move(p));
        }
        const size_t unkept = found.count - found.kept.size();
        report_.problem_count += unkept;
        if (finding != kNone) report_.findings[finding].following += unkept;
        return;
      }
    }
    for (Problem& p : found.kept) Report(p.record, p.offset, std::move(p.what));
    const size_t unkept = found.count - found.kept.size();
    report_.problem_count += unkept;
    report_.unkept_findings += unkept;
  }

  // The checks of one file's code against `texts`, into `found`; `named`
  // receives the damaged text records its text references name.
  void CheckCode(const Database& db, const TextRecords& texts, const ScenarioFileRecords& f,
                 std::span<const std::span<const uint8_t>> records,
                 const std::vector<uint32_t>& bases, Gathered& found, std::set<size_t>* named) {
    const std::string name(ScenarioNameTable[f.table_index]);
    // Where a file-relative offset lies in the database.
    const auto locate = [&](uint32_t offset) {
      size_t i = 0;
      while (i + 1 < bases.size() && offset >= bases[i + 1]) ++i;
      return std::pair<size_t, uint64_t>{f.records[i], At(db, f.records[i], offset - bases[i])};
    };
    struct Pending {
      uint32_t value;
      size_t record;
      uint64_t at;
    };
    std::vector<Pending> addresses;  // code addresses on no instruction start
    std::optional<uint32_t> last_end;
    std::optional<std::pair<uint32_t, uint32_t>> splitter;  // its offset and its end
    InstructionStarts starts;
    const auto visit = [&](const OutInstruction& ins) {
      last_end = ins.offset + ins.size;
      if (ins.opcode == seendb::kOutJump && ins.offset + ins.size > kCodeSplitLimit && !splitter) {
        splitter = std::pair{ins.offset, ins.offset + ins.size};
      }
      for (size_t fi = 0; fi < ins.fields.size(); ++fi) {
        const OutField& field = ins.fields[fi];
        const auto [r, at] = locate(field.offset);
        switch (field.kind) {
          case OutKind::kAddress:
            if (!starts.contains(field.value)) addresses.push_back({field.value, r, at});
            break;
          case OutKind::kTextRef:
            if (named != nullptr && damaged_texts_.count(field.value >> 16) != 0) {
              named->insert(field.value >> 16);
            }
            if (!IsTextStart(texts, field.value)) {
              found.Add({r, at,
                         name + ": text reference " + Hex(field.value) + " (record " +
                             std::to_string(field.value >> 16) + ", offset " +
                             Hex(field.value & 0xFFFF) +
                             ") is not the start of a zero-terminated text in the " +
                             std::to_string(texts.size()) + " text record(s)"});
            }
            break;
          case OutKind::kPicture: {
            const bool string_allowed = PictureFieldMayNameString(ins, fi);
            if (field.value > kImageNameCount &&
                !(string_allowed && field.value >= kConstantStringBase)) {
              found.Add({r, at,
                         name + ": picture reference " + std::to_string(field.value) +
                             ", expected 1 to " + std::to_string(kImageNameCount) +
                             " or 0 (a name not in the picture table)" +
                             (string_allowed ? " or 0x8000 + a constant-string index" : "")});
            }
            break;
          }
          case OutKind::kScenario:
            if (field.value > ScenarioNameTable.size()) {
              found.Add({r, at,
                         name + ": scenario reference " + std::to_string(field.value) +
                             ", expected 1 to " + std::to_string(ScenarioNameTable.size()) +
                             " or 0 (a file not in the scenario table)"});
            }
            break;
          case OutKind::kByte:
          case OutKind::kValue:
            break;
        }
      }
    };
    const DecodedFile out = ParseOutputFile(records, texts, visit, starts);
    if (!out.ok()) {
      const size_t r = f.records[std::min(out.error_record, f.records.size() - 1)];
      const uint64_t at =
          At(db, r, out.error_offset - bases[std::min(out.error_record, bases.size() - 1)]);
      found.Add({r, at,
                 name + ": " + out.error + " (code offset " + Hex(out.error_offset) +
                     ", expected whole output instructions to the end of the record)"});
      return;
    }
    uint32_t code_end = 0;
    if (last_end) {
      code_end = *last_end;
    } else if (records.size() > 1 && !records[1].empty()) {
      code_end = 4 + bases[1];
    }
    // A jump to the end of the code of a file whose splitting jump is its last
    // instruction lands behind the marker that was not written.
    std::optional<uint32_t> behind_marker;
    if (records.size() > 1 && records[1].empty()) behind_marker = bases[1] + 4;
    for (const Pending& a : addresses) {
      if (a.value == code_end || a.value == behind_marker) continue;
      found.Add({a.record, a.at,
                 name + ": code address " + Hex(a.value) +
                     " is no instruction start of the file's code (expected one of " +
                     "its instruction offsets, or its end " + Hex(code_end) + ")"});
    }
    // The split: the second record starts behind the first written jump that
    // ends past the split limit, and only there.
    if (records.size() > 1) {
      const bool right =
          splitter && splitter->second + 1 >= bases[1] && splitter->second <= bases[1];
      if (!right) {
        found.Add(
            {f.records[1], At(db, f.records[1], 0),
             name + ": second code record at code offset " + Hex(bases[1]) +
                 (splitter ? ", expected it behind the jump at " + Hex(splitter->first)
                           : ", expected no split: no jump ends past " + Hex(kCodeSplitLimit))});
      }
    } else if (splitter) {
      const auto [r, at] = locate(splitter->first);
      found.Add({r, at,
                 name + ": the jump at code offset " + Hex(splitter->first) + " ends past " +
                     Hex(kCodeSplitLimit) + ", expected a second code record behind it"});
    }
  }

  std::span<const uint8_t> bytes_;
  VerifyReport& report_;
  ContainerDiagnosis diag_;
  std::vector<size_t> cause_findings_;  // the finding of each cause of diag_
  size_t kept_ = 0;                     // problems kept, findings and consequences
  std::vector<Problem> mapping_;
  // Text record number -> the finding its first problem went to.
  std::map<size_t, size_t> damaged_texts_;
};

}  // namespace

std::vector<Problem> VerifyReport::AllKept() const {
  std::vector<Problem> all;
  for (const Finding& f : findings) {
    all.push_back(f.problem);
    all.insert(all.end(), f.consequences.begin(), f.consequences.end());
  }
  return all;
}

// A report without problems means that none of the checks found a deviation.
VerifyReport VerifyDatabase(std::span<const uint8_t> bytes) {
  VerifyReport report;
  Checker(bytes, report).Run();
  return report;
}

}  // namespace zodader
