// The whole conversion job on the sample game (scope all: the scenario
// database, then the picture database), as the dialog and the command line run
// it, in both display modes on one worker and on every usable core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>

#include "app/conversion_job.h"
#include "common/parallel.h"
#include "quiet_ui.h"
#include "samples/sample_game.h"
#include "samples/sample_scenarios.h"

namespace {

namespace fs = std::filesystem;
using namespace zodader;

using bench::QuietUi;

struct Sample {
  fs::path root;
  bool ok = false;
  Sample() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("zodader-job-bench-" + std::to_string(rd()));
    ok = samples::WriteSampleGame(root / "game", samples::kDefaultSampleSeed).ok;
    std::error_code ec;
    fs::create_directories(root / "out", ec);
  }
  ~Sample() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Arguments: display mode, worker threads (0: every usable core).
void BM_ConversionJob(benchmark::State& state) {
  static const Sample sample;
  if (!sample.ok) {
    state.SkipWithError("could not write the sample game");
    return;
  }
  QuietUi ui;
  std::function<void()> body;
  ConversionJob job(ui, [&](std::function<void()> b) {
    body = std::move(b);
    return true;
  });
  job.set_worker_threads(static_cast<unsigned>(state.range(1)));
  for (auto _ : state) {
    job.StartOrCancelJob(static_cast<int32_t>(state.range(0)), kScopeAll, sample.root / "game",
                         sample.root / "out");
    if (!body) {
      state.SkipWithError("the job did not start");
      return;
    }
    body();  // the worker's body, on this thread
    body = nullptr;
    if (!job.last_result().images.written || !job.last_result().scenario.written) {
      state.SkipWithError("a database was not written");
      return;
    }
  }
  state.counters["threads"] = state.range(1) != 0 ? static_cast<double>(state.range(1))
                                                  : static_cast<double>(UsableCores());
}

BENCHMARK(BM_ConversionJob)
    ->ArgNames({"mode", "threads"})
    ->Args({0x10, 1})
    ->Args({0x10, 0})
    ->Args({0x90, 1})
    ->Args({0x90, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
