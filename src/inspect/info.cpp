/*
 * Summarises a database in two steps. The first copies the header and makes one row per entry; the
 * second fills in what the kind of database allows, pictures or scenario roles, and adds up the
 * totals. Rows, entries and records share one index, which the second step relies on to find its
 * rows.
 */
#include "inspect/info.h"

#include "image/image_names.h"
#include "image/preview.h"
#include "image/record_decoder.h"
#include "scenario/scenario_names.h"

namespace zodader {

std::optional<DatabaseInfo> DescribeDatabase(std::span<const uint8_t> bytes) {
  const auto db = ReadDatabase(bytes);
  if (!db) return std::nullopt;
  DatabaseInfo info;
  info.kind = db->kind;
  info.name = db->name;
  info.type = db->type;
  info.creator = db->creator;
  info.record_count = db->record_count;
  info.entries = db->entries.size();
  info.file_size = bytes.size();
  const ContainerDiagnosis container = DiagnoseContainer(*db);
  for (const ContainerCause& c : container.causes) info.container_faults.push_back(c.problem.what);
  if (container.end_mismatch) info.container_faults.push_back(container.end_mismatch->what);
  for (size_t i = 0; i < db->entries.size(); ++i) {
    RecordInfo r;
    r.index = i;
    r.offset = db->entries[i].offset;
    r.size = db->records[i].size();
    r.unique_id = db->entries[i].unique_id;
    r.over_limit = r.size > kPalmRecordLimit;
    // An entry at exactly the file size is empty, not past the end.
    r.past_end = r.offset > bytes.size();
    info.over_limit += r.over_limit ? 1 : 0;
    info.records.push_back(std::move(r));
  }
  if (db->kind == DatabaseKind::kImage) {
    for (size_t i = 0; i < info.records.size(); ++i) {
      RecordInfo& r = info.records[i];
      // There can be more entries than the header counts; the surplus gets no name and is not
      // decoded.
      if (i >= db->record_count) {
        r.content = "end entry";
        continue;
      }
      // Record 4 has the name that picture reference 5 shows, as references count from 1. Set
      // before the checks below, so damaged records are named too.
      if (i < kImageNameCount) r.name = std::string(StripImageMarker(ImageNameTable[i]));
      const auto rec = db->records[i];
      // Tested before decoding, so a placeholder is never counted as damaged.
      if (IsPlaceholderRecord(rec)) {
        r.content = "placeholder";
        ++info.placeholders;
        continue;
      }
      const auto decoded = DecodeImageRecord(rec);
      if (!decoded) {
        r.content = "damaged";
        ++info.damaged;
        continue;
      }
      r.content = "picture";
      r.mode_byte = decoded->mode_byte;
      r.width = decoded->width;
      r.height = decoded->height;
      r.masked = GuessMask(*decoded).masked;
    }
  }
  if (db->kind == DatabaseKind::kScenario) {
    const ScenarioLayout layout = MapScenarioRecords(*db);
    // A default that the steps below overwrite; the end entry comes last and wins.
    for (RecordInfo& r : info.records) r.role = "other";
    for (const auto& f : layout.files) {
      for (size_t k = 0; k < f.records.size(); ++k) {
        RecordInfo& r = info.records[f.records[k]];
        r.role = k == 0 ? "code" : "code (second)";
        r.file = std::string(ScenarioNameTable[f.table_index]);
      }
      // Counts files, not their additional records.
      info.split_files += f.records.size() > 1 ? 1 : 0;
    }
    for (size_t j = 0; j < layout.text_records.size(); ++j) {
      RecordInfo& r = info.records[layout.text_records[j]];
      r.role = "text";
      // The first text record is flagged because its texts start at offset 2, not 0.
      r.texts = CountTexts(db->records[layout.text_records[j]], j == 0);
      info.texts += r.texts;
    }
    if (layout.end_entry) info.records[*layout.end_entry].role = "end entry";
  }
  return info;
}

}  // namespace zodader
