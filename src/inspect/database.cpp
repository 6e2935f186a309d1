#include "inspect/database.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "pdb/pdb.h"
#include "scenario/scenario_names.h"
#include "seendb/layout.h"

namespace zodader {
namespace {

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

void Add(std::vector<Problem>* problems, std::optional<size_t> record, uint64_t offset,
         std::string what) {
  if (problems != nullptr) problems->push_back({record, offset, std::move(what)});
}

}  // namespace

const char* DatabaseKindName(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::kImage:
      return "image";
    case DatabaseKind::kScenario:
      return "scenario";
    case DatabaseKind::kOther:
      break;
  }
  return "other";
}

std::optional<Database> ReadDatabase(std::span<const uint8_t> bytes,
                                     std::vector<Problem>* problems) {
  if (bytes.size() < kPdbHeaderSize) {
    Add(problems, std::nullopt, 0,
        "file of " + std::to_string(bytes.size()) + " bytes, shorter than the 78-byte header");
    return std::nullopt;
  }
  Database db;
  db.bytes = bytes;
  for (size_t i = 0; i < 32 && bytes[i] != 0; ++i) db.name.push_back(static_cast<char>(bytes[i]));
  db.type.assign(reinterpret_cast<const char*>(bytes.data() + 60), 4);
  db.creator.assign(reinterpret_cast<const char*>(bytes.data() + 64), 4);
  db.record_count = static_cast<uint16_t>((bytes[76] << 8) | bytes[77]);
  if (db.creator == "Tavx" && db.type == "aC18") db.kind = DatabaseKind::kImage;
  if (db.creator == "Tavx" && db.type == "aSNX") db.kind = DatabaseKind::kScenario;

  db.entries_wanted = db.record_count + (db.kind == DatabaseKind::kImage ? 1 : 0);
  const size_t fit = (bytes.size() - kPdbHeaderSize) / kPdbEntrySize;
  const size_t count = std::min(db.entries_wanted, fit);
  if (count < db.entries_wanted) {
    Add(problems, std::nullopt, 76,
        "the header counts " + std::to_string(db.record_count) + " records; their " +
            std::to_string(db.entries_wanted) + " entries need " +
            std::to_string(kPdbHeaderSize + kPdbEntrySize * db.entries_wanted) +
            " bytes, the file has " + std::to_string(bytes.size()));
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes.data() + PdbEntryOffset(i);
    db.entries.push_back(
        {Be32(p), p[4],
         (static_cast<uint32_t>(p[5]) << 16) | (static_cast<uint32_t>(p[6]) << 8) | p[7]});
  }
  db.data_start = PdbDataStart(db.entries_wanted);

  // Each record up to the next entry's offset; a record whose own or next
  // offset is unusable is left empty.
  const size_t size = bytes.size();
  for (size_t i = 0; i < db.entries.size(); ++i) {
    const size_t start = db.entries[i].offset;
    const size_t end = i + 1 < db.entries.size() ? db.entries[i + 1].offset : size;
    if (start < db.data_start || start > size || end > size || end < start) {
      db.records.emplace_back();
    } else {
      db.records.push_back(bytes.subspan(start, end - start));
    }
  }
  return db;
}

ScenarioLayout MapScenarioRecords(const Database& db, std::vector<Problem>* problems) {
  ScenarioLayout layout;
  std::map<size_t, size_t> file_at;  // table index -> position in layout.files
  bool texts_started = false;
  std::optional<size_t> last_file;
  for (size_t i = 0; i < db.entries.size(); ++i) {
    const uint32_t id = db.entries[i].unique_id;
    const uint64_t at = PdbEntryOffset(i) + 5;
    if (id >= kFirstCodeIdBase && id < kFirstCodeIdBase + ScenarioNameTable.size()) {
      const size_t k = id - kFirstCodeIdBase;
      if (texts_started) {
        Add(problems, i, at,
            "code record of " + std::string(ScenarioNameTable[k]) +
                " after the text records (expected every code record first)");
      }
      if (file_at.count(k) != 0) continue;  // a repeated ID, reported by the checks of IDs
      if (last_file && layout.files[*last_file].table_index > k) {
        Add(problems, i, at,
            "code record of " + std::string(ScenarioNameTable[k]) + " after that of " +
                std::string(ScenarioNameTable[layout.files[*last_file].table_index]) +
                " (expected the scenario table's order)");
      }
      file_at[k] = layout.files.size();
      last_file = layout.files.size();
      layout.files.push_back({k, {i}});
    } else if (id >= kSecondCodeIdBase && id < kSecondCodeIdBase + ScenarioNameTable.size()) {
      const size_t k = id - kSecondCodeIdBase;
      const auto it = file_at.find(k);
      if (it == file_at.end() || layout.files[it->second].records.back() + 1 != i ||
          layout.files[it->second].records.size() != 1) {
        Add(problems, i, at,
            "second code record of " + std::string(ScenarioNameTable[k]) +
                " not right behind its first (unique ID " + Hex(kFirstCodeIdBase + k) + ")");
        continue;
      }
      layout.files[it->second].records.push_back(i);
    } else if (id >= kTextRecordUniqueIdBase && id < kTextRecordIdEnd) {
      texts_started = true;
      const size_t j = layout.text_records.size() + (layout.end_entry ? 1 : 0);
      if (id != kTextRecordUniqueIdBase + j) {
        Add(problems, i, at,
            "unique ID " + Hex(id) + " where text record " + std::to_string(j) + " (" +
                Hex(kTextRecordUniqueIdBase + j) + ") is due");
      }
      if (layout.end_entry) layout.text_records.push_back(*layout.end_entry);
      layout.end_entry = i;
    } else {
      Add(problems, i, at,
          "unique ID " + Hex(id) + " is neither a code record's (" + Hex(kFirstCodeIdBase) +
              " + file, " + Hex(kSecondCodeIdBase) + " + file) nor a text record's (" +
              Hex(kTextRecordUniqueIdBase) + " + text record)");
    }
  }
  for (size_t j : layout.text_records) layout.texts.push_back(db.records[j]);
  return layout;
}

size_t CountTexts(std::span<const uint8_t> record, bool first_record) {
  size_t pos = first_record ? 2 : 0;
  size_t n = 0;
  while (pos < record.size()) {
    const auto nul = std::find(record.begin() + static_cast<std::ptrdiff_t>(pos), record.end(), 0);
    if (nul == record.end()) break;
    const size_t end = static_cast<size_t>(nul - record.begin());
    // An empty text in the last byte behind an odd length is the pad byte.
    if (end == pos && end + 1 == record.size() && end % 2 == 1 && n > 0) break;
    ++n;
    pos = end + 1;
  }
  return n;
}

}  // namespace zodader
