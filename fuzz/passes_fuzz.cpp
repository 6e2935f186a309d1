// Passes 2 and 3 on arbitrary bytes as a scenario file, also as the converter
// runs them (one decoding, pass 1's text indexes): where pass 2 maps each
// instruction must be where pass 3 writes it, instruction by instruction, and the
// code pass 3 writes ends where pass 2's offsets end. Pass 3's position of an
// instruction is found by running it over the file cut at that instruction and
// followed by a one-byte instruction (0x58 0x00, written as the byte 0x58) and the
// terminator.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/passes.h"
#include "convert/text_pool.h"
#include "scenario/catalogue.h"

namespace {

// How many instruction starts are checked through a cut file, at most.
constexpr size_t kCutChecks = 16;

uint32_t Pass3StartOf(std::span<const uint8_t> file, uint32_t start, const zodader::AddressMap& map,
                      uint32_t split, const zodader::PassContext& ctx) {
  std::vector<uint8_t> cut(file.begin(), file.begin() + start);
  cut.insert(cut.end(), {0x58, 0x00, 0x00});
  std::vector<uint8_t> code;
  zodader::EmitCode(cut, code, map, split, ctx);
  size_t end = code.size();
  if (end > 0 && code[end - 1] == 0x00) --end;  // the pad byte
  if (end == 0 || code[end - 1] != 0x58) __builtin_trap();
  return static_cast<uint32_t>(end - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size = std::min(size, zodader::kScenarioFileBytes);
  const std::vector<uint8_t> file(data, data + size);
  zodader::TextPool pool;
  zodader::CollectTexts(file, pool);
  if (!pool.LayOutTextPool()) return 0;
  const zodader::PassContext ctx{&pool};

  zodader::AddressMap map;
  const uint32_t split = zodader::MapAddresses(file, map);
  std::vector<uint8_t> code;
  zodader::EmitIssues issues;
  const size_t length = zodader::EmitCode(file, code, map, split, ctx, &issues);
  if (length != code.size() || length % 2 != 0) __builtin_trap();
  if (pool.misses() != 0) __builtin_trap();  // pass 3 met a text pass 1 did not collect

  // As the converter runs the passes: one decoding for all three, pass 3 taking
  // pass 1's text indexes. Same texts, same map, same code.
  {
    zodader::DecodedInstructions decoded;
    decoded.Decode(file);
    zodader::TextPool kept_pool;
    std::vector<zodader::KnownText> known;
    zodader::CollectTexts(file, decoded, kept_pool, &known);
    if (kept_pool.size() != pool.size() || !kept_pool.LayOutTextPool()) __builtin_trap();
    zodader::PassContext kept_ctx(&kept_pool);
    kept_ctx.known_texts = known;
    zodader::AddressMap kept_map;
    if (zodader::MapAddresses(file, decoded, kept_map) != split) __builtin_trap();
    if (!std::ranges::equal(kept_map.entries(), map.entries())) __builtin_trap();
    std::vector<uint8_t> kept_code;
    zodader::EmitCode(file, decoded, kept_code, kept_map, split, kept_ctx);
    if (kept_code != code || kept_pool.misses() != 0) __builtin_trap();
  }

  const uint64_t c = zodader::CodeStart(file);
  std::vector<uint32_t> starts;
  zodader::WalkCode(file, file.size(), c,
                    zodader::DecodeOptions{zodader::Flavor::kConversion, true},
                    [&](const zodader::Instruction& ins) { starts.push_back(ins.pos); });
  // Every mapped offset lies inside what pass 3 wrote.
  for (const uint32_t start : starts) {
    if (start - c >= map.size()) continue;
    if (map[start - c] != zodader::kNoAddress && map[start - c] > length) __builtin_trap();
  }
  const size_t stride = std::max<size_t>(1, starts.size() / kCutChecks);
  for (size_t i = 0; i < starts.size(); i += stride) {
    const uint32_t start = starts[i];
    if (start - c >= map.size()) break;
    if (Pass3StartOf(file, start, map, split, ctx) != map[start - c]) __builtin_trap();
  }
  return 0;
}
