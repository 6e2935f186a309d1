/*
 * Both readers open through OpenRegular, read once and close the handle before they look at the
 * result, so no return path leaks it.
 */
#include "common/bounded_read.h"

#include <algorithm>

#include "common/native_file.h"

namespace zodader {

std::optional<std::vector<uint8_t>> ReadFileUpTo(const std::filesystem::path& path,
                                                 size_t max_bytes, Links links) {
  const native::Handle h = native::OpenRegular(path, links);
  if (h == native::kNoHandle) return std::nullopt;
  const std::optional<uint64_t> size = native::FileSize(h);
  // A cap of 100 and a file of 40 bytes give a 40-byte buffer; with the size unknown the whole cap
  // is allocated.
  const size_t want = size ? static_cast<size_t>(std::min<uint64_t>(max_bytes, *size)) : max_bytes;
  std::vector<uint8_t> bytes(want);
  const auto n = native::Read(h, bytes.data(), bytes.size());
  native::Close(h);
  if (!n) return std::nullopt;
  bytes.resize(*n);
  return bytes;
}

// A longer file is cut without notice: a count equal to `buffer.size()` may mean that more
// follows.
std::optional<size_t> ReadFileInto(const std::filesystem::path& path, std::span<uint8_t> buffer,
                                   Links links) {
  const native::Handle h = native::OpenRegular(path, links);
  if (h == native::kNoHandle) return std::nullopt;
  const auto n = native::Read(h, buffer.data(), buffer.size());
  native::Close(h);
  return n;
}

}  // namespace zodader
