// Case-insensitive lookup for game folders copied from Windows, where the
// letter case of names is whatever the copy left.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zodader {

// Finds `relative` (parts separated by '/') under `base`, trying the exact name
// first and then folding ASCII letter case on every part. When several entries
// of a folder match a part once case is folded, the exact one wins, else the
// first in name order.
std::optional<std::filesystem::path> FindPathIgnoringCase(const std::filesystem::path& base,
                                                          std::string_view relative);

// The same choice, part by part, naming every clash met on the way: a part
// that several entries of its folder match once case is folded gives one line
// "FOLDER holds 2 folders named dat apart from letter case (DAT, Dat); DAT is
// used" (or files, or entries when they are of both kinds). Reads each folder
// on the way once.
struct CaseLookup {
  std::optional<std::filesystem::path> path;
  std::vector<std::string> clashes;
};
CaseLookup LookUpIgnoringCase(const std::filesystem::path& base, std::string_view relative);

}  // namespace zodader
