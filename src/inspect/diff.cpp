/*
 * Compares two databases and says in words what each difference means. DiffDatabases reads both
 * sides, compares header, unique IDs and records by number, and passes the first differing byte of
 * a record to a helper: pixels for images, the instruction or text at that spot for scenarios.
 * Whatever these steps do not look at is caught at the end by comparing the whole files.
 */
#include "inspect/diff.h"

#include <algorithm>
#include <cstdio>

#include "image/record_decoder.h"
#include "scenario/scenario_names.h"
#include "seendb/layout.h"

namespace zodader {
namespace {

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

const char* KindPhrase(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::kImage:
      return "an image database";
    case DatabaseKind::kScenario:
      return "a scenario database";
    case DatabaseKind::kOther:
      break;
  }
  return "no database of zodader's";
}

// If one span is the beginning of the other, the result is the shorter length: 5 for sizes 5 and
// 8. Callers must expect a position past the end of one or both.
size_t FirstDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t n = std::min(a.size(), b.size());
  return static_cast<size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin()).first -
      a.begin());
}

std::string ImageMeaning(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t at) {
  const bool pa = IsPlaceholderRecord(a);
  const bool pb = IsPlaceholderRecord(b);
  // Placeholders are told apart first, before any byte is explained as a header field or pixel.
  if (pa || pb) {
    if (pa && pb) return "both placeholders";
    return pa ? "A is a placeholder, B a picture" : "A is a picture, B a placeholder";
  }
  if (at < 3) {
    static const char* kField[3] = {"the mode byte", "the width byte (W2 / 2)", "the height byte"};
    return std::string("header: ") + kField[at];
  }
  const auto da = DecodeImageRecord(a);
  const auto db = DecodeImageRecord(b);
  if (!da || !db) return std::string("pixels: ") + (!da ? "A" : "B") + " does not decode";
  // Different compressed bytes can decode to the same picture, so the bitmaps decide whether
  // pixels changed.
  const size_t px = FirstDifference(da->bitmap, db->bitmap);
  if (px == da->bitmap.size() && px == db->bitmap.size()) {
    return "compressed stream from byte " + std::to_string(at) + ", the same pixels";
  }
  // The three header bytes agree by now, so A's width serves both sides; the minimum of 1 prevents
  // a division by zero. At width 160, pixel 325 is row 2, column 5.
  const size_t w = static_cast<size_t>(std::max(1, da->width));
  return "pixels: row " + std::to_string(px / w) + ", column " + std::to_string(px % w) +
         " (index " + std::to_string(px < da->bitmap.size() ? da->bitmap[px] : 0) + " against " +
         std::to_string(px < db->bitmap.size() ? db->bitmap[px] : 0) + ")";
}

// The instruction covering a file-relative offset, as text. The instructions
// are looked at one by one, not kept; a record larger than the converter
// writes is not decoded.
std::string InstructionAt(const Database& db, const ScenarioLayout& layout,
                          const ScenarioFileRecords& f, uint32_t offset, const ShowText& show) {
  std::vector<std::span<const uint8_t>> records;
  for (size_t r : f.records) {
    if (db.records[r].size() > kCodeAreaBytes) {
      return "not decoded (a code record of " + std::to_string(db.records[r].size()) +
             " bytes, more than the converter writes)";
    }
    records.push_back(db.records[r]);
  }
  std::optional<std::string> found;
  const auto visit = [&](const OutInstruction& ins) {
    // Keeps the first match: an instruction at 0x10 of size 4 covers 0x10 to 0x13.
    if (!found && offset >= ins.offset && offset < ins.offset + ins.size) {
      char head[32];
      std::snprintf(head, sizeof head, "%06X  ", ins.offset);
      found = head + DescribeInstruction(ins, layout.texts, show);
    }
  };
  InstructionStarts starts;
  DecodedFile file = ParseOutputFile(records, layout.texts, visit, starts);
  if (!file.ok()) {
    // The second decoding reports its instructions to the same `visit`, which ignores them while
    // `found` is set, so the result of the failed parse has to go first.
    found.reset();
    file = DecodeOutputFile(records, {layout.texts, {}, {}}, visit);
  }
  // A match counts even if decoding fails further on; the error is shown only without one.
  if (found) return *found;
  return "no instruction (" + (file.ok() ? std::string("pad or marker") : file.error) + ")";
}

// Widens from `at` to the NULs on both sides. In AB 0 CD 0, position 4 gives "CD", and position 2,
// a NUL itself, gives the text it ends, "AB".
std::string TextAround(std::span<const uint8_t> rec, size_t at, const ShowText& show) {
  if (at >= rec.size()) return "(past the record)";
  size_t start = at;
  while (start > 0 && rec[start - 1] != 0) --start;
  size_t end = at;
  while (end < rec.size() && rec[end] != 0) ++end;
  std::string quoted(1, '"');
  quoted += show(std::string_view(reinterpret_cast<const char*>(rec.data()) + start, end - start));
  quoted += '"';
  return quoted;
}

}  // namespace

