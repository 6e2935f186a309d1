// A synthetic game folder to try the converter on: gameexe.ini, one PDT picture
// per name of the picture table with a few deliberate gaps, and the scenario
// archive dat/seen.txt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zodader::samples {

// One decoded picture: 3-byte pixels (blue, green, red) and, when masked, one
// mask byte per pixel (255 opaque).
struct SamplePicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgr;
  std::vector<uint8_t> mask;  // empty: no mask
};

// The picture for row `row` of the table: 640 x 480, a mix of flat areas,
// gradients, stripes, tiles and noise patches; masked (a shape on a transparent
// ground) for the foreground pictures and every fifth other row.
SamplePicture MakeSamplePicture(uint64_t seed, size_t row);

struct SampleGameSummary {
  bool ok = false;
  int pictures = 0;                     // PDT pictures written
  int masked = 0;                       // of which with a mask
  std::vector<std::string> left_out;    // names with no file
  std::vector<std::string> lower_case;  // files written under a lower-case name
  std::string not_picture;              // a file that is not a PDT picture
  std::string too_large;                // a picture over 480,000 pixels
  uintmax_t bytes = 0;                  // size of all files written
  bool scenario_archive = false;        // dat/seen.txt written
};

// Writes the game into `dir` (created if needed) using all cores; the same seed
// gives the same files. `ok` is false when a file could not be written.
SampleGameSummary WriteSampleGame(const std::filesystem::path& dir, uint64_t seed);

}  // namespace zodader::samples
