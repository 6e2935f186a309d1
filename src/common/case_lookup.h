// Case-insensitive lookup for game folders copied from Windows, where the
// letter case of names is whatever the copy left.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zodader {

// Finds `relative` (parts separated by '/') under `base`, trying the exact name
// first and then folding ASCII letter case on every part. When several entries
// of a folder match a part once case is folded, the exact one wins, else the
// first in name order.
std::optional<std::filesystem::path> FindPathIgnoringCase(const std::filesystem::path& base,
                                                          std::string_view relative);

}  // namespace zodader
