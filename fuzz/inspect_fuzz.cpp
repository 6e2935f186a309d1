// Arbitrary bytes as a database, through every inspection reader: verify, info,
// the listing of the output code, the story site (the bytes as both databases)
// and the comparison with a copy that differs
// in one byte. The bytes are also read as each of the two databases by giving
// them the header of each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/diff.h"
#include "inspect/disasm.h"
#include "inspect/info.h"
#include "inspect/story.h"
#include "inspect/verify.h"
#include "pdb/pdb.h"

namespace {

void ReadAll(const std::vector<uint8_t>& bytes) {
  const zodader::ShowText show = [](std::string_view t) { return std::string(t); };
  zodader::VerifyDatabase(bytes);
  zodader::DescribeDatabase(bytes);
  if (const auto db = zodader::ReadDatabase(bytes)) {
    zodader::Disassemble(*db, "", show);
    zodader::StorySite(zodader::ReadStory(*db, &*db), show);
  }
  std::vector<uint8_t> other = bytes;
  if (!other.empty()) other[other.size() / 2] ^= 0x5A;
  zodader::DiffDatabases(bytes, other, show);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  ReadAll(bytes);
  if (bytes.size() < zodader::kPdbHeaderSize) return 0;
  for (const auto& header : {zodader::IMAGE_DB_HEADER, zodader::SCENARIO_DB_HEADER}) {
    std::copy(header.begin() + 60, header.begin() + 68, bytes.begin() + 60);
    ReadAll(bytes);
  }
  return 0;
}
