// The straightforward twin of UnpackBlock, which the tests, benchmarks and fuzz
// targets compare it against. Nothing in the program calls it.
#pragma once

#include <cstdint>
#include <span>

#include "scenario/archive.h"

namespace zodader {

// UnpackBlock item by item with every check and byte by byte copies: the same
// result, and the same bytes of `output` when the block is accepted.
UnpackResult UnpackBlockReference(std::span<const uint8_t> block, std::span<uint8_t> output);

}  // namespace zodader
