// File-system edges shared by the converters: whole-file reads with a size cap,
// case-insensitive lookup for folders copied from Windows, and writes that never
// leave a half-written file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zodader {

// Reads at most `max_bytes` of the file; nullopt when it cannot be opened.
std::optional<std::vector<uint8_t>> ReadFileUpTo(const std::filesystem::path& path,
                                                 size_t max_bytes);

// Reads at most `buffer.size()` bytes of the file into `buffer` without
// allocating; the number of bytes read, or nullopt when the file cannot be opened
// or read.
std::optional<size_t> ReadFileInto(const std::filesystem::path& path, std::span<uint8_t> buffer);

// Finds `relative` (parts separated by '/') under `base`, trying the exact name
// first and then folding ASCII letter case on every part. When several entries
// of a folder match a part once case is folded, the exact one wins, else the
// first in name order.
std::optional<std::filesystem::path> FindPathIgnoringCase(const std::filesystem::path& base,
                                                          std::string_view relative);

// Writes the pieces one after another into a temporary file in the target's
// folder and renames it into place. On failure nothing at `path` changes.
bool WriteFileAtomically(const std::filesystem::path& path,
                         std::span<const std::span<const uint8_t>> pieces);

// Writes a whole file (replacing it); false when it cannot be created or written.
bool WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace zodader
