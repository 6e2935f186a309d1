/*
 * Turns a record back into its bitmap in one forward pass. Each code is read at pos and handed to
 * the literals or copy lambda, which appends to the bitmap; that same bitmap is the history
 * matches copy from. Both lambdas check their bounds before appending and leave the reason in
 * problem, which the loop reports with the offset of the code. The bitmap therefore never outgrows
 * total, and total - bm.size() cannot wrap.
 */
#include "image/record_decoder.h"

namespace zodader {
namespace {

// Distance back of candidate k for a screen row of `row` bytes: k 0-15 are the
// 16 nearest bytes, k 16-31 every second byte out to 48; above that, seven
// earlier rows, each with a window from 22 right to 24 left of the current
// column (every column within 8, every second one further out).
size_t CandidateDistance(unsigned k, size_t row) {
  if (k < 16) return k + 1;
  if (k < 32) return 18 + 2 * (k - 16);
  // Entry 0 is never used, since k below 32 has already returned.
  static constexpr unsigned kRowsUp[8] = {0, 1, 2, 3, 4, 6, 8, 10};
  const unsigned i = k & 31;
  int right;  // columns to the right of the current one
  if (i < 8) {
    right = 22 - 2 * static_cast<int>(i);
  } else if (i < 24) {
    right = 15 - static_cast<int>(i);
  } else {
    right = -10 - 2 * static_cast<int>(i - 24);
  }
  // For k = 40 and 160-byte rows, i is 8 and right is 7, one row up: distance 153.
  return static_cast<size_t>(static_cast<int64_t>(kRowsUp[k >> 5] * row) - right);
}

}  // namespace

bool IsPlaceholderRecord(std::span<const uint8_t> record) {
  return record.size() == 4 && record[0] == 0xFF && record[1] == 0xFF && record[2] == 0xFF &&
         record[3] == 0xFF;
}

std::optional<DecodedRecord> DecodeImageRecord(std::span<const uint8_t> record,
                                               ImageRecordFault* fault) {
  ImageRecordFault ignored;
  ImageRecordFault& why = fault != nullptr ? *fault : ignored;
  const auto fail = [&why](const char* what, size_t offset) {
    why = {what, offset};
    return std::nullopt;
  };
  if (IsPlaceholderRecord(record)) return fail("placeholder", 0);
  if (record.size() < 3) return fail("record shorter than its 3-byte header", 0);
  DecodedRecord out;
  out.mode_byte = record[0];
  out.width = record[1] * 2;
  out.height = record[2];
  // The match row length comes from the mode byte, not from the picture's width.
  const size_t row = (record[0] & 0x80) != 0 ? 320 : 160;
  const size_t total = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
  std::vector<uint8_t>& bm = out.bitmap;
  bm.reserve(total);

  size_t pos = 3;
  const size_t size = record.size();
  const char* problem = "";
  const auto copy = [&](size_t distance, size_t length) {
    if (distance == 0 || distance > bm.size()) {
      problem = "a match reaches before the start of the bitmap";
      return false;
    }
    if (length > total - bm.size()) {
      problem = "a match runs past the end of the bitmap";
      return false;
    }
    // Copied byte by byte because source and target may overlap: distance 1 with length 4 repeats
    // the last byte four times.
    for (size_t i = 0; i < length; ++i) bm.push_back(bm[bm.size() - distance]);
    return true;
  };
  const auto literals = [&](size_t count) {
    if (count > size - pos) {
      problem = "literal bytes run past the end of the record";
      return false;
    }
    if (count > total - bm.size()) {
      problem = "literal bytes run past the end of the bitmap";
      return false;
    }
    bm.insert(bm.end(), record.begin() + static_cast<std::ptrdiff_t>(pos),
              record.begin() + static_cast<std::ptrdiff_t>(pos + count));
    pos += count;
    return true;
  };

  while (bm.size() < total) {
    const size_t code = pos;
    if (pos >= size) return fail("the record ends before the bitmap is complete", code);
    const uint8_t b = record[pos++];
    if (b < 0x20) {
      if (!literals(b + 1u)) return fail(problem, code);
    } else if (b < 0x80) {
      // Code 0x35 copies 4 bytes from 6 back.
      if (!copy((b & 0x0Fu) + 1, (b >> 4) + 1u)) return fail(problem, code);
    } else {
      if (pos >= size) return fail("a long match cut by the end of the record", code);
      const uint8_t k = record[pos++];
      // Code 0xA5 copies 8 bytes, then takes 2 literals from behind the candidate byte.
      if (!copy(CandidateDistance(k, row), (b & 0x0Fu) + 3)) return fail(problem, code);
      if (!literals((b >> 4) & 7u)) return fail(problem, code);
    }
  }
  // With a zero width or height the loop never runs, so this stays 3.
  out.stream_end = pos;
  return out;
}

}  // namespace zodader
