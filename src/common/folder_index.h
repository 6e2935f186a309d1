// One folder's entry names, read once, so that many names can be looked up
// whatever their ASCII letter case without a folder scan per name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zodader {

class FolderIndex {
 public:
  // Reads the entry names of `folder`; a folder that cannot be read gives an
  // empty index.
  explicit FolderIndex(const std::filesystem::path& folder);

  struct Entry {
    std::filesystem::path path;
    // Other entries of the folder whose names equal this one once ASCII
    // letter case is folded (0 when the name is unique in that sense).
    size_t others = 0;
  };

  // The entry called `name`: the exact name when the folder has it, else the
  // first in name order of those equal to it once ASCII case is folded.
  std::optional<Entry> Find(std::string_view name) const;

  // The names of the entries that equal `name` once case is folded, in name order.
  std::vector<std::string> NamesLike(std::string_view name) const;

 private:
  std::filesystem::path folder_;
  // Folded name -> the entry names with that folding, in name order.
  std::unordered_map<std::string, std::vector<std::string>> by_folded_;
};

}  // namespace zodader
