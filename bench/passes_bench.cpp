// Passes 2 and 3 over one large generated scenario file, in input bytes per
// second, and the catalogue walk alone for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "convert/passes.h"
#include "convert/text_pool.h"
#include "scenario/catalogue.h"
#include "scenario/reader.h"
#include "support/scenario_mix.h"

namespace {

using zodader::AddressMap;

// About 250 KB of code: the whole catalogue in the generator's mix, little noise.
const std::vector<uint8_t>& LargeFile() {
  // Seed and options are fixed and the file is generated once, so the three benchmarks here work
  // on the same bytes and their rates can be compared directly.
  static const std::vector<uint8_t> file = [] {
    zodader::testing::MixOptions options;
    options.instructions = 21000;
    options.noise_percent = 1;
    options.entry_count = 8;
    return zodader::testing::GenerateScenarioMix(7, options);
  }();
  return file;
}

// Pass 1, done ahead of the timing. The texts must be collected before the pool is laid out, and
// laid out before pass 3 asks for their addresses.
struct Prepared {
  zodader::TextPool pool;
  Prepared() {
    zodader::CollectTexts(LargeFile(), pool);
    pool.LayOutTextPool();
  }
};

void BM_MapAddressesAndEmitCode(benchmark::State& state) {
  const std::vector<uint8_t>& file = LargeFile();
  // Static because the library may call this function several times while it looks for an
  // iteration count; the pool is then built only once.
  static Prepared prepared;
  zodader::PassContext ctx{&prepared.pool};
  AddressMap map;
  std::vector<uint8_t> code;
  // Keeps growth of the vector out of the timing as long as the code stays within twice the file
  // size. The clear in the loop keeps this capacity.
  code.reserve(2 * file.size());
  for (auto _ : state) {
    code.clear();
    // Pass 2 has to run first: pass 3 takes both the filled map and the split position it returns.
    const uint32_t split = zodader::MapAddresses(file, map);
    const size_t length = zodader::EmitCode(file, code, map, split, ctx);
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["code_bytes"] = static_cast<double>(code.size());
}
BENCHMARK(BM_MapAddressesAndEmitCode)->Unit(benchmark::kMillisecond);

void BM_MapAddresses(benchmark::State& state) {
  const std::vector<uint8_t>& file = LargeFile();
  AddressMap map;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zodader::MapAddresses(file, map));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_MapAddresses)->Unit(benchmark::kMillisecond);

void BM_WalkCodeOnly(benchmark::State& state) {
  const std::vector<uint8_t>& file = LargeFile();
  for (auto _ : state) {
    // Counting gives the callback a result that must be kept, so the walk cannot be optimised away
    // while adding next to no work of its own.
    size_t instructions = 0;
    zodader::WalkCode(file, file.size(), zodader::CodeStart(file),
                      zodader::DecodeOptions{zodader::Flavor::kConversion, true},
                      [&](const zodader::Instruction&) { ++instructions; });
    benchmark::DoNotOptimize(instructions);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_WalkCodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
