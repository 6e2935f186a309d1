// The straightforward twin of NormalizeText, which the tests and benchmarks
// compare it against. Nothing in the program calls it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/text_pool.h"

namespace zodader {

// NormalizeText in the two steps as they are described (the placeholders over
// the whole text, then the narrowing by a scan of the table).
size_t NormalizeTextReference(std::string_view text, std::array<uint8_t, kMaxTextBytes + 1>& out);

}  // namespace zodader
