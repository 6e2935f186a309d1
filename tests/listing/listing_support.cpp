/*
 * Builds scenario files from short byte notation, stores them in a scratch folder and hands them
 * to the code under test. Hex turns the notation into code bytes, FileWithCode puts the 0x63-byte
 * header before them, and WriteAll saves the result where FolderReader can find it. Expected
 * Japanese text goes through Cp932.
 */
#include "listing_support.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "common/files.h"
#include "support/code_page.h"

namespace zodader::listing_test {
namespace fs = std::filesystem;

// Through iconv (the system's code page 932 on Windows), not the program's converter.
std::string Cp932(std::string_view utf8) {
  return testing::Utf8AsShiftJis(utf8).value_or("<iconv failed>");
}
std::string FromCp932(std::string_view sjis) {
  return testing::ShiftJisAsUtf8(sjis).value_or("<iconv failed>");
}

// Takes two-digit hex bytes and quoted text: "FE 'x' 00" gives FE 78 00. Each quote needs its
// partner; spaces inside quotes are kept as bytes.
std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ') {
      ++i;
    } else if (c == '\'') {
      const size_t close = text.find('\'', i + 1);
      for (size_t j = i + 1; j < close; ++j) out.push_back(static_cast<uint8_t>(text[j]));
      i = close + 1;
    } else {
      out.push_back(static_cast<uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

std::vector<uint8_t> FileWithCode(const std::vector<uint8_t>& code) {
  std::vector<uint8_t> file(0x63 + code.size(), 0);
  std::copy(code.begin(), code.end(), file.begin() + 0x63);
  return file;
}

std::string ReadAll(const fs::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
  std::random_device rd;
  path = fs::temp_directory_path() /
         ("zodader-listing-" + std::to_string(rd()) + "-" + std::to_string(rd()));
  fs::create_directories(path);
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(path, ec);
}

ScenarioFileReader FolderReader(const std::filesystem::path& folder) {
  // folder is captured by copy, so the reader may outlive the argument.
  return [folder](std::string_view name, std::span<uint8_t> buffer) -> std::optional<size_t> {
    const auto path = FindPathIgnoringCase(folder, name);
    if (!path) return std::nullopt;
    return ReadFileInto(*path, buffer);
  };
}

}  // namespace zodader::listing_test
