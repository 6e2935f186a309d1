// The player's side of the image record: decodes a record back into its bitmap.
// Independent of the compressor; used by the tests and by the previews.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zodader {

struct DecodedRecord {
  int mode_byte = 0;  // first byte: 18 or 146
  int width = 0;      // W2
  int height = 0;     // H2
  std::vector<uint8_t> bitmap;
  size_t stream_end = 0;  // record offset just past the last code
};

// The 4-byte record of a picture that could not be converted: FF FF FF FF.
bool IsPlaceholderRecord(std::span<const uint8_t> record);

// Why a record does not decode: what went wrong and the record offset of the
// code (or header byte) at fault.
struct ImageRecordFault {
  const char* what = "";
  size_t offset = 0;
};

// nullopt for the placeholder record, a short record, or a stream that does not
// produce exactly width x height bytes within the record (a code reaching past
// the bitmap, before its start, or past the record's end); `fault`, when given,
// then says why (for the placeholder: "placeholder"). Bytes after the last code
// (the extra byte of an odd length) are not read.
std::optional<DecodedRecord> DecodeImageRecord(std::span<const uint8_t> record,
                                               ImageRecordFault* fault = nullptr);

}  // namespace zodader
