/*
 * Splits a database file's bytes into header fields, entries and record spans, then explains
 * faults of the container and gives the scenario records their roles. ReadDatabase comes first;
 * DiagnoseContainer and MapScenarioRecords both work on the Database it returns, where entry i and
 * record i belong together. The spans point into the caller's bytes, which must outlive the
 * Database. Faults are collected as Problem values and reading goes on; only input shorter than a
 * header gives no Database.
 */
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
  // 24 bytes hold the longest result: "0x", 16 digits and the NUL make 19.
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

// With a null `problems` the finding is dropped, so callers report without checking first; the
// text has been built by then either way.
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
  // Big-endian: bytes 01 2C give 300 records.
  db.record_count = static_cast<uint16_t>((bytes[76] << 8) | bytes[77]);
  if (db.creator == "Tavx" && db.type == "aC18") db.kind = DatabaseKind::kImage;
  if (db.creator == "Tavx" && db.type == "aSNX") db.kind = DatabaseKind::kScenario;

  db.entries_wanted = db.record_count + (db.kind == DatabaseKind::kImage ? 1 : 0);
  // The size check at the top keeps this subtraction from wrapping. A partial entry at the end is
  // not counted: with 8-byte entries, a 100-byte file has 22 bytes behind the header and so room
  // for 2.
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
  // Taken from the entries the layout should have, not those read. When some are cut off, this
  // lies past the end of the file and every record below comes out empty.
  db.data_start = PdbDataStart(db.entries_wanted);

  // Each record up to the next entry's offset; a record whose own or next
  // offset is unusable is left empty.
  const size_t size = bytes.size();
  // Exactly one span is added per entry, so record numbers index `entries` and `records` alike.
  // With offsets 100, 300, 200 in a 400-byte file whose data starts at 100, record 0 is 100-300,
  // record 1 is empty (its end lies before its start) and record 2 is 200-400.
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

// A problem with a record is judged by its number alone, one without by its file offset alone. The
// defaults of `records_from` and `area_from` are the largest values, so a stray offset, which sets
// neither, covers just the records it lists.
bool ContainerCause::Covers(const std::optional<size_t>& record, uint64_t offset) const {
  if (record) {
    return *record >= records_from ||
           std::find(records.begin(), records.end(), *record) != records.end();
  }
  return offset >= area_from;
}

