#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/cli/commands.h"
#include "app/cli/terminal_ui.h"
#include "app/job.h"
#include "common/characters.h"
#include "common/files.h"
#include "pdb/pdb.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

// The running job's flag, for the signals that cancel it.
std::atomic<int>* g_cancel_flag = nullptr;
std::atomic<int> g_signals_seen{0};

// The first SIGINT, SIGTERM or SIGHUP cancels the job as Ctrl-C does; the next
// one ends the process at once, after deleting the temporary files and the
// working folder of the run (async-signal-safe calls only).
extern "C" void OnStopSignal(int) {
  if (g_signals_seen.fetch_add(1) >= 1) {
    RemoveLiveTemporariesNow();
    static const char kNewline = '\n';
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, &kNewline, 1);
    _exit(kExitCancelled);
  }
  if (g_cancel_flag != nullptr) g_cancel_flag->store(1);
}

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

// Installs OnStopSignal for the job's lifetime and restores the previous handlers.
class StopSignals {
 public:
  explicit StopSignals(std::atomic<int>* flag) {
    g_cancel_flag = flag;
    g_signals_seen.store(0);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
      sigaction(kStopSignals[i], &action, &previous_[i]);
    }
  }
  ~StopSignals() {
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
      sigaction(kStopSignals[i], &previous_[i], nullptr);
    }
    g_cancel_flag = nullptr;
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::array<struct sigaction, 3> previous_{};
};

struct ConvertOptions {
  std::string game;
  std::string out = ".";
  std::string mode = "160x160-8bpp";
  std::string scope = "all";
  bool listing = false;
  unsigned threads = 0;
};

// The game folder, or the folder of the gameexe.ini the user named (found in
// any letter case); nullopt when there is no such folder or file.
std::optional<fs::path> ExistingGameFolder(const std::string& arg) {
  if (arg.empty()) return std::nullopt;
  const fs::path p(arg);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return p;
  const fs::path parent = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  if (fs::is_regular_file(p, ec)) return parent;
  if (EqualsIgnoringAsciiCase(p.filename().string(), "gameexe.ini") &&
      fs::is_directory(parent, ec)) {
    if (const auto ini = FindPathIgnoringCase(parent, "gameexe.ini");
        ini && fs::is_regular_file(*ini, ec)) {
      return parent;
    }
  }
  return std::nullopt;
}

// One line per database the scope asked for: where it was written, or that it
// was not.
void PrintSummary(const JobResult& r, const fs::path& out) {
  if (r.scenario.ran) {
    if (r.scenario.listing) {
      if (r.scenario.written) {
        std::printf("listing: %s (%d files)\n", r.scenario.path.string().c_str(), r.scenario.files);
      } else {
        std::printf("listing: %s not written\n", r.scenario.path.string().c_str());
      }
    } else if (r.scenario.written) {
      std::printf(
          "scenario: %s: %d files, %d code records, %d text records, %d texts, "
          "%d records over %zu bytes\n",
          r.scenario.path.string().c_str(), r.scenario.files, r.scenario.code_records,
          r.scenario.text_records, r.scenario.texts, r.scenario.oversize, kPalmRecordLimit);
    } else {
      std::printf("scenario: %s not written\n", (out / "ulvseen.pdb").string().c_str());
    }
  }
  if (r.images.ran) {
    const ImageSummary& s = r.images;
    if (s.written) {
      std::printf(
          "images: %s: %d records, %d placeholders (%d missing, %d not a picture file, "
          "%d too large, %d damaged), %d records over %zu bytes\n",
          s.path.string().c_str(), s.records, s.missing + s.not_picture + s.too_large + s.damaged,
          s.missing, s.not_picture, s.too_large, s.damaged, s.oversize, kPalmRecordLimit);
    } else {
      std::printf("images: %s not written\n", (out / "ulvpdt.pdb").string().c_str());
    }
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

  const auto game = ExistingGameFolder(o.game);
  if (IsAcceptedDisplayMode(mode) && !game) {
    std::fprintf(stderr, "zodader: no game folder or gameexe.ini at '%s'\n", o.game.c_str());
    return kExitUsage;
  }

  JobResult r;
  {
    const StopSignals signals(&job.CancelRequested);
    // A missing output folder is made (the dialog only offers existing ones); if
    // it cannot be, the converters report the database they cannot create.
    std::error_code ec;
    if (IsAcceptedDisplayMode(mode)) fs::create_directories(o.out, ec);
    job.StartOrCancelJob(mode, scope, game.value_or(fs::path()), fs::path(o.out));
    if (!worker) return kExitUsage;  // the mode was refused
    worker->join();
    r = job.last_result();
  }

  if (r.folder_busy) return kExitWriteFailed;
  PrintSummary(r, fs::path(o.out));
  if (r.cancelled) return kExitCancelled;
  const bool failed =
      (r.scenario.ran && !r.scenario.written) || (r.images.ran && !r.images.written);
  return failed ? kExitWriteFailed : kExitOk;
}

}  // namespace

fs::path GameFolderFrom(const std::string& arg) {
  return ExistingGameFolder(arg).value_or(fs::path(arg));
}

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
  std::vector<std::string> scopes;
  for (const auto& row : ScopeTable) scopes.emplace_back(row.cli_name);
  cmd->add_option("--scope", opts->scope, "all, scenario or images (default all)")
      ->check(CLI::IsMember(scopes));
  cmd->add_flag("--listing", opts->listing,
                "Write the developer listing ../seen.dmp instead of the scenario database");
  cmd->add_option("--threads", opts->threads, "Worker threads for pictures (default: all cores)");
  cmd->callback([opts, status] { *status = RunConvert(*opts); });
}

}  // namespace zodader::cli
