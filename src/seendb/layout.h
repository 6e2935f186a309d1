// The layout of the scenario database (ulvseen.pdb) that its writer and its
// readers share: the unique IDs that tell the records' roles apart and the
// output offset at which a file's code moves to its second record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdb/pdb.h"

namespace zodader {

// The first code record of scenario file k (its position in the scenario table)
// has unique ID kFirstCodeIdBase + k, the second record of a split file
// kSecondCodeIdBase + k, text record j kTextRecordUniqueIdBase + j (the last of
// them the end entry).
inline constexpr uint32_t kFirstCodeIdBase = kPdbUniqueIdBase;
inline constexpr uint32_t kSecondCodeIdBase = kPdbUniqueIdBase + 0x100;
inline constexpr uint32_t kTextRecordUniqueIdBase = kPdbUniqueIdBase + 0x200;
// Text record IDs run below this bound (at most 256 text records).
inline constexpr uint32_t kTextRecordIdEnd = kTextRecordUniqueIdBase + 0x100;

// A file's code is split behind the first written jump that ends past this
// output offset.
inline constexpr uint32_t kCodeSplitLimit = 0xF000;

// What the converter writes at most: code records, and code bytes of all
// files together (so also in one record).
inline constexpr size_t kMaxCodeRecords = 255;
inline constexpr size_t kCodeAreaBytes = 8 * 1024 * 1024;

// A picture reference of 0x8000 + i names constant string i.
inline constexpr uint32_t kConstantStringBase = 0x8000;

}  // namespace zodader
