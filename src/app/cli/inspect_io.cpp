/*
 * Handles files and problem output for the inspection commands. Failures to read a file or make a
 * folder are printed to standard error here, so a caller only has to choose its exit status.
 * Problems are returned as text or added to the caller's JsonWriter, and nothing is printed for
 * them here.
 */
#include "app/cli/inspect_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "app/cli/commands.h"
#include "common/files.h"

namespace zodader::cli {

bool MakeOutputFolder(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path path = ArgumentPath(folder);
  std::filesystem::create_directories(path, ec);
  // The folder's existence decides, not `ec`. A separate error code keeps the reason from
  // create_directories for the message below.
  if (std::error_code is_ec; std::filesystem::is_directory(path, is_ec)) return true;
  std::fprintf(stderr, "zodader: error: %s: cannot be created as a folder%s%s\n", folder.c_str(),
               ec ? ": " : "", ec ? ec.message().c_str() : "");
  return false;
}

std::optional<std::vector<uint8_t>> ReadInputFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    std::fprintf(stderr, "zodader: error: %s: not a readable file\n", path.string().c_str());
    return std::nullopt;
  }
  const uintmax_t size = std::filesystem::file_size(path, ec);
  // `ec` comes first because a failed file_size returns the largest uintmax_t. A file of exactly
  // 268435456 bytes is still accepted.
  if (ec || size > kInspectReadLimit) {
    std::fprintf(stderr, "zodader: error: %s: %s\n", path.string().c_str(),
                 ec ? ec.message().c_str() : "larger than 256 MiB");
    return std::nullopt;
  }
  auto bytes = ReadFileUpTo(path, static_cast<size_t>(size));
  if (!bytes) {
    std::fprintf(stderr, "zodader: error: %s: cannot be read (%s)\n", path.string().c_str(),
                 std::strerror(errno));
  }
  return bytes;
}

std::string DescribeProblem(const Problem& p) {
  // The longest text, with a 20-digit record and 16 hex digits, takes 49 characters and the NUL.
  // `what` is appended outside the buffer, so its length is not limited.
  char where[64];
  if (p.record) {
    std::snprintf(where, sizeof where, "record %zu at 0x%llX", *p.record,
                  static_cast<unsigned long long>(p.offset));
  } else {
    std::snprintf(where, sizeof where, "at 0x%llX", static_cast<unsigned long long>(p.offset));
  }
  return std::string(where) + ": " + p.what;
}

void ProblemJson(JsonWriter& json, const Problem& p) {
  json.BeginObject().Key("record");
  if (p.record) {
    json.Number(static_cast<int64_t>(*p.record));
  } else {
    // The key is written either way, so a reader finds null for a problem outside any record.
    json.Null();
  }
  json.Field("offset", p.offset).Field("what", p.what).EndObject();
}

void ProblemJson(JsonWriter& json, const Problem& p, size_t following,
                 const std::vector<Problem>& consequences) {
  json.BeginObject().Key("record");
  if (p.record) {
    json.Number(static_cast<int64_t>(*p.record));
  } else {
    json.Null();
  }
  // `following` is the full count and may exceed the length of the array after it.
  json.Field("offset", p.offset).Field("what", p.what).Field("following", following);
  json.Key("consequences").BeginArray();
  for (const Problem& c : consequences) ProblemJson(json, c);
  json.EndArray().EndObject();
}

}  // namespace zodader::cli
