// Reads arbitrary bytes as one scenario file's code records and text records:
// the first byte splits the rest into a text record and up to two code
// records. The sanitizers catch any read outside them; every offset the reader
// reports must lie inside the code.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "inspect/output_code.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t texts = std::min<size_t>(size - 1, static_cast<size_t>(data[0]) * 4);
  const size_t rest = size - 1 - texts;
  const size_t first = (data[1] & 1) != 0 ? rest / 2 : rest;
  // Exact-size copies, so the sanitizers see a read past any of them.
  const std::vector<uint8_t> text(data + 1, data + 1 + texts);
  const std::vector<uint8_t> a(data + 1 + texts, data + 1 + texts + first);
  const std::vector<uint8_t> b(data + 1 + texts + first, data + size);
  const zodader::TextRecords records = {text};
  std::vector<std::span<const uint8_t>> code{a};
  if (!b.empty()) code.emplace_back(b);
  const zodader::ParsedFile parsed = zodader::ParseOutputFile(code, records);
  const size_t length = a.size() + b.size();
  for (uint32_t s : parsed.starts) {
    if (s >= length) __builtin_trap();
  }
  for (const auto& ins : parsed.file.instructions) {
    if (ins.offset + ins.size > length) __builtin_trap();
  }
  zodader::DecodeOutputFile(code, {records, {}, {}});
  return 0;
}
