// The sample game's scenario files: the 77 files of the scenario name table,
// generated from a seed with the scenario assembler, and their archive
// `dat/seen.txt`.
//
// Together the files hold every opcode and sub-opcode row of the instruction
// set (including unknown opcodes and sub-opcodes, every inner kind, every
// expression element and choice item), many thousands of message texts, choices,
// conditions, jumps and calls whose addresses are instruction starts, pictures
// named from the image name table and scenario numbers from the scenario table.
// One file is long enough that its converted code is split.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zodader::samples {

struct SampleScenarioFile {
  std::string name;  // "SEEN163.TXT"
  std::vector<uint8_t> bytes;
  // File offsets of every instruction start as the conversion passes walk the
  // code (from the code start) and as the listing walks it (from 0x63, the
  // entry table included), a message text and a key wait after it counted as
  // two instructions. The final 0x00 is not among them.
  std::vector<uint32_t> conversion_starts;
  std::vector<uint32_t> listing_starts;
};

inline constexpr uint64_t kDefaultSampleSeed = 1;
// The file whose code is long enough to be split when converted.
inline constexpr std::string_view kSampleSplitFile = "SEEN301.TXT";

// The 77 files in scenario table order; the same seed gives the same bytes.
std::vector<SampleScenarioFile> MakeSampleScenarios(uint64_t seed);

// The archive of the files, packed with back references.
std::vector<uint8_t> PackSampleScenarioArchive(std::span<const SampleScenarioFile> files);

// Writes GAME/dat/seen.txt (creating dat); false when it cannot be written.
bool WriteSampleScenarioArchive(const std::filesystem::path& game_folder, uint64_t seed);

}  // namespace zodader::samples
