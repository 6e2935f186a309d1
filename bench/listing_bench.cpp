// The developer listing: bytes of scenario file listed per second, over the 77
// files of the sample game.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "listing/listing.h"
#include "samples/sample_scenarios.h"
#include "scenario/reader.h"

namespace {

void BM_ListSampleScenarios(benchmark::State& state) {
  const auto files = zodader::samples::MakeSampleScenarios(zodader::samples::kDefaultSampleSeed);
  // One buffer of the full scenario file size is reused for every file, as the lister takes the
  // buffer and the real length separately.
  std::vector<uint8_t> buffer(zodader::kScenarioFileBytes);
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& f : files) {
      // Clears what a longer file before this one left behind its end.
      std::fill(buffer.begin(), buffer.end(), uint8_t{0});
      std::copy(f.bytes.begin(), f.bytes.end(), buffer.begin());
      out.clear();
      zodader::ListScenarioFile(buffer, f.bytes.size(), f.name, nullptr, out);
      benchmark::DoNotOptimize(out.data());
      // Adds up over all iterations, so the total needs no multiplying below. Only real file bytes
      // count, not the zero fill.
      bytes += f.bytes.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ListSampleScenarios)->Unit(benchmark::kMillisecond);

}  // namespace