// Looks for causes in a fixed order: entries cut off, a wrong count, stray offsets, a cut file.
// Each step narrows the next: the count limits how many entries are `trusted`, and stray entries
// are passed over when looking for the end of the file.
ContainerDiagnosis DiagnoseContainer(const Database& db) {
  ContainerDiagnosis d;
  const uint64_t size = db.bytes.size();
  const size_t n = db.entries.size();
  d.stray.assign(n, false);
  // With entries missing, no record can be placed, so this is the sole cause returned and it
  // covers every record and everything behind the header.
  if (n < db.entries_wanted) {
    ContainerCause c;
    c.problem = {std::nullopt, size,
                 "the file ends at " + Hex(size) +
                     ", inside the record entries: the header counts " +
                     std::to_string(db.record_count) + " records, whose " +
                     std::to_string(db.entries_wanted) + " entries need " +
                     std::to_string(PdbDataStart(db.entries_wanted)) + " bytes"};
    c.kind = ContainerCause::Kind::kEntriesCut;
    c.records_from = 0;
    c.area_from = kPdbHeaderSize;
    d.causes.push_back(std::move(c));
    return d;
  }
  if (n == 0) return d;
  const auto off = [&db](size_t i) -> uint64_t { return db.entries[i].offset; };

  // The count: the data starts right behind the entries the header counts.
  // Entries past the room before the data are read from the data: only those
  // before it are looked at for the other causes.
  size_t trusted = n;
  // When record 0 starts above record 1, its own offset is the likelier fault, and the loop below
  // judges it instead of the count.
  if (off(0) != db.data_start && !(n >= 2 && off(0) > off(1))) {
    ContainerCause c;
    std::string what = "the header counts " + std::to_string(db.record_count) + " records, so " +
                       std::to_string(db.entries_wanted) + " entries and the data at " +
                       Hex(db.data_start) + ", but record 0 starts at " + Hex(off(0));
    size_t from = 0;
    // The start of record 0 shows how many entries really precede the data. If the header counts
    // 10 but there is room for 7, entries 0-6 are trusted, and records are covered from 6 on,
    // because record 6 takes its end from entry 7, which was read out of the data. An offset that
    // is no whole number of entries away gives no such hint: all records are covered and all
    // entries stay trusted.
    if (off(0) >= PdbDataStart(0) && (off(0) - PdbDataStart(0)) % kPdbEntrySize == 0) {
      const size_t room = (off(0) - PdbDataStart(0)) / kPdbEntrySize;
      what += ", behind room for " + std::to_string(room) + " entries";
      from = std::min(room, db.entries_wanted);
      from = from > 0 ? from - 1 : 0;
      trusted = std::min(trusted, std::max<size_t>(room, 1));
    }
    c.problem = {std::nullopt, 76, what + " (expected the count to match the entries)"};
    c.kind = ContainerCause::Kind::kCount;
    c.records_from = from;
    c.records.push_back(0);
    c.area_from = kPdbHeaderSize;
    d.causes.push_back(std::move(c));
  }

  // One offset out of line: past the end while the next is back inside, or out
  // of order while its neighbours are in order with each other.
  for (size_t i = 0; i < trusted; ++i) {
    if (i > 0 && d.stray[i - 1]) continue;  // out of line with the odd one before it
    // An entry is blamed only if the offsets around it are in order without it: in 100, 900, 200,
    // 300 the 900 is stray, while 200 is also below its predecessor but is skipped as the
    // neighbour of a stray one.
    const bool below = i > 0 && off(i) < off(i - 1);
    const bool above = i + 1 < trusted && off(i) > off(i + 1);
    // Neighbours in order with each other (or only one neighbour, itself in
    // order with the next or the one before).
    bool neighbours_agree = false;
    if (i > 0 && i + 1 < trusted) {
      neighbours_agree = off(i - 1) <= off(i + 1);
    } else if (i == 0 && trusted >= 2) {
      neighbours_agree = trusted == 2 || off(1) <= off(2);
    } else if (i + 1 == trusted && trusted >= 2) {
      neighbours_agree = trusted == 2 || off(trusted - 3) <= off(trusted - 2);
    }
    std::string what;
    // Two neighbours out of order with each other, each in order with the
    // rest: either may be the odd one.
    const bool pair =
        above && (i + 2 >= trusted || off(i) <= off(i + 2)) && (i == 0 || off(i - 1) <= off(i + 1));
    // In 100, 300, 200, 400 removing either 300 or 200 restores the order, so both are marked. If
    // the first of the two points past the end of the file and the second does not, that settles
    // it and the next branch blames the first alone.
    if (pair && !(off(i) > size && off(i + 1) <= size)) {
      d.stray[i] = d.stray[i + 1] = true;
      ContainerCause c;
      c.problem = {i + 1, PdbEntryOffset(i + 1),
                   "record " + std::to_string(i + 1) + "'s offset " + Hex(off(i + 1)) +
                       " lies below record " + std::to_string(i) + "'s offset " + Hex(off(i)) +
                       " (expected offsets in order; either is out of line)"};
      // Record i - 1 is listed too, since it ends where entry i says.
      if (i > 0) c.records.push_back(i - 1);
      c.records.push_back(i);
      c.records.push_back(i + 1);
      d.causes.push_back(std::move(c));
      // Together with the loop's own step this passes over the second of the pair.
      ++i;
      continue;
    }
    if (off(i) > size && i + 1 < trusted && off(i + 1) <= size) {
      what = "record " + std::to_string(i) + "'s offset " + Hex(off(i)) +
             " points past the end of the file (" + Hex(size) + ")";
    } else if ((below || above) && neighbours_agree) {
      what = "record " + std::to_string(i) + "'s offset " + Hex(off(i)) + " lies " +
             (below ? "below record " + std::to_string(i - 1) + "'s offset " + Hex(off(i - 1))
                    : "above record " + std::to_string(i + 1) + "'s offset " + Hex(off(i + 1))) +
             " (expected offsets in order)";
    } else {
      continue;
    }
    d.stray[i] = true;
    ContainerCause c;
    c.problem = {i, PdbEntryOffset(i), what};
    if (i > 0) c.records.push_back(i - 1);
    c.records.push_back(i);
    d.causes.push_back(std::move(c));
  }

  // The file ends inside the records: the first entry (not stray) past the end.
  const uint64_t tail = size >= kPdbTailSize ? size - kPdbTailSize : 0;
  // Trailing stray entries say nothing about where the file should end, so the last entry in line
  // is compared with the tail.
  size_t last = trusted;
  while (last > 0 && d.stray[last - 1]) --last;
  if (last > 0 && off(last - 1) > tail) {
    size_t first_past = last - 1;
    for (size_t i = 0; i < last; ++i) {
      if (!d.stray[i] && off(i) > size) {
        first_past = i;
        break;
      }
    }
    // The file ends inside the record before the first one that starts past the end. With offsets
    // 100, 400, 900, 1200 and a size of 1000, entry 3 is the first past the end and the cut is in
    // record 2. If no entry lies past the end, the last one merely reaches into the tail bytes and
    // is itself the cut record.
    size_t cut = first_past;
    if (off(first_past) > size && first_past > 0) {
      cut = first_past - 1;
      while (cut > 0 && d.stray[cut]) --cut;
    }
    ContainerCause c;
    std::string what = "the file ends at " + Hex(size);
    if (off(cut) > size) {
      what += ", before the data of record " + std::to_string(cut);
    } else {
      what += ", inside record " + std::to_string(cut);
    }
    what += cut + 1 < trusted ? "; records " + std::to_string(cut) + "-" +
                                    std::to_string(trusted - 1) + " lie past its end"
                              : "; record " + std::to_string(cut) + " lies past its end";
    c.problem = {std::nullopt, size, what};
    c.kind = ContainerCause::Kind::kFileCut;
    c.records_from = cut;
    // Capped at the file size, so that a problem reported at the very end is covered even when the
    // cut record starts beyond it.
    c.area_from = std::min<uint64_t>(off(cut), size);
    d.causes.push_back(std::move(c));
  } else if (last > 0 && off(last - 1) != tail) {
    // Here the last entry lies before the tail. This explains no other problem, so it is kept
    // apart from the causes.
    d.end_mismatch = Problem{last - 1, PdbEntryOffset(last - 1),
                             "the last entry has offset " + Hex(off(last - 1)) +
                                 ", expected the 4 tail bytes at " + Hex(tail)};
  }
  return d;
}

// One pass sorts the entries by the range their unique ID falls in. Records out of order are
// reported but still mapped; a repeated first code record, a misplaced second one and an unknown
// ID get no role.
ScenarioLayout MapScenarioRecords(const Database& db, std::vector<Problem>* problems) {
  ScenarioLayout layout;
  std::map<size_t, size_t> file_at;  // table index -> position in layout.files
  bool texts_started = false;
  std::optional<size_t> last_file;
  for (size_t i = 0; i < db.entries.size(); ++i) {
    const uint32_t id = db.entries[i].unique_id;
    // Points at the three ID bytes, which follow the offset and the attribute byte.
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
      // A second code record is accepted only directly behind its first and only once, which keeps
      // `records` at two entries at most.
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
      // The newest text record is held as the end entry until another follows. Text records at 5,
      // 6 and 7 leave 5 and 6 in `text_records` and 7 as the end entry; the count above therefore
      // includes the one held.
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

// Counts terminated texts; bytes behind the last NUL are ignored. The bytes A B 0 0 hold one text
// and a pad byte, as the second NUL sits at odd position 3. In A 0 0 it sits at position 2, where
// no pad is due, and counts as an empty second text.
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
