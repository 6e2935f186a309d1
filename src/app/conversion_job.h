// The conversion job: the display-mode and scope tables, the start button's
// state machine and the worker's body, which runs the converters each scope
// plans. The one place that names the converters. Portable: the command line
// and the Win32 dialog each realise `JobUserInterface` and drive
// `StartOrCancelJob` / `RunConversionJob`.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "image/convert_images.h"
#include "job/context.h"

namespace zodader {

enum class CursorKind { Arrow, Wait };

// What the job asks of a front end beyond the converters' operations
// (UserInterface, job/context.h). Called on the worker thread, like those.
class JobUserInterface : public UserInterface {
 public:
  virtual void SetStartCaption(std::string_view text) = 0;
  virtual void SetCursor(CursorKind cursor) = 0;
  // The job's result box ("変換終了しました" / "変換中止しました"); a message box too
  // unless the front end shows results elsewhere.
  virtual void ShowResult(std::string_view text) { ShowMessage(text); }
  // Is the developer-listing key (D) held as the scenario conversion starts?
  virtual bool ListingKeyHeld() { return false; }
  // An expression of the listing that does not close: the "level!=0" message
  // by default.
  virtual void ShowUnclosedExpression(const UnclosedExpression& notice);
};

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

// The converters, each run with its share of the progress range. The image
// converter also gets the pictures started before the scenario conversion
// (null when none were).
using ImageConverter =
    std::function<ImageSummary(const ConversionContext&, ProgressSpan, PictureWork* started)>;
using ScenarioConverter = std::function<ScenarioSummary(const ConversionContext&, ProgressSpan)>;
// Starts converting the pictures before the scenario conversion of scope all,
// for the image converter to take them (StartPictureConversion).
using PictureStarter = std::function<StartedPictures(const ConversionContext&)>;

struct JobResult {
  bool cancelled = false;
  bool folder_busy = false;  // another conversion holds the output folder: nothing ran
  ScenarioSummary scenario;
  ImageSummary images;
  int32_t scope = kScopeAll;
  bool wants_scenario = false;  // the scope runs a scenario converter
  bool wants_images = false;    // the scope runs an image converter
  // Why nothing ran: the output folder busy, not writable or not lockable.
  FailureCause refused{};
  // The text the job showed as its result (Shift-JIS, app/outcome.h).
  std::string result_text{};
};

// One job at a time: the start button's state machine and the worker's body.
class ConversionJob {
 public:
  // Starts `worker` (the thread the front end creates) with the job body;
  // returns false when no thread could be started.
  using ThreadStarter = std::function<bool(std::function<void()> body)>;

  ConversionJob(JobUserInterface& ui, ThreadStarter start_thread);

  // The converters run by the job; defaults are the real ones, with the
  // pictures started before the scenario conversion. Converters set here get
  // no such start unless `start_pictures` is given.
  void SetConverters(ScenarioConverter scenario, ImageConverter images,
                     PictureStarter start_pictures = nullptr);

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

  // The job's two shared flags. The converters read the cancel flag through
  // their context (IsCancelRequested, PollCancel); the Ctrl-C handler of the
  // command line sets it directly.
  std::atomic<int> JobBusy{0};
  std::atomic<int> CancelRequested{0};

 private:
  JobUserInterface& ui_;
  ThreadStarter start_thread_;
  ScenarioConverter scenario_;
  ImageConverter images_;
  PictureStarter start_pictures_;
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

// The job's scenario step (its default scenario converter): unpacks the archive,
// then writes the developer listing when the D key is held at that moment, the
// scenario database otherwise. Shows the listing's notices, then its failure
// if it had one, on `ui` (the job's user interface, as `ctx.ui`; may be null).
ScenarioSummary RunScenarioStep(const ConversionContext& ctx, ProgressSpan span,
                                JobUserInterface* ui);

}  // namespace zodader
