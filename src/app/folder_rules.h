// Path rules of the conversion dialog's folder rows, kept free of Windows calls
// so they can be tested anywhere. Each rule works on Shift-JIS byte strings (a
// backslash is never mistaken for the second byte of a double-byte character)
// and on UTF-16 strings, which the Win32 front end uses.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zodader {

// The folder strings hold at most this many code units, terminator included.
inline constexpr size_t kFolderCapacity = 260;
// The longest path the Win32 file calls take (with long paths enabled), terminator included.
inline constexpr size_t kLongPathCapacity = 32768;

// The registry's game folder as the dialog shows and uses it: a backslash is
// appended unless the text already ends with one (an empty value gives "\").
std::string GameFolderFromRegistry(std::string_view value);
std::wstring GameFolderFromRegistry(std::wstring_view value);

// The file name the open-file dialog starts with: the edit box's folder with
// "gameexe.ini" appended directly (no separator added), or empty when empty.
// When the name would not fit the dialog's kFolderCapacity buffer the folder is
// returned as it is, so that a cancelled dialog still gives back that folder.
// The wide form takes the capacity of the buffer the name goes into.
std::string GameIniFileName(std::string_view edit_text);
std::wstring GameIniFileName(std::wstring_view edit_text, size_t capacity = kFolderCapacity);

// The drive and directory of a path joined again; the file name is dropped and
// the directory keeps or gets its trailing backslash: "D:\Games\X\gameexe.ini"
// gives "D:\Games\X\", "C:\Gamegameexe.ini" gives "C:\", "name.ini" gives "".
std::string DriveAndDirectory(std::string_view path);
std::wstring DriveAndDirectory(std::wstring_view path);

// The game folder after the file dialog has returned with `file_name` in its
// buffer, whether a file was picked or the dialog was cancelled.
inline std::string GameFolderFromFileDialog(std::string_view file_name) {
  return DriveAndDirectory(file_name);
}
inline std::wstring GameFolderFromFileDialog(std::wstring_view file_name) {
  return DriveAndDirectory(file_name);
}

// The output folder the dialog starts with: drive and directory of the program.
inline std::wstring DefaultOutputFolder(std::wstring_view module_path) {
  return DriveAndDirectory(module_path);
}

// The game folder that a user names (the command line's --game, the dialog's
// edit box): the folder itself, or the folder of the file named, which may be
// a gameexe.ini in any letter case; nullopt when it names neither.
std::optional<std::filesystem::path> ExistingGameFolder(const std::filesystem::path& named);

}  // namespace zodader
