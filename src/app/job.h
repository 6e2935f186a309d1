// The conversion job: the settings a job runs with, the progress spans, the two
// shared flags, and the small user-interface contract through which every
// converter talks back. Portable: the command line and the Win32 dialog each
// realise `UserInterface` and drive `StartOrCancelJob` / `RunConversionJob`.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zodader {

// Item values of the display-mode list. Bit 7 selects the 320 x 320 screen,
// bits 4-6 the colour depth class (only class 1, 8-bit colour, is produced).
struct DisplayModeRow {
  std::string_view label;
  int32_t value;
  bool accepted;
  std::string_view cli_name;  // the command line's name for the row
};
inline constexpr std::array<DisplayModeRow, 5> DisplayModeTable{{
    {"160x160 , 4bpp(monochrome)", 0x00, false, "160x160-4bpp"},
    {"160x160 , 8bpp(color)", 0x10, true, "160x160-8bpp"},
    {"160x160 , 16bpp(color)", 0x20, false, "160x160-16bpp"},
    {"320x320 , 8bpp(color)", 0x90, true, "320x320-8bpp"},
    {"320x320 , 16bpp(color)", 0xA0, false, "320x320-16bpp"},
}};
inline constexpr int kInitialDisplayModeRow = 1;

struct ScopeRow {
  std::string_view label;  // Shift-JIS
  int32_t value;
  std::string_view cli_name;
};
extern const std::array<ScopeRow, 3> ScopeTable;
inline constexpr int kInitialScopeRow = 0;

inline constexpr int32_t kScopeAll = 0;
inline constexpr int32_t kScopeScenario = 1;
inline constexpr int32_t kScopeImages = 2;

struct ConversionSettings {
  int32_t DisplayMode = 0x10;
  int32_t ConversionScope = 0;
};

// A converter's share of the 0..1000 progress range.
struct ProgressSpan {
  int32_t span;
  int32_t base;
};

enum class CursorKind { Arrow, Wait };

// User-interface operations. Every call may come from the worker thread and
// returns once the front end has shown it. Texts are Shift-JIS bytes unless
// noted otherwise.
class UserInterface {
 public:
  virtual ~UserInterface() = default;
  virtual void SetProgressPosition(int position) = 0;      // 0..100
  virtual void SetPercentText(std::string_view text) = 0;  // ASCII, e.g. "53.7%"
  virtual void SetStatus(std::string_view text) = 0;
  virtual void SetStartCaption(std::string_view text) = 0;
  virtual void SetCursor(CursorKind cursor) = 0;
  // Modal box captioned "zodader" with one OK button; returns when dismissed.
  virtual void ShowMessage(std::string_view text) = 0;
  // The job's result box ("変換終了しました" / "変換中止しました"); a message box too
  // unless the front end shows results elsewhere.
  virtual void ShowResult(std::string_view text) { ShowMessage(text); }
  // Is the developer-listing key (D) held as the scenario conversion starts?
  virtual bool ListingKeyHeld() { return false; }
  // Extra diagnostics that the original kept silent (refused archive entries,
  // oversized records). UTF-8; a front end may ignore them.
  virtual void Diagnostic(std::string_view /*utf8*/) {}
};

// What a converter tells its caller besides the user-interface calls.
struct ImageSummary {
  bool ran = false;
  bool written = false;
  int records = 0;
  int missing = 0;      // no such picture file
  int not_picture = 0;  // not a PDT file
  int too_large = 0;    // over the pixel buffer or the record header
  int damaged = 0;      // stream that would leave its buffers
  int oversize = 0;     // records past kPalmRecordLimit (written all the same)
  std::filesystem::path path;
};

struct ScenarioSummary {
  bool ran = false;
  bool written = false;
  bool listing = false;
  int files = 0;
  int code_records = 0;
  int text_records = 0;
  int texts = 0;
  int oversize = 0;  // code or text records past kPalmRecordLimit (written all the same)
  int skipped_entries = 0;  // archive entries refused or not unpacked
  std::filesystem::path path;
};

// Everything one job reads and shares. The folders are copies taken when the
// job starts, so choosing another folder during a job cannot change its input
// or output.
struct ConversionContext {
  ConversionSettings settings;
  std::filesystem::path game_folder;
  std::filesystem::path output_folder;
  std::atomic<int>* cancel_requested = nullptr;
  UserInterface* ui = nullptr;
  unsigned worker_threads = 0;  // 0: one per hardware thread
};

void ReportProgress(const ConversionContext& ctx, int32_t value);
void ReportStatus(const ConversionContext& ctx, std::string_view text);
// Yields the rest of the time slice, then answers whether a cancel was requested.
bool PollCancel(const ConversionContext& ctx);
inline bool CancelRequested(const ConversionContext& ctx) {
  return ctx.cancel_requested != nullptr && ctx.cancel_requested->load() != 0;
}

// "%d.%d%%" of a per-mille value.
std::string FormatPercent(int32_t value);

// The converters, each run with its share of the progress range.
using ImageConverter = std::function<ImageSummary(const ConversionContext&, ProgressSpan)>;
using ScenarioConverter = std::function<ScenarioSummary(const ConversionContext&, ProgressSpan)>;

struct JobResult {
  bool cancelled = false;
  ScenarioSummary scenario;
  ImageSummary images;
};

// One job at a time: the start button's state machine and the worker's body.
class ConversionJob {
 public:
  // Starts `worker` (the thread the front end creates) with the job body;
  // returns false when no thread could be started.
  using ThreadStarter = std::function<bool(std::function<void()> body)>;

  ConversionJob(UserInterface& ui, ThreadStarter start_thread);

  // The converters run by the job; defaults are the real ones.
  void SetConverters(ScenarioConverter scenario, ImageConverter images);

  // Start button pressed with the rows' item values and the folders of the dialog.
  void StartOrCancelJob(int32_t display_mode, int32_t scope,
                        const std::filesystem::path& game_folder,
                        const std::filesystem::path& output_folder);

  // The worker's body. Public so front ends that run it on their own thread
  // (or tests) can call it directly after StartOrCancelJob has accepted a job.
  void RunConversionJob();

  bool busy() const { return JobBusy.load() != 0; }
  void RequestCancel() { CancelRequested.store(1); }
  const JobResult& last_result() const { return last_result_; }
  const ConversionSettings& settings() const { return settings_; }
  void set_worker_threads(unsigned n) { worker_threads_ = n; }

  std::atomic<int> JobBusy{0};
  std::atomic<int> CancelRequested{0};

 private:
  UserInterface& ui_;
  ThreadStarter start_thread_;
  ScenarioConverter scenario_;
  ImageConverter images_;
  ConversionSettings settings_;
  std::filesystem::path game_folder_;
  std::filesystem::path output_folder_;
  unsigned worker_threads_ = 0;
  JobResult last_result_;
};

// The spans each scope gives its converters, in running order.
struct ScopePlan {
  bool run_scenario;
  ProgressSpan scenario;
  bool run_images;
  ProgressSpan images;
};
ScopePlan PlanForScope(int32_t scope);

bool IsAcceptedDisplayMode(int32_t display_mode);

}  // namespace zodader
