/*
 * Groups a folder's names under their upper-cased form once, in the constructor, so a lookup is
 * one hash probe. Find and NamesLike read that snapshot, and entries created or removed later do
 * not show in it.
 */
#include "common/folder_index.h"

#include <algorithm>
#include <system_error>

#include "common/characters.h"
#include "common/native_file.h"

namespace zodader {
namespace fs = std::filesystem;

namespace {

std::string Folded(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

}  // namespace

FolderIndex::FolderIndex(const fs::path& folder) : folder_(folder) {
  for (const fs::path& entry : native::EntryNames(folder)) {
    std::string name = entry.string();
    by_folded_[Folded(name)].push_back(std::move(name));
  }
  // Find relies on this order: front() is then the same choice however the system listed the
  // folder.
  for (auto& [key, names] : by_folded_) std::sort(names.begin(), names.end());
}

std::optional<FolderIndex::Entry> FolderIndex::Find(std::string_view name) const {
  const auto it = by_folded_.find(Folded(name));
  if (it == by_folded_.end()) return std::nullopt;
  const std::vector<std::string>& names = it->second;
  const auto exact = std::find(names.begin(), names.end(), name);
  // front() is valid because a key is created together with its first name.
  const std::string& chosen = exact != names.end() ? *exact : names.front();
  // With DAT, Dat and dat in the folder, `others` is 2.
  return Entry{folder_ / chosen, names.size() - 1};
}

std::vector<std::string> FolderIndex::NamesLike(std::string_view name) const {
  const auto it = by_folded_.find(Folded(name));
  if (it == by_folded_.end()) return {};
  return it->second;
}

}  // namespace zodader
