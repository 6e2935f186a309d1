// Walks arbitrary bytes as a scenario file with every walker flavour; the
// sanitizers catch any read outside the data.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scenario/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > zodader::kScenarioFileBytes) size = zodader::kScenarioFileBytes;
  // An exact-size copy, so the sanitizers see any read past the end.
  const std::vector<uint8_t> file(data, data + size);
  const std::span<const uint8_t> bytes(file);

  size_t visited = 0;
  auto visit = [&visited, bytes](const zodader::Instruction& ins) {
    if (ins.end <= ins.pos || ins.end > bytes.size()) __builtin_trap();
    for (const auto& op : ins.ops) {
      if (op.text.pos + op.text.len > bytes.size()) __builtin_trap();
    }
    ++visited;
  };
  zodader::WalkCode(bytes, size, zodader::CodeStart(bytes),
                    zodader::DecodeOptions{zodader::Flavor::kConversion, false}, visit);
  zodader::WalkCode(bytes, size, zodader::CodeStart(bytes),
                    zodader::DecodeOptions{zodader::Flavor::kConversion, true}, visit);
  zodader::WalkCode(bytes, size, 0, zodader::DecodeOptions{zodader::Flavor::kListing, true}, visit);
  return 0;
}
