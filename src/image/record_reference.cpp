// The straightforward match search, and the compressor driven by it: the
// reference CompressImage and FindLongestMatch are tested against.
#include <algorithm>
#include <cstdint>

#include "image/record.h"
#include "image/record_coder.h"

namespace zodader {

Match FindLongestMatchReference(std::span<const uint8_t> bitmap, size_t c,
                                const std::array<int32_t, 256>& candidates) {
  const size_t n = bitmap.size();
  Match best{0, 0};
  for (size_t k = 0; k < 256; ++k) {
    const int64_t offset = candidates[k];
    // Ends the whole search, not just this candidate: at c = 5 an offset of -6 stops it, whatever
    // follows.
    if (-offset > static_cast<int64_t>(c)) break;
    const auto p = static_cast<size_t>(static_cast<int64_t>(c) + offset);
    // The source may run on past c, so offset -1 matches a run of one repeated byte.
    size_t len = 0;
    while (c + len < n && p + len < n && bitmap[p + len] == bitmap[c + len]) ++len;
    // Strictly longer, so equal lengths keep the lowest candidate, which the coder's short form
    // (up to 16) needs.
    if (len > static_cast<size_t>(best.length)) {
      // Candidates count from 1; 0 is left for no match.
      best = {static_cast<int>(k + 1), static_cast<int>(len)};
      // Exactly 18 does not stop here, so a later, longer match can still replace it.
      if (len > 18) break;
    }
  }
  return best;
}

size_t CompressImageReference(const PdtImage& image, int32_t display_mode, std::span<uint8_t> out) {
  const auto candidates = CandidateOffsets(display_mode);
  return record_coder::Compress(
      image, display_mode, out, [&](const uint8_t* data, size_t n, size_t c) {
        return FindLongestMatchReference(std::span<const uint8_t>(data, n), c, candidates);
      });
}

}  // namespace zodader
