// Path rules of the conversion dialog's folder rows, and the About box's version
// text and processor flags, kept free of Windows calls so they can be tested
// anywhere. Each rule works
// on Shift-JIS byte strings (a backslash is never mistaken for the second byte of
// a double-byte character) and on UTF-16 strings, which the Win32 front end uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zodader {

// The folder strings hold at most this many code units, terminator included.
inline constexpr size_t kFolderCapacity = 260;

// The registry's game folder as the dialog shows and uses it: a backslash is
// appended unless the text already ends with one (an empty value gives "\").
std::string GameFolderFromRegistry(std::string_view value);
std::wstring GameFolderFromRegistry(std::wstring_view value);

// The file name the open-file dialog starts with: the edit box's folder with
// "gameexe.ini" appended directly (no separator added), or empty when empty.
// When the name would not fit the dialog's kFolderCapacity buffer the folder is
// returned as it is, so that a cancelled dialog still gives back that folder.
std::string GameIniFileName(std::string_view edit_text);
std::wstring GameIniFileName(std::wstring_view edit_text);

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

// "Version.%d.%02d" from a version resource: the block is scanned from its start
// in 4-byte steps for the fixed-information signature 0xFEEF04BD (little-endian);
// the 32-bit word two places after it is the high half of the file version.
// nullopt when the signature or that word is not inside the block.
std::optional<std::string> VersionTextFromBlock(std::span<const uint8_t> block);

// What the processor identification instruction answered. The fields after a
// failed step are not looked at.
struct CpuidReadings {
  bool available = false;          // the instruction exists (flags bit 21 toggles)
  uint32_t max_basic_leaf = 0;     // EAX of leaf 0
  uint32_t leaf1_edx = 0;          // EDX of leaf 1
  uint32_t max_extended_leaf = 0;  // EAX of leaf 0x80000000
  uint32_t extended1_edx = 0;      // EDX of leaf 0x80000001
};

struct CpuFeatures {
  bool mmx = false;
  bool amd_3dnow = false;
  bool sse = false;
};

// MMX from leaf 1 EDX bit 23; only with MMX, SSE from bit 25 and 3DNow! from
// leaf 0x80000001 EDX bit 31.
CpuFeatures CpuFeaturesFrom(const CpuidReadings& readings);

}  // namespace zodader
