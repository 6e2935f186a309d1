#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/cli/commands.h"
#include "app/cli/terminal_ui.h"
#include "app/job.h"
#include "pdb/pdb.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

std::atomic<int>* g_cancel_flag = nullptr;  // the running job's flag, for Ctrl-C

extern "C" void OnInterrupt(int) {
  if (g_cancel_flag != nullptr) g_cancel_flag->store(1);
}

struct ConvertOptions {
  std::string game;
  std::string out = ".";
  std::string mode = "160x160-8bpp";
  std::string scope = "all";
  bool listing = false;
  unsigned threads = 0;
};

// The game folder, or the folder of the gameexe.ini the user named.
fs::path GameFolderFrom(const std::string& arg) {
  fs::path p(arg);
  std::error_code ec;
  if (fs::is_regular_file(p, ec)) return p.parent_path().empty() ? fs::path(".") : p.parent_path();
  return p;
}

void PrintSummary(const JobResult& r) {
  if (r.scenario.ran) {
    if (r.scenario.listing) {
      std::printf("listing: %s (%d files)\n", r.scenario.path.string().c_str(), r.scenario.files);
    } else if (r.scenario.written) {
      std::printf(
          "scenario: %s: %d files, %d code records, %d text records, %d texts, "
          "%d records over %zu bytes\n",
          r.scenario.path.string().c_str(), r.scenario.files, r.scenario.code_records,
          r.scenario.text_records, r.scenario.texts, r.scenario.oversize, kPalmRecordLimit);
    }
  }
  if (r.images.ran && r.images.written) {
    const ImageSummary& s = r.images;
    std::printf(
        "images: %s: %d records, %d placeholders (%d missing, %d not a picture file, "
        "%d too large, %d damaged), %d records over %zu bytes\n",
        s.path.string().c_str(), s.records, s.missing + s.not_picture + s.too_large + s.damaged,
        s.missing, s.not_picture, s.too_large, s.damaged, s.oversize, kPalmRecordLimit);
  }
}

int RunConvert(const ConvertOptions& o) {
  int32_t mode = -1;
  for (const auto& row : DisplayModeTable) {
    if (row.cli_name == o.mode) mode = row.value;
  }
  int32_t scope = -1;
  for (const auto& row : ScopeTable) {
    if (row.cli_name == o.scope) scope = row.value;
  }

  TerminalUi ui(o.listing);
  std::unique_ptr<std::thread> worker;
  ConversionJob job(ui, [&worker](std::function<void()> body) {
    worker = std::make_unique<std::thread>(std::move(body));
    return true;
  });
  job.set_worker_threads(o.threads);

  g_cancel_flag = &job.CancelRequested;
  auto previous = std::signal(SIGINT, OnInterrupt);
  // A missing output folder is made (the dialog only offers existing ones); if it
  // cannot be, the converters report the database they cannot create.
  std::error_code ec;
  if (IsAcceptedDisplayMode(mode)) fs::create_directories(o.out, ec);
  job.StartOrCancelJob(mode, scope, GameFolderFrom(o.game), fs::path(o.out));
  const bool started = worker != nullptr;
  if (worker) worker->join();
  std::signal(SIGINT, previous);
  g_cancel_flag = nullptr;

  if (!started) return kExitUsage;  // the mode was refused
  const JobResult& r = job.last_result();
  if (r.cancelled) return kExitCancelled;
  PrintSummary(r);
  const bool failed =
      (r.scenario.ran && !r.scenario.written) || (r.images.ran && !r.images.written);
  return failed ? kExitWriteFailed : kExitOk;
}

}  // namespace

void AddConvertCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<ConvertOptions>();
  auto* cmd =
      app.add_subcommand("convert", "Convert a game folder into ulvpdt.pdb and ulvseen.pdb");
  cmd->add_option("--game", opts->game, "The game folder, or the path of its gameexe.ini")
      ->required();
  cmd->add_option("--out", opts->out, "Output folder (default: the current folder)");
  std::vector<std::string> modes;
  for (const auto& row : DisplayModeTable) modes.emplace_back(row.cli_name);
  cmd->add_option("--mode", opts->mode, "Display mode (default 160x160-8bpp)")
      ->check(CLI::IsMember(modes));
  cmd->add_option("--scope", opts->scope, "all, scenario or images (default all)")
      ->check(CLI::IsMember({"all", "scenario", "images"}));
  cmd->add_flag("--listing", opts->listing,
                "Write the developer listing ../seen.dmp instead of the scenario database");
  cmd->add_option("--threads", opts->threads, "Worker threads for pictures (default: all cores)");
  cmd->callback([opts, status] { *status = RunConvert(*opts); });
}

}  // namespace zodader::cli
