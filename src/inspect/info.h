// What a database holds, record by record: the header, which database it is,
// the record table, records over the Palm record limit, and per kind the
// pictures (mode, size, mask, placeholders) or the scenario files' code records
// and the text records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inspect/database.h"
#include "pdb/pdb.h"

namespace zodader {

struct RecordInfo {
  size_t index = 0;
  uint32_t offset = 0;
  size_t size = 0;
  uint32_t unique_id = 0;
  bool over_limit = false;
  // Image records: the picture's name and what the record holds.
  std::string name;
  std::string content;  // "picture", "placeholder", "damaged", "end entry"
  int mode_byte = 0;    // 18 (160 x 160) or 146 (320 x 320)
  int width = 0;
  int height = 0;
  bool masked = false;  // guessed from the pixel values
  // Scenario records: "code", "code (second)", "text", "end entry", "other",
  // the scenario file of a code record, the texts of a text record.
  std::string role;
  std::string file;
  size_t texts = 0;
  bool past_end = false;  // the offset lies past the end of the file
};

struct DatabaseInfo {
  DatabaseKind kind = DatabaseKind::kOther;
  std::string name, type, creator;
  uint16_t record_count = 0;
  size_t entries = 0;
  size_t file_size = 0;
  std::vector<RecordInfo> records;
  size_t over_limit = 0;
  size_t placeholders = 0;
  size_t damaged = 0;
  size_t split_files = 0;
  size_t texts = 0;
  // Where the header and the entries disagree with the file (DiagnoseContainer):
  // the causes first, then an end entry that is not at the tail.
  std::vector<std::string> container_faults;
};

std::optional<DatabaseInfo> DescribeDatabase(std::span<const uint8_t> bytes);

}  // namespace zodader
