// Random scenario files for the property tests and benchmarks of the passes:
// mixes of instructions from the whole catalogue, their operands written by the
// catalogue's layouts (every row, unknown sub-opcodes with the layout read for
// them, counts and lists, the inner kinds of choices, items and addends), with
// long and odd value encodings, jumps to instruction starts and elsewhere, texts
// longer than the passes' buffer, unknown opcodes and some raw noise. The
// property tests take instruction boundaries from the decoder, so the mix
// checks how the passes treat the decoded operands, not the layouts themselves
// (the sample game and the fixtures written by hand do that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zodader::testing {

struct MixOptions {
  size_t instructions = 200;
  uint32_t entry_count = 0;    // h of the header
  uint32_t noise_percent = 3;  // instructions replaced by 1-4 random bytes
  bool terminator = true;      // end with the 0x00 terminator
  // Weight of the 4-byte flag instruction 0x3B with a 0x1000 value, which
  // grows the output quickly towards the split limit (0: none).
  uint32_t filler_percent = 0;
};

std::vector<uint8_t> GenerateScenarioMix(uint64_t seed, const MixOptions& options);

}  // namespace zodader::testing
