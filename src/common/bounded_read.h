// Whole-file reads of regular files with a size cap: untrusted input folders
// may hold FIFOs, devices, links and files of any size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace zodader {

// Whether a read may go through a symbolic link at the last part of the path.
enum class Links { kFollow, kRefuse };

// Reads at most `max_bytes` of the file; nullopt when it cannot be opened or is
// not a regular file (a FIFO, a device or a folder is never opened blocking).
std::optional<std::vector<uint8_t>> ReadFileUpTo(const std::filesystem::path& path,
                                                 size_t max_bytes, Links links = Links::kFollow);

// Reads at most `buffer.size()` bytes of the file into `buffer` without
// allocating; the number of bytes read, or nullopt when the file cannot be opened,
// is not a regular file or cannot be read.
std::optional<size_t> ReadFileInto(const std::filesystem::path& path, std::span<uint8_t> buffer,
                                   Links links = Links::kFollow);

}  // namespace zodader
