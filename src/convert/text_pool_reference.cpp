// The straightforward normalisation, for the tests and benchmarks only.
#include "convert/text_pool_reference.h"

#include <algorithm>
#include <cstring>

namespace zodader {
namespace {

// The first row of the narrowing table with this code, by a scan; -1: none.
int NarrowingRowOf(uint8_t lead, uint8_t trail) {
  const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
  for (size_t i = 0; i < kNarrowingTable.size(); ++i) {
    if (kNarrowingTable[i].code == code) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

size_t NormalizeTextReference(std::string_view text, std::array<uint8_t, kMaxTextBytes + 1>& out) {
  size_t len = std::min(text.size(), kMaxTextBytes);
  const void* nul = len != 0 ? std::memchr(text.data(), 0, len) : nullptr;
  if (nul != nullptr) len = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
  if (len != 0) std::memcpy(out.data(), text.data(), len);
  out[len] = 0;

  // Name placeholders: pairs taken from the first byte on, without decoding.
  for (size_t i = 0; i + 1 < len;) {
    if (out[i] == 0x81 && out[i + 1] == 0x96 && i + 3 < len) {
      bool replaced = false;
      for (const NameSubstitution& s : kNameSubstitutions) {
        if (out[i + 2] == s.code[2] && out[i + 3] == s.code[3]) {
          std::memcpy(out.data() + i, s.replacement.data(), 4);
          replaced = true;
          break;
        }
      }
      i += replaced ? 4 : 2;
    } else {
      i += 2;
    }
  }

  // Narrowing, in place: the output never overtakes the input.
  size_t w = 0;
  size_t r = 0;
  while (r < len) {
    if (r + 1 >= len) {
      out[w++] = out[r];  // an odd length: the last byte pairs with the NUL
      break;
    }
    const int pos = NarrowingRowOf(out[r], out[r + 1]);
    if (pos < 0) {
      out[w++] = out[r];
      out[w++] = out[r + 1];
    } else if (kNarrowingTable[static_cast<size_t>(pos)].replacement != kRemoved) {
      out[w++] = static_cast<uint8_t>(kNarrowingTable[static_cast<size_t>(pos)].replacement);
    }
    r += 2;
  }
  out[w] = 0;
  return w;
}

}  // namespace zodader
