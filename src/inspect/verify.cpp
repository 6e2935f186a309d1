#include "inspect/verify.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "image/image_names.h"
#include "image/record_decoder.h"
#include "pdb/pdb.h"
#include "scenario/scenario_names.h"
#include "seendb/instructions.h"
#include "seendb/layout.h"

namespace zodader {
namespace {

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

class Checker {
 public:
  Checker(std::span<const uint8_t> bytes, VerifyReport& report) : bytes_(bytes), report_(report) {}

  void Run() {
    const auto db = ReadDatabase(bytes_, &report_.problems);
    if (!db) return;
    report_.kind = db->kind;
    report_.records = db->entries.size();
    Header(*db);
    Entries(*db);
    if (db->kind == DatabaseKind::kImage) Images(*db);
    if (db->kind == DatabaseKind::kScenario) Scenario(*db);
    std::stable_sort(report_.problems.begin(), report_.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
  }

 private:
  void Report(std::optional<size_t> record, uint64_t offset, std::string what) {
    report_.problems.push_back({record, offset, std::move(what)});
  }

  void Header(const Database& db) {
    if (db.kind == DatabaseKind::kOther) {
      Report(std::nullopt, 60,
             "type \"" + db.type + "\" and creator \"" + db.creator +
                 "\": expected \"aC18\" (pictures) or \"aSNX\" (scenario) with \"Tavx\"");
      return;
    }
    const PdbHeader& want = db.kind == DatabaseKind::kImage ? IMAGE_DB_HEADER : SCENARIO_DB_HEADER;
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
    if (!db.entries.empty() && db.entries[0].offset != db.data_start) {
      Report(std::nullopt, 76,
             "the header counts " + std::to_string(db.record_count) + " records, so " +
                 std::to_string(db.entries_wanted) + " entries and the data at " +
                 Hex(db.data_start) + ", but record 0 starts at " + Hex(db.entries[0].offset) +
                 " (expected the count to match the entries)");
    }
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
      if (e.offset < previous) {
        Report(i, at,
               "offset " + Hex(e.offset) + " lies below record " + std::to_string(i - 1) +
                   "'s offset " + Hex(previous) + " (expected offsets in order)");
      }
      previous = std::max(previous, e.offset);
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
    if (!db.entries.empty() && db.entries.back().offset != data_end) {
      const size_t last = db.entries.size() - 1;
      Report(last, PdbEntryOffset(last),
             std::string(db.kind == DatabaseKind::kImage ? "the end entry" : "the last entry") +
                 " has offset " + Hex(db.entries.back().offset) +
                 ", expected the 4 tail bytes at " + Hex(data_end) +
                 (db.kind == DatabaseKind::kImage
                      ? " (the header counts every record but the end entry)"
                      : " (the header counts every record and the end entry)"));
    }
  }

  // File offset of a record's byte.
  uint64_t At(const Database& db, size_t record, uint64_t within) const {
    return db.entries[record].offset + within;
  }

  void Images(const Database& db) {
    std::optional<int> mode;
    const size_t count = db.counted_records();
    for (size_t i = 0; i < count; ++i) {
      const auto rec = db.records[i];
      if (rec.empty()) {
        if (db.entries[i].offset >= db.data_start) {
          Report(i, At(db, i, 0),
                 "empty record, expected a picture or the placeholder FF FF FF FF");
        }
        continue;
      }
      if (IsPlaceholderRecord(rec)) continue;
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
      if (end != rec.size() && !(end + 1 == rec.size() && end % 2 == 1)) {
        Report(i, At(db, i, end),
               std::to_string(rec.size() - end) + " bytes after the last code, expected " +
                   (end % 2 == 1 ? "at most the one pad byte" : "none"));
      }
    }
  }

  void Scenario(const Database& db) {
    const ScenarioLayout layout = MapScenarioRecords(db, &report_.problems);
    std::vector<bool> has_code(ScenarioNameTable.size(), false);
    for (const auto& f : layout.files) has_code[f.table_index] = true;
    for (size_t k = 0; k < has_code.size(); ++k) {
      if (!has_code[k]) {
        Report(std::nullopt, 78,
               "no code record for " + std::string(ScenarioNameTable[k]) + " (unique ID " +
                   Hex(kFirstCodeIdBase + k) + ")");
      }
    }
    if (!layout.end_entry)
      Report(std::nullopt, 78,
             "no text records (unique IDs " + Hex(kTextRecordUniqueIdBase) + " + j)");
    for (size_t j = 0; j < layout.text_records.size(); ++j) {
      const size_t r = layout.text_records[j];
      const auto rec = db.records[r];
      if (rec.size() % 2 != 0) {
        Report(r, At(db, r, 0),
               "text record of " + std::to_string(rec.size()) + " bytes, expected an even length");
      }
      if (j == 0 && (rec.size() < 2 || rec[0] != 0 || rec[1] != 0)) {
        Report(r, At(db, r, 0), "text record 0 does not begin with two zero bytes");
      }
      if (!rec.empty() && rec.back() != 0) {
        Report(r, At(db, r, rec.size() - 1),
               "the last text runs to the end of the record, expected a terminating zero byte");
      }
    }
    if (layout.end_entry && db.records[*layout.end_entry].size() != kPdbTailSize &&
        db.entries[*layout.end_entry].offset >= db.data_start) {
      Report(*layout.end_entry, At(db, *layout.end_entry, 0),
             "the end entry holds " + std::to_string(db.records[*layout.end_entry].size()) +
                 " bytes, expected only the 4 tail bytes");
    }
    for (const auto& f : layout.files) File(db, layout, f);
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
    // Where a file-relative offset lies in the database.
    const auto locate = [&](uint32_t offset) {
      size_t i = 0;
      while (i + 1 < bases.size() && offset >= bases[i + 1]) ++i;
      return std::pair<size_t, uint64_t>{f.records[i], At(db, f.records[i], offset - bases[i])};
    };
    const ParsedFile parsed = ParseOutputFile(records, layout.texts);
    const DecodedFile& out = parsed.file;
    if (!out.ok()) {
      const size_t r = f.records[std::min(out.error_record, f.records.size() - 1)];
      const uint64_t at =
          At(db, r, out.error_offset - bases[std::min(out.error_record, bases.size() - 1)]);
      Report(r, at,
             name + ": " + out.error + " (code offset " + Hex(out.error_offset) +
                 ", expected whole output instructions to the end of the record)");
      return;
    }
    uint32_t code_end = 0;
    if (!out.instructions.empty()) {
      code_end = out.instructions.back().offset + out.instructions.back().size;
    } else if (records.size() > 1 && !records[1].empty()) {
      code_end = 4 + bases[1];
    }
    // A jump to the end of the code of a file whose splitting jump is its last
    // instruction lands behind the marker that was not written.
    std::optional<uint32_t> behind_marker;
    if (records.size() > 1 && records[1].empty()) behind_marker = bases[1] + 4;

    std::optional<size_t> splitter;
    for (size_t w = 0; w < out.instructions.size(); ++w) {
      const OutInstruction& ins = out.instructions[w];
      if (ins.opcode == seendb::kOutJump && ins.offset + ins.size > kCodeSplitLimit && !splitter)
        splitter = w;
      for (size_t fi = 0; fi < ins.fields.size(); ++fi) {
        const OutField& field = ins.fields[fi];
        const auto [r, at] = locate(field.offset);
        switch (field.kind) {
          case OutKind::kAddress:
            if (!std::binary_search(parsed.starts.begin(), parsed.starts.end(), field.value) &&
                field.value != code_end && field.value != behind_marker) {
              Report(r, at,
                     name + ": code address " + Hex(field.value) +
                         " is no instruction start of the file's code (expected one of " +
                         "its instruction offsets, or its end " + Hex(code_end) + ")");
            }
            break;
          case OutKind::kTextRef:
            if (!IsTextStart(layout.texts, field.value)) {
              Report(r, at,
                     name + ": text reference " + Hex(field.value) + " (record " +
                         std::to_string(field.value >> 16) + ", offset " +
                         Hex(field.value & 0xFFFF) +
                         ") is not the start of a zero-terminated text in the " +
                         std::to_string(layout.texts.size()) + " text record(s)");
            }
            break;
          case OutKind::kPicture: {
            const bool string_allowed = PictureFieldMayNameString(ins, fi);
            if (field.value > kImageNameCount &&
                !(string_allowed && field.value >= kConstantStringBase)) {
              Report(r, at,
                     name + ": picture reference " + std::to_string(field.value) +
                         ", expected 1 to " + std::to_string(kImageNameCount) +
                         " or 0 (a name not in the picture table)" +
                         (string_allowed ? " or 0x8000 + a constant-string index" : ""));
            }
            break;
          }
          case OutKind::kScenario:
            if (field.value > ScenarioNameTable.size()) {
              Report(r, at,
                     name + ": scenario reference " + std::to_string(field.value) +
                         ", expected 1 to " + std::to_string(ScenarioNameTable.size()) +
                         " or 0 (a file not in the scenario table)");
            }
            break;
          case OutKind::kByte:
          case OutKind::kValue:
            break;
        }
      }
    }
    // The split: the second record starts behind the first written jump that
    // ends past the split limit, and only there.
    if (records.size() > 1) {
      const bool right =
          splitter &&
          out.instructions[*splitter].offset + out.instructions[*splitter].size + 1 >= bases[1] &&
          out.instructions[*splitter].offset + out.instructions[*splitter].size <= bases[1];
      if (!right) {
        Report(f.records[1], At(db, f.records[1], 0),
               name + ": second code record at code offset " + Hex(bases[1]) +
                   (splitter ? ", expected it behind the jump at " +
                                   Hex(out.instructions[*splitter].offset)
                             : ", expected no split: no jump ends past " + Hex(kCodeSplitLimit)));
      }
    } else if (splitter) {
      const auto [r, at] = locate(out.instructions[*splitter].offset);
      Report(r, at,
             name + ": the jump at code offset " + Hex(out.instructions[*splitter].offset) +
                 " ends past " + Hex(kCodeSplitLimit) +
                 ", expected a second code record behind it");
    }
  }

  std::span<const uint8_t> bytes_;
  VerifyReport& report_;
};

}  // namespace

VerifyReport VerifyDatabase(std::span<const uint8_t> bytes) {
  VerifyReport report;
  Checker(bytes, report).Run();
  return report;
}

}  // namespace zodader
