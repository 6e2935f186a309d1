// Which records of two databases differ, where, and what the difference means:
// for picture records the header field or the pixel's row and column, for
// scenario code records the file and the output instruction at that offset on
// both sides, for text records the texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inspect/disasm.h"

namespace zodader {

struct RecordDifference {
  size_t record = 0;
  size_t size_a = 0, size_b = 0;  // 0 for a record one side lacks
  size_t first_byte = 0;          // record offset of the first differing byte
  std::string meaning;            // what lies there, on both sides
};

struct DatabaseDifference {
  // Header fields and entry counts that differ; first that the databases are
  // of different kinds, when they are.
  std::vector<std::string> header;
  std::vector<RecordDifference> records;
  bool equal = true;
};

// nullopt when either side is shorter than a database header.
std::optional<DatabaseDifference> DiffDatabases(std::span<const uint8_t> a,
                                                std::span<const uint8_t> b, const ShowText& show);

}  // namespace zodader
