#include "common/files.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "common/characters.h"

namespace zodader {
namespace fs = std::filesystem;

std::optional<std::vector<uint8_t>> ReadFileUpTo(const fs::path& path, size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(max_bytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(max_bytes));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

std::optional<size_t> ReadFileInto(const fs::path& path, std::span<uint8_t> buffer) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // A read this large bypasses the stream's own buffer.
  in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  if (in.bad()) return std::nullopt;
  return static_cast<size_t>(in.gcount());
}

std::optional<fs::path> FindPathIgnoringCase(const fs::path& base, std::string_view relative) {
  std::error_code ec;
  const fs::path exact = base / fs::path(std::string(relative));
  if (fs::exists(exact, ec)) return exact;

  fs::path current = base;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty()) {
      if (end == relative.size()) break;
      continue;
    }
    const fs::path direct = current / fs::path(std::string(part));
    if (fs::exists(direct, ec)) {
      current = direct;
    } else {
      std::vector<fs::path> matches;
      for (fs::directory_iterator it(current, ec), last; !ec && it != last; it.increment(ec)) {
        if (EqualsIgnoringAsciiCase(it->path().filename().string(), part))
          matches.push_back(it->path());
      }
      if (matches.empty()) return std::nullopt;
      std::sort(matches.begin(), matches.end());
      current = matches.front();
    }
    if (end == relative.size()) break;
  }
  return current;
}

bool WriteFileAtomically(const fs::path& path, std::span<const std::span<const uint8_t>> pieces) {
  std::random_device rd;
  const fs::path temp =
      path.parent_path() / (path.filename().string() + ".tmp" + std::to_string(rd() & 0xFFFFFF));
  bool ok;
  int error = 0;  // kept for the caller through the clean-up
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const auto& piece : pieces) {
      out.write(reinterpret_cast<const char*>(piece.data()),
                static_cast<std::streamsize>(piece.size()));
    }
    out.flush();
    ok = static_cast<bool>(out);
    if (!ok) error = errno;
  }
  std::error_code ec;
  if (ok) {
    fs::rename(temp, path, ec);
    ok = !ec;
    if (!ok) error = ec.value();
  }
  if (!ok) {
    fs::remove(temp, ec);
    errno = error;
  }
  return ok;
}

bool WriteWholeFile(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace zodader
