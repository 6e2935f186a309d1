// Passes 2 and 3 of the scenario conversion: the address map and the code.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/job.h"
#include "convert/text_pool.h"

namespace zodader {

inline constexpr uint32_t kAddressMapEntries = 262144;
inline constexpr uint32_t kEmptyAddress = 0xFFFFFFFF;
inline constexpr uint32_t CODE_SPLIT_LIMIT = 0xF000;

// Input code offset of the current file -> output code offset (kEmptyAddress when none).
using AddressMap = std::vector<uint32_t>;

struct PassContext {
  TextPool* pool = nullptr;     // for the text references of pass 3
  UserInterface* ui = nullptr;  // for the message of an unknown picture name
};

// Pass 2: fills `map` (kAddressMapEntries entries) with the output offset of
// every instruction start of `file` and returns the SplitOffset (0: no split).
uint32_t MapAddresses(std::span<const uint8_t> file, AddressMap& map);

// Pass 3: appends the file's output code to `code` and returns its length
// rounded up to even (the pad byte appended as 0).
size_t EmitCode(std::span<const uint8_t> file, std::vector<uint8_t>& code, const AddressMap& map,
                uint32_t split_offset, const PassContext& ctx);

}  // namespace zodader
