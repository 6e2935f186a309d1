#include "common/case_lookup.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "common/characters.h"
#include "common/native_file.h"

namespace zodader {
namespace fs = std::filesystem;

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
      for (const fs::path& name : native::EntryNames(current)) {
        if (EqualsIgnoringAsciiCase(name.string(), part)) matches.push_back(current / name);
      }
      if (matches.empty()) return std::nullopt;
      std::sort(matches.begin(), matches.end());
      current = matches.front();
    }
    if (end == relative.size()) break;
  }
  return current;
}

}  // namespace zodader
