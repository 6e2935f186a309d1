// What the inspection commands share: reading an input file whole (with a cap)
// and the output of problems as text or JSON.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "inspect/database.h"
#include "inspect/json.h"

namespace zodader::cli {

// Databases and archives are read up to this size; a longer file is refused.
inline constexpr uintmax_t kInspectReadLimit = uintmax_t{256} << 20;

// The whole file, or nullopt after an error line on standard error naming it.
std::optional<std::vector<uint8_t>> ReadInputFile(const std::filesystem::path& path);

// Creates `folder` (and its parents) for output files; false after an error
// line naming it and the reason when it is not a folder afterwards.
bool MakeOutputFolder(const std::string& folder);

// "record 5 at 0x1234: what" (or "header at 0x4C: what").
std::string DescribeProblem(const Problem& p);
void ProblemJson(JsonWriter& json, const Problem& p);
// A problem with the count of those that follow from it and the ones kept.
void ProblemJson(JsonWriter& json, const Problem& p, size_t following,
                 const std::vector<Problem>& consequences);

}  // namespace zodader::cli
