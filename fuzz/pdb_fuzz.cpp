// Reads arbitrary bytes as a Palm database; every record the reader hands out
// must lie inside the file, in order. An exact-size copy, so the sanitizers see
// any read past the end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdb/pdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  const auto db = zodader::ReadPdb(file);
  if (!db) return 0;
  if (db->entries.size() != db->record_count || db->records.size() != db->record_count) {
    __builtin_trap();
  }
  const uint8_t* const begin = file.data();
  const uint8_t* const end = file.data() + file.size();
  const uint8_t* last = begin;
  for (size_t i = 0; i < db->records.size(); ++i) {
    const auto& r = db->records[i];
    if (r.size() != 0 && (r.data() < begin || r.data() + r.size() > end)) __builtin_trap();
    if (r.size() != 0 && r.data() < last) __builtin_trap();
    if (db->entries[i].offset > file.size()) __builtin_trap();
    if (r.size() != 0) last = r.data() + r.size();
  }
  if (db->name.size() > 32 || db->type.size() != 4 || db->creator.size() != 4) __builtin_trap();
  return 0;
}
