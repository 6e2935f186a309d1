// Reads arbitrary bytes as a scenario archive, and as one packed block, with
// buffers of exactly the sizes the code may use; the sanitizers catch any read
// or write outside them. The block is also unpacked by the reference unpacker,
// which must give the same result and bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scenario/archive.h"
#include "scenario/archive_reference.h"

namespace {

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > zodader::kArchiveReadLimit) size = zodader::kArchiveReadLimit;
  const std::vector<uint8_t> archive(data, data + size);

  // The whole archive, through the entry buffer reused by every entry.
  static std::vector<uint8_t> entry_buffer(zodader::kEntryBufferSize);
  zodader::WalkScenarioArchive(archive, entry_buffer, [](const zodader::ArchiveEntryView& e) {
    if (e.ok() &&
        (e.bytes.size() > zodader::kMaxUnpackedSize || !zodader::IsPlainFileName(e.raw_name))) {
      __builtin_trap();
    }
    if (!e.ok() && !e.bytes.empty()) __builtin_trap();
  });

  // The input as one block, into an output of exactly unpacked size + 16 bytes.
  if (size >= zodader::kBlockHeaderSize) {
    const uint32_t unpacked = U32(archive.data() + 8);
    if (unpacked <= zodader::kMaxUnpackedSize) {
      std::vector<uint8_t> out(unpacked + zodader::kUnpackSlack - 1);
      const zodader::UnpackResult r = zodader::UnpackBlock(archive, out);
      if (r.ok() && r.unpacked_size != unpacked) __builtin_trap();
      // The wide-copy unpacker gives what the item-by-item one gives.
      std::vector<uint8_t> reference(out.size());
      const zodader::UnpackResult rr = zodader::UnpackBlockReference(archive, reference);
      if (r.refusal != rr.refusal || r.unpacked_size != rr.unpacked_size) __builtin_trap();
      if (r.ok() && out != reference) __builtin_trap();
    }
  }
  return 0;
}
