// The job context: what every converter receives from the conversion job (the
// settings, copies of the two folders, the cancel flag, the worker count) and
// the small user-interface contract through which it talks back. It sits below
// every converter and knows none of them; the conversion job itself
// (app/conversion_job.h) and the front ends sit above them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zodader {

struct ConversionSettings {
  int32_t DisplayMode = 0x10;
  int32_t ConversionScope = 0;
};

// A converter's share of the 0..1000 progress range.
struct ProgressSpan {
  int32_t span;
  int32_t base;
};

// The user-interface operations every converter uses. Every call may come from
// the worker thread and returns once the front end has shown it. Texts are
// Shift-JIS bytes unless noted otherwise. What only the conversion job asks of
// a front end is in JobUserInterface (app/conversion_job.h).
class UserInterface {
 public:
  virtual ~UserInterface() = default;
  virtual void SetProgressPosition(int position) = 0;      // 0..100
  virtual void SetPercentText(std::string_view text) = 0;  // ASCII, e.g. "53.7%"
  virtual void SetStatus(std::string_view text) = 0;
  // Modal box captioned "zodader" with one OK button; returns when dismissed.
  virtual void ShowMessage(std::string_view text) = 0;
  // A failure shown as ShowMessage(message) shows it; `path` is the file or
  // folder at fault and `error` the system's error number (0: none), for a
  // front end that says more than the fixed text.
  virtual void ShowFailure(std::string_view message, const std::filesystem::path& /*path*/,
                           int /*error*/) {
    ShowMessage(message);
  }
  // Where a converter is: `phase` ("scenario pass 1", "pictures", ...), `done`
  // of `total` units, the file in hand. ASCII; alongside SetStatus, which shows
  // the converters' own status texts.
  virtual void Step(std::string_view /*phase*/, int /*done*/, int /*total*/,
                    std::string_view /*file*/) {}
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
// `text` with its last "%s" replaced by `with` (a format's second hole, once
// WithPath has filled the first).
std::string FillLastHole(std::string_view text, std::string_view with);

// Why a database was not written: the failure message shown for it, as the
// front end was given it.
struct FailureCause {
  std::string message;         // Shift-JIS, the message box's text
  std::filesystem::path path;  // the file or folder at fault (empty: none)
  int error = 0;               // the system's error number (0: none)
  bool empty() const { return message.empty(); }
};

// What a converter tells its caller besides the user-interface calls.
struct ImageSummary {
  bool ran = false;
  bool written = false;
  int records = 0;
  int missing = 0;           // no such picture file
  int unreadable = 0;        // a picture file that cannot be read (no permission, I/O error)
  int not_picture = 0;       // not a PDT file
  int too_large = 0;         // over the pixel buffer or the record header
  int damaged = 0;           // stream that would leave its buffers
  int oversize = 0;          // records past kPalmRecordLimit (written all the same)
  bool no_pictures = false;  // not one picture could be read: nothing written
  std::filesystem::path path;
  FailureCause cause{};  // why nothing was written (empty when written or cancelled)
};

// An expression of a scenario file that does not close (the listing's
// "level!=0"): the file's name and the file offset of its instruction.
struct UnclosedExpression {
  std::string file;
  uint32_t offset = 0;
  bool operator==(const UnclosedExpression&) const = default;
};

struct ScenarioSummary {
  bool ran = false;
  bool written = false;
  bool listing = false;
  int files = 0;          // files of the table converted (or listed) from the archive
  int missing_files = 0;  // files of the table not in the archive, converted (listed) as empty
  int code_records = 0;
  int text_records = 0;
  int texts = 0;
  int oversize = 0;  // code or text records past kPalmRecordLimit (written all the same)
  bool archive_unreadable = false;  // nothing converted, nothing written
  int skipped_entries = 0;          // archive entries refused or not unpacked
  std::filesystem::path path;
  std::filesystem::path working_folder;  // where the listing left the unpacked files
  // The listing's notices, in the order met, for the job to show; and when it
  // could not write seen.dmp, the system's error number (0: none known).
  std::vector<UnclosedExpression> unclosed_expressions;
  int listing_error = 0;
  FailureCause cause{};  // why nothing was written (empty when written or cancelled)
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
};

void ReportProgress(const ConversionContext& ctx, int32_t value);
void ReportStatus(const ConversionContext& ctx, std::string_view text);
// Tells the front end the phase, how far it is and the file in hand.
void ReportStep(const ConversionContext& ctx, std::string_view phase, size_t done, size_t total,
                std::string_view file);
// The message box (Shift-JIS), and the diagnostic channel (UTF-8); nothing
// without a user interface. Both answer what they showed, for a converter to
// keep as the cause of a database it does not write.
FailureCause ShowMessageBox(const ConversionContext& ctx, std::string_view text);
// A failure's message box, with the file or folder at fault and the system's
// error number (0: none) for a front end that says more (ShowFailure).
FailureCause ShowFailureBox(const ConversionContext& ctx, std::string_view text,
                            const std::filesystem::path& path, int error);
void ReportDiagnostic(const ConversionContext& ctx, std::string_view utf8);
void ReportDetail(const ConversionContext& ctx, std::string_view utf8);
// Answers whether a cancel was requested; on a single usable core it first
// yields the rest of the time slice, so that the front end can run.
bool PollCancel(const ConversionContext& ctx);
inline bool IsCancelRequested(const ConversionContext& ctx) {
  return ctx.cancel_requested != nullptr && ctx.cancel_requested->load() != 0;
}

// "%d.%d%%" of a per-mille value.
std::string FormatPercent(int32_t value);

}  // namespace zodader
