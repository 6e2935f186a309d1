// The pool of normalised message texts: pass 1 interns every text, the layout
// packs them into text records, and pass 3 finds each text's address.
#pragma once

#include <cstdint>
#include <string_view>

namespace zodader {

// Text record number in the high 16 bits, offset within the record in the low 16.
using TextAddress = uint32_t;

class TextPool {
 public:
  // Normalises the text (cut to its first 255 bytes) and returns its index,
  // adding it when it is new.
  uint32_t InternText(std::string_view text);
  // The address of a text interned by pass 1; valid after the layout.
  TextAddress FindTextAddress(std::string_view text);
  // (storage, LayOutTextPool and accessors for the database writer follow)
};

}  // namespace zodader
