// Lists arbitrary bytes as a scenario file; the sanitizers catch any read
// outside the file buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "listing/listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  const std::string listing = zodader::ListScenarioBytes(file, "SEEN000", nullptr);
  if (listing.empty()) __builtin_trap();  // every listing has its header
  return 0;
}
