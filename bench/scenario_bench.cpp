// The whole scenario conversion of the sample game (extraction, three passes,
// ulvseen.pdb, clean-up), and the text pool and the normaliser on 60,000
// distinct texts.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "convert/convert_scenario.h"
#include "convert/text_pool.h"
#include "convert/text_pool_reference.h"
#include "job/context.h"
#include "samples/sample_scenarios.h"

namespace {

namespace fs = std::filesystem;

// Holds the sample archive and the output folder under one temporary root, which the destructor
// removes. `ok` stays false unless the archive was written, and the benchmark must check it before
// use.
struct SampleGame {
  fs::path root;
  fs::path game;
  fs::path out;
  bool ok = false;
  SampleGame() {
    std::random_device rd;
    // The random suffix keeps runs at the same time out of each other's folders.
    root = fs::temp_directory_path() / ("zodader-scenario-bench-" + std::to_string(rd()));
    game = root / "game";
    out = root / "out";
    std::error_code ec;
    fs::create_directories(out, ec);
    ok = zodader::samples::WriteSampleScenarioArchive(game, zodader::samples::kDefaultSampleSeed);
  }
  ~SampleGame() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_ConvertSampleScenarios(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count; the archive is written only on the first call.
  static SampleGame sample;
  if (!sample.ok) {
    state.SkipWithError("could not write the sample game");
    return;
  }
  zodader::ConversionContext ctx;
  ctx.game_folder = sample.game;
  ctx.output_folder = sample.out;
  zodader::ScenarioSummary summary;
  for (auto _ : state) {
    // Every iteration converts into the same output folder, and the counters below come from the
    // last summary.
    summary = zodader::ConvertScenario(ctx, {1000, 0});
    if (!summary.written) {
      state.SkipWithError("the database was not written");
      return;
    }
  }
  std::error_code ec;
  state.counters["db_bytes"] = static_cast<double>(fs::file_size(sample.out / "ulvseen.pdb", ec));
  state.counters["texts"] = summary.texts;
  state.counters["text_records"] = summary.text_records;
  state.counters["code_records"] = summary.code_records;
}
BENCHMARK(BM_ConvertSampleScenarios)->Unit(benchmark::kMillisecond);

// 60,000 distinct texts of 6 to 18 bytes: ASCII, full-width letters and digits,
// hiragana and kanji, so that normalisation has work to do; short enough to
// fit the 31 text records.
const std::vector<std::string>& DistinctTexts() {
  // Built once by a lambda called on the spot, then shared by the pool and normaliser benchmarks,
  // so that they work on identical input.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    out.reserve(60000);
    const char* pieces[] = {"\x82\xa0", "\x82\xa9", "\x82\x60", "\x82\x50",
                            "\x8a\xbf", "\x81\x42", "\x83\x41", "ab"};
    // The fixed seed and the standard's exact definition of mt19937 give the same texts on every
    // platform.
    std::mt19937 rng(4);
    for (int i = 0; i < 60000; ++i) {
      // The index and the dash make each text unique whatever pieces follow, as no piece holds a
      // digit or a dash in ASCII. The longest case is 5 digits, the dash and 6 pieces of 2 bytes:
      // 18 bytes.
      std::string t = std::to_string(i);
      t += '-';
      const int n = 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < n; ++k) t += pieces[rng() % 8];
      out.push_back(std::move(t));
    }
    return out;
  }();
  return texts;
}

// Measures the pool's whole life: interning into an empty pool, laying it out, then looking up
// every address. The pool is local to the iteration, because a reused one would already hold the
// texts.
void BM_TextPool60000(benchmark::State& state) {
  const std::vector<std::string>& texts = DistinctTexts();
  for (auto _ : state) {
    zodader::TextPool pool;
    for (const std::string& t : texts) benchmark::DoNotOptimize(pool.InternText(t));
    // The size comparison also shows that no two texts were merged into one, so the item count
    // below is true.
    if (!pool.LayOutTextPool() || pool.size() != texts.size()) {
      state.SkipWithError("the pool did not take the texts");
      return;
    }
    // The sum may wrap, which is harmless for an unsigned value; it only gives the lookups a
    // result that must be computed.
    uint32_t sum = 0;
    for (const std::string& t : texts) sum += pool.FindTextAddress(t);
    benchmark::DoNotOptimize(sum);
    // Set inside the loop because the pool is gone after it; each iteration stores its value over
    // the last.
    state.counters["text_records"] = pool.RecordCount();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_TextPool60000)->Unit(benchmark::kMillisecond);

// The normaliser in one pass and in its two steps, over the same 60,000 texts.
template <size_t (*Normalize)(std::string_view, std::array<uint8_t, zodader::kMaxTextBytes + 1>&)>
void NormalizeAll(benchmark::State& state) {
  // The normaliser is a template argument, so each instance names its function at compile time
  // instead of calling through a run-time pointer.
  const std::vector<std::string>& texts = DistinctTexts();
  // One buffer serves all texts, so it can still hold bytes of an earlier, longer text; only the
  // returned values are used here.
  std::array<uint8_t, zodader::kMaxTextBytes + 1> out;
  for (auto _ : state) {
    size_t sum = 0;
    for (const std::string& t : texts) sum += Normalize(t, out);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
void BM_NormalizeText(benchmark::State& state) {
  NormalizeAll<zodader::NormalizeText>(state);
}
void BM_NormalizeTextReference(benchmark::State& state) {
  NormalizeAll<zodader::NormalizeTextReference>(state);
}
// Both use the same unit, so the two rows can be read side by side.
BENCHMARK(BM_NormalizeText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NormalizeTextReference)->Unit(benchmark::kMicrosecond);

}  // namespace
