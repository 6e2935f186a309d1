// The whole image conversion of a full-size synthetic game: 995 pictures of
// 640 x 480 (a third of them masked) read, decoded, reduced, compressed and
// written as ulvpdt.pdb, in both display modes, on one worker and on all cores.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/conversion_job.h"
#include "common/files.h"
#include "common/parallel.h"
#include "image/convert_images.h"
#include "image/image_names.h"
#include "quiet_ui.h"
#include "samples/pdt_encoder.h"
#include "samples/sample_game.h"

namespace {

namespace fs = std::filesystem;
using namespace zodader;

using bench::QuietUi;

// Owns a temporary folder: the constructor fills it and the destructor removes it, together with
// the output folder the benchmark puts inside it.
struct Game {
  fs::path root;
  int masked = 0;
  uintmax_t bytes = 0;

  Game() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("zodader-bench-game-" + std::to_string(rd()));
    fs::create_directories(root / "pdt");
    // The workers share these counters. Each next++ hands out one row, so no picture is written
    // twice, whichever thread is faster.
    std::atomic<size_t> next{0};
    std::atomic<int> masked_count{0};
    std::atomic<uintmax_t> total{0};
    auto work = [&] {
      for (size_t row = next++; row < kImageNameCount; row = next++) {
        const auto p = samples::MakeSamplePicture(7, row);
        const auto file = samples::EncodePdt(p.width, p.height, p.bgr, p.mask);
        WriteWholeFile(root / "pdt" / (std::string(StripImageMarker(ImageNameTable[row])) + ".PDT"),
                       file);
        // Adds 1 for a picture with a mask and 0 for one without.
        masked_count += !p.mask.empty();
        total += file.size();
      }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency() may return 0 when the count is unknown; the max still starts one
    // worker.
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
      threads.emplace_back(work);
    }
    // The workers hold references to this constructor's locals, and the totals are complete only
    // once all have ended, so the joins must come before the copies below.
    for (auto& t : threads) t.join();
    masked = masked_count;
    bytes = total;
  }
  ~Game() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Built on the first call and kept until the program exits, so all four argument sets convert the
// same files and pay for the encoding once.
const Game& TheGame() {
  static const Game game;
  return game;
}

// Arguments: display mode, worker threads (0: all cores).
void BM_ConvertImages(benchmark::State& state) {
  // Fetched before the timed loop, which keeps the building of the game out of the measurement.
  const Game& game = TheGame();
  QuietUi ui;
  std::atomic<int> cancel{0};
  ConversionContext ctx;
  ctx.settings.DisplayMode = static_cast<int32_t>(state.range(0));
  ctx.settings.ConversionScope = kScopeImages;
  ctx.game_folder = game.root;
  ctx.output_folder = game.root / "out";
  fs::create_directories(ctx.output_folder);
  ctx.cancel_requested = &cancel;
  ctx.ui = &ui;
  ctx.worker_threads = static_cast<unsigned>(state.range(1));
  size_t db_size = 0;
  for (auto _ : state) {
    const ImageSummary s = ConvertImages(ctx, {1000, 0});
    // A single picture that was skipped or refused makes the run void, since it would have cost
    // less work than the item count claims.
    if (!s.written || s.missing + s.not_picture + s.too_large + s.damaged != 0) {
      state.SkipWithError("conversion failed");
      break;
    }
    db_size = fs::file_size(s.path);
  }
  // One item is one picture, so the rate reads as pictures per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kImageNameCount));
  state.counters["masked"] = game.masked;
  state.counters["input_MB"] = static_cast<double>(game.bytes) / 1e6;
  state.counters["db_MB"] = static_cast<double>(db_size) / 1e6;
  // Reports the real number of cores where the argument 0 asked for all of them.
  state.counters["threads"] = ctx.worker_threads != 0 ? ctx.worker_threads : UsableCores();
}

// Wall-clock time is used because the work may run on other threads, whose CPU time the main
// thread's clock does not see.
BENCHMARK(BM_ConvertImages)
    ->ArgNames({"mode", "threads"})
    ->Args({0x10, 1})
    ->Args({0x10, 0})
    ->Args({0x90, 1})
    ->Args({0x90, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