std::optional<DatabaseDifference> DiffDatabases(std::span<const uint8_t> a,
                                                std::span<const uint8_t> b, const ShowText& show) {
  const auto da = ReadDatabase(a);
  const auto db = ReadDatabase(b);
  if (!da || !db) return std::nullopt;
  DatabaseDifference d;
  if (da->kind != db->kind) {
    d.header.push_back(std::string("A is ") + KindPhrase(da->kind) + ", B " + KindPhrase(db->kind) +
                       ": databases of different kinds");
  }
  // Both sides have at least 78 bytes here, or ReadDatabase would have failed. The count in bytes
  // 76 and 77 is compared on its own below.
  if (!std::equal(a.begin(), a.begin() + 76, b.begin())) {
    d.header.push_back("header byte " + std::to_string(FirstDifference(a.first(76), b.first(76))));
  }
  if (da->record_count != db->record_count) {
    d.header.push_back("record count " + std::to_string(da->record_count) + " against " +
                       std::to_string(db->record_count));
  }
  const size_t n = std::max(da->entries.size(), db->entries.size());
  for (size_t i = 0; i < n; ++i) {
    if (i < da->entries.size() && i < db->entries.size() &&
        da->entries[i].unique_id != db->entries[i].unique_id) {
      d.header.push_back("record " + std::to_string(i) + ": unique ID " +
                         Hex(da->entries[i].unique_id) + " against " +
                         Hex(db->entries[i].unique_id));
    }
  }
  const bool scenario = da->kind == DatabaseKind::kScenario && db->kind == DatabaseKind::kScenario;
  const ScenarioLayout la = scenario ? MapScenarioRecords(*da) : ScenarioLayout{};
  const ScenarioLayout lb = scenario ? MapScenarioRecords(*db) : ScenarioLayout{};
  for (size_t i = 0; i < n; ++i) {
    const auto ra = i < da->records.size() ? da->records[i] : std::span<const uint8_t>{};
    const auto rb = i < db->records.size() ? db->records[i] : std::span<const uint8_t>{};
    // A record present on one side only is a difference even if it is empty.
    if (i < da->records.size() && i < db->records.size() && std::ranges::equal(ra, rb)) continue;
    RecordDifference r;
    r.record = i;
    r.size_a = ra.size();
    r.size_b = rb.size();
    r.first_byte = FirstDifference(ra, rb);
    if (i >= da->records.size() || i >= db->records.size()) {
      r.meaning = std::string("only in ") + (i < da->records.size() ? "A" : "B");
    } else if (da->kind == DatabaseKind::kImage && db->kind == DatabaseKind::kImage &&
               i < da->record_count) {
      r.meaning = ImageMeaning(ra, rb, r.first_byte);
    } else if (scenario) {
      // The same role on both sides is assumed from A's layout.
      for (const auto& f : la.files) {
        const auto it = std::find(f.records.begin(), f.records.end(), i);
        if (it == f.records.end()) continue;
        // Instruction offsets run through both code records of a file. With a first record of 4096
        // bytes, byte 18 of the second is at 4096 + 18 = 4114, or 0x1012.
        uint32_t base = 0;
        for (auto k = f.records.begin(); k != it; ++k)
          base += static_cast<uint32_t>(da->records[*k].size());
        // Matched by table index, because the file may have other record numbers in B.
        const auto fb = std::find_if(lb.files.begin(), lb.files.end(),
                                     [&](const auto& g) { return g.table_index == f.table_index; });
        const uint32_t offset = base + static_cast<uint32_t>(r.first_byte);
        r.meaning = std::string(ScenarioNameTable[f.table_index]) + " at code offset " +
                    Hex(offset) + ": A " + InstructionAt(*da, la, f, offset, show) + " / B " +
                    (fb == lb.files.end() ? std::string("has no such file")
                                          : InstructionAt(*db, lb, *fb, offset, show));
      }
      const auto t = std::find(la.text_records.begin(), la.text_records.end(), i);
      if (t != la.text_records.end()) {
        r.meaning = "text record " + std::to_string(t - la.text_records.begin()) + ": A " +
                    TextAround(ra, r.first_byte, show) + " / B " +
                    TextAround(rb, r.first_byte, show);
      }
    }
    d.records.push_back(std::move(r));
  }
  // Reached when no record shows the extra bytes, as with two files of 80 and 90 bytes that both
  // count no records.
  if (a.size() != b.size() && d.records.empty() && d.header.empty()) {
    d.header.push_back("file size " + std::to_string(a.size()) + " against " +
                       std::to_string(b.size()));
  }
  // Attributes, offsets and the gap behind the entries were not compared above. A change in just
  // one attribute byte makes the files unequal here and gets the general message below.
  d.equal = d.header.empty() && d.records.empty() && std::ranges::equal(a, b);
  if (!d.equal && d.header.empty() && d.records.empty())
    d.header.push_back("bytes outside the records");
  return d;
}

}  // namespace zodader
