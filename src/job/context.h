// The job context: what every converter receives from the conversion job (the
// settings, copies of the two folders, the cancel flag, the worker count) and
// the small user-interface contract through which it talks back. It sits below
// every converter; the job itself (app/job.h) and the front ends sit above them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zodader {

class PictureWork;  // pictures converted ahead of the image converter (image/convert_images.h)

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
  // A failure shown as ShowMessage(message) shows it; `path` is the file or
  // folder at fault and `error` the system's error number (0: none), for a
  // front end that says more than the fixed text.
  virtual void ShowFailure(std::string_view message, const std::filesystem::path& /*path*/,
                           int /*error*/) {
    ShowMessage(message);
  }
  // The listing met an expression that does not close in `file` at the file
  // offset `offset`: the "level!=0" message by default.
  virtual void UnclosedExpression(std::string_view file, uint32_t offset);
  // Where a converter is: `phase` ("scenario pass 1", "pictures", ...), `done`
  // of `total` units, the file in hand. ASCII; alongside SetStatus, which shows
  // the converters' own status texts.
  virtual void Step(std::string_view /*phase*/, int /*done*/, int /*total*/,
                    std::string_view /*file*/) {}
  // Is the developer-listing key (D) held as the scenario conversion starts?
  virtual bool ListingKeyHeld() { return false; }
  // Diagnostics beyond the message boxes (refused archive entries, oversized
  // records). UTF-8; a front end may ignore them.
  virtual void Diagnostic(std::string_view /*utf8*/) {}
  // Finer detail than a diagnostic, for a front end asked to say more (which
  // picture became a placeholder and why). UTF-8.
  virtual void Detail(std::string_view /*utf8*/) {}
  // A path as it goes into a message text (Shift-JIS). The default keeps ASCII
  // and shows every other character as '?'.
  virtual std::string PathText(const std::filesystem::path& path);
};

// `format` (Shift-JIS) with its "%s" replaced by the path as `ui` shows it.
std::string WithPath(UserInterface* ui, std::string_view format, const std::filesystem::path& path);

// What a converter tells its caller besides the user-interface calls.
struct ImageSummary {
  bool ran = false;
  bool written = false;
  int records = 0;
  int missing = 0;           // no such picture file
  int not_picture = 0;       // not a PDT file
  int too_large = 0;         // over the pixel buffer or the record header
  int damaged = 0;           // stream that would leave its buffers
  int oversize = 0;          // records past kPalmRecordLimit (written all the same)
  bool no_pictures = false;  // not one picture could be read: nothing written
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
  bool archive_unreadable = false;  // nothing converted, nothing written
  int skipped_entries = 0;          // archive entries refused or not unpacked
  std::filesystem::path path;
  std::filesystem::path working_folder;  // where the listing left the unpacked files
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
  unsigned worker_threads = 0;  // 0: one per usable core
  // Pictures the job started converting before the scenario conversion, for
  // the image converter to take its records from; none: it converts them itself.
  PictureWork* pictures = nullptr;
};

void ReportProgress(const ConversionContext& ctx, int32_t value);
void ReportStatus(const ConversionContext& ctx, std::string_view text);
// Tells the front end the phase, how far it is and the file in hand.
void ReportStep(const ConversionContext& ctx, std::string_view phase, size_t done, size_t total,
                std::string_view file);
// The message box (Shift-JIS), and the diagnostic channel (UTF-8); nothing
// without a user interface.
void ShowMessageBox(const ConversionContext& ctx, std::string_view text);
// A failure's message box, with the file or folder at fault and the system's
// error number (0: none) for a front end that says more (ShowFailure).
void ShowFailureBox(const ConversionContext& ctx, std::string_view text,
                    const std::filesystem::path& path, int error);
void ReportDiagnostic(const ConversionContext& ctx, std::string_view utf8);
void ReportDetail(const ConversionContext& ctx, std::string_view utf8);
// Yields the rest of the time slice, then answers whether a cancel was requested.
bool PollCancel(const ConversionContext& ctx);
inline bool IsCancelRequested(const ConversionContext& ctx) {
  return ctx.cancel_requested != nullptr && ctx.cancel_requested->load() != 0;
}

// "%d.%d%%" of a per-mille value.
std::string FormatPercent(int32_t value);

}  // namespace zodader
