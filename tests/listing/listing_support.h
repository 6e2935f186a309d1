// Helpers of the listing tests: an independent Shift-JIS encoder (iconv's CP932),
// hex fixtures and a temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing.h"

namespace zodader::listing_test {

// The CP932 bytes of a UTF-8 text, as `iconv -f UTF-8 -t CP932` writes them.
std::string Cp932(std::string_view utf8);
// The UTF-8 text of CP932 bytes, as `iconv -f CP932 -t UTF-8` writes them.
std::string FromCp932(std::string_view sjis);

// "0B 22 41 00" -> the bytes; 'x' characters in single quotes are taken as
// they are ("FE 'abc' 00").
std::vector<uint8_t> Hex(std::string_view text);

// A scenario file: a zero header of 0x63 bytes and then `code`.
std::vector<uint8_t> FileWithCode(const std::vector<uint8_t>& code);

std::string ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, std::string_view bytes);

// Reads NAME.TXT (any letter case) from `folder`, for DumpScenarioListing.
ScenarioFileReader FolderReader(const std::filesystem::path& folder);

struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
};

}  // namespace zodader::listing_test
