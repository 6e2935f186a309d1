/*
 * Resolves a '/'-separated name part by part, carrying the path reached so far in `current`, so a
 * part is looked for in the real folder found for the part before it. FindPathIgnoringCase tests
 * for the name as given first and lists a folder just when a part is missing under it.
 * LookUpIgnoringCase lists the folders it walks through, because a clash shows even where the
 * exact name exists.
 */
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
  // The error_code overload returns false on an error instead of throwing, so a failed test leads
  // into the walk below.
  if (fs::exists(exact, ec)) return exact;

  fs::path current = base;
  size_t start = 0;
  // "a//B/" gives the parts "a", "", "B" and "": the empty ones are skipped, and the one at the
  // end of the text stops the loop.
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
      // The listing comes in the system's order, so without the sort the choice could differ
      // between two copies of the same folder.
      std::sort(matches.begin(), matches.end());
      current = matches.front();
    }
    if (end == relative.size()) break;
  }
  return current;
}

CaseLookup LookUpIgnoringCase(const fs::path& base, std::string_view relative) {
  CaseLookup lookup;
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
    std::error_code ec;
    std::vector<std::string> names;
    for (const fs::path& entry : native::EntryNames(current)) {
      std::string name = entry.string();
      if (EqualsIgnoringAsciiCase(name, part)) names.push_back(std::move(name));
    }
    if (names.empty()) {
      // A folder that cannot be listed may still hold the exact name.
      const fs::path direct = current / fs::path(std::string(part));
      // The clashes met before the missing part are still handed back, with no path.
      if (!fs::exists(direct, ec)) return {std::nullopt, std::move(lookup.clashes)};
      names.emplace_back(part);
    }
    std::sort(names.begin(), names.end());
    // Bytes order upper case before lower: for "dat" among DAT, Dat and dat the exact dat wins,
    // while "dAt" matches none exactly and takes DAT.
    const auto exact = std::find(names.begin(), names.end(), part);
    const std::string chosen = exact != names.end() ? *exact : names.front();
    if (names.size() > 1) {
      size_t folders = 0;
      // is_directory follows links and gives false on an error, so an entry that cannot be
      // examined counts as a file in the wording.
      for (const std::string& name : names) folders += fs::is_directory(current / name, ec) ? 1 : 0;
      const char* kind = folders == names.size() ? "folders" : folders == 0 ? "files" : "entries";
      std::string line = current.string() + " holds " + std::to_string(names.size()) + " " + kind +
                         " named " + std::string(part) + " apart from letter case (";
      for (size_t k = 0; k < names.size(); ++k) line += (k == 0 ? "" : ", ") + names[k];
      lookup.clashes.push_back(line + "); " + chosen + " is used");
    }
    current /= chosen;
    if (end == relative.size()) break;
  }
  lookup.path = current;
  return lookup;
}

}  // namespace zodader
