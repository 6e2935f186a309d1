#include "app/folder_rules.h"

#include <vector>

#include "common/characters.h"
#include "common/files.h"

namespace zodader {
namespace {

constexpr std::string_view kIniNameA{"gameexe.ini"};
constexpr std::wstring_view kIniNameW{L"gameexe.ini"};

bool IsSeparator(unsigned c) {
  return c == '\\' || c == '/';
}

// Marks the positions where a character starts. In Shift-JIS a lead byte takes
// the next byte with it, whatever that byte is (0x5C included).
std::vector<bool> CharacterStarts(std::string_view s) {
  std::vector<bool> starts(s.size(), false);
  for (size_t i = 0; i < s.size(); ++i) {
    starts[i] = true;
    if (IsShiftJisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ++i;
  }
  return starts;
}

std::vector<bool> CharacterStarts(std::wstring_view s) {
  return std::vector<bool>(s.size(), true);
}

template <typename Char>
bool EndsWithBackslash(std::basic_string_view<Char> s) {
  if (s.empty()) return false;
  const size_t last = s.size() - 1;
  return CharacterStarts(s)[last] && s[last] == static_cast<Char>('\\');
}

template <typename Char>
std::basic_string<Char> AppendBackslash(std::basic_string_view<Char> value) {
  std::basic_string<Char> out(value);
  if (!EndsWithBackslash(value)) out.push_back(static_cast<Char>('\\'));
  return out;
}

template <typename Char>
std::basic_string<Char> IniFileName(std::basic_string_view<Char> edit_text,
                                    std::basic_string_view<Char> ini, size_t capacity) {
  std::basic_string<Char> out(edit_text);
  if (!out.empty() && out.size() + ini.size() < capacity) out.append(ini);
  return out;
}

// Splits like the C runtime's path splitter (a drive is two characters ending
// with ':'; the directory runs to the last separator) and joins drive and
// directory, the directory ending with its separator.
template <typename Char>
std::basic_string<Char> JoinDriveAndDirectory(std::basic_string_view<Char> path) {
  const std::vector<bool> starts = CharacterStarts(path);
  size_t dir_begin = 0;
  if (path.size() >= 2 && starts[0] && starts[1] && path[1] == static_cast<Char>(':')) {
    dir_begin = 2;
  }
  size_t dir_end = dir_begin;  // one past the last separator
  for (size_t i = dir_begin; i < path.size(); ++i) {
    if (starts[i] && IsSeparator(static_cast<unsigned>(path[i]))) dir_end = i + 1;
  }
  return std::basic_string<Char>(path.substr(0, dir_end));
}

}  // namespace

// Only a backslash counts as the end: the converters append "pdt\" and the like
// directly. A Shift-JIS character whose second byte is 0x5C is not a backslash.
std::string GameFolderFromRegistry(std::string_view value) {
  return AppendBackslash<char>(value);
}
std::wstring GameFolderFromRegistry(std::wstring_view value) {
  return AppendBackslash<wchar_t>(value);
}

std::string GameIniFileName(std::string_view edit_text) {
  return IniFileName<char>(edit_text, kIniNameA, kFolderCapacity);
}
std::wstring GameIniFileName(std::wstring_view edit_text, size_t capacity) {
  return IniFileName<wchar_t>(edit_text, kIniNameW, capacity);
}

std::string DriveAndDirectory(std::string_view path) {
  return JoinDriveAndDirectory<char>(path);
}
std::wstring DriveAndDirectory(std::wstring_view path) {
  return JoinDriveAndDirectory<wchar_t>(path);
}

std::optional<std::filesystem::path> ExistingGameFolder(const std::filesystem::path& named) {
  namespace fs = std::filesystem;
  if (named.empty()) return std::nullopt;
  std::error_code ec;
  if (fs::is_directory(named, ec)) return named;
  const fs::path parent = named.parent_path().empty() ? fs::path(".") : named.parent_path();
  if (fs::is_regular_file(named, ec)) return parent;
  // As UTF-8, which holds every name (a narrow string on Windows may not).
  const std::u8string name = named.filename().u8string();
  if (EqualsIgnoringAsciiCase(
          std::string_view(reinterpret_cast<const char*>(name.data()), name.size()),
          "gameexe.ini") &&
      fs::is_directory(parent, ec)) {
    if (const auto ini = FindPathIgnoringCase(parent, "gameexe.ini");
        ini && fs::is_regular_file(*ini, ec)) {
      return parent;
    }
  }
  return std::nullopt;
}

}  // namespace zodader
