// Every check a player depends on, over the bytes of one database: the
// container (offsets in order and inside the file, the header's count against
// the entries, distinct non-zero unique IDs, the gap and the tail), every image
// record decoding exactly to its end, and every scenario file's code decoding
// whole with its addresses, texts, pictures and scenario files in range.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "inspect/database.h"

namespace zodader {

struct VerifyReport {
  DatabaseKind kind = DatabaseKind::kOther;
  size_t records = 0;             // entries read
  std::vector<Problem> problems;  // in file order of discovery
  bool ok() const { return problems.empty(); }
};

VerifyReport VerifyDatabase(std::span<const uint8_t> bytes);

}  // namespace zodader
