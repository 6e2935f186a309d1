// The job's user-interface operations on a terminal. Standard error carries the
// progress line (only when it is a terminal) and one line per error or warning,
// "zodader: error: ..." / "zodader: warning: ...", in English, with the
// dialog's own Japanese text where it has one; standard output the result.
// Shift-JIS texts are converted to UTF-8 for the terminal.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/shift_jis.h"
#include "app/conversion_job.h"

namespace zodader::cli {

// What the bytes of a text read from an input file are meant to be.
enum class TextBytes {
  kAscii,     // a fixed ASCII field (a database's name, type and creator)
  kUtf8,      // UTF-8 (texts converted for the terminal, English lines)
  kShiftJis,  // Shift-JIS kept as it is (--sjis)
};

// Text from an input file made safe for a terminal: a database or archive must
// not be able to move the cursor, retitle the window or hide lines. Control
// bytes other than the tab (a listing's columns), and DEL, become \xNN; with
// kUtf8 so do the C1 controls U+0080..U+009F and every byte that is not part of
// a valid sequence; with kAscii every byte outside printable ASCII (the tab
// too). Shift-JIS bytes of two-byte characters never are control bytes, so
// kShiftJis keeps the text's characters whole.
std::string TerminalSafe(std::string_view text, TextBytes bytes);
// UTF-8 lines, each made safe, with their line ends kept.
std::string TerminalSafeLines(std::string_view utf8);

enum class Verbosity { kQuiet, kNormal, kVerbose };

// "Permission denied" for an error number, "" for 0.
std::string ErrorText(int error);

// The English line for one of the dialog's fixed texts (Shift-JIS), without
// the "zodader: error: " in front: the text itself when it is English, else
// what it says in English followed by the Japanese text in UTF-8.
std::string EnglishMessage(std::string_view sjis);

class TerminalUi : public JobUserInterface {
 public:
  struct Options {
    bool listing_key = false;
    Verbosity verbosity = Verbosity::kNormal;
    bool json = false;  // the result goes into the JSON object, not on standard output
  };
  TerminalUi();
  explicit TerminalUi(const Options& options);

  void SetProgressPosition(int position) override;
  void SetPercentText(std::string_view text) override;
  void SetStatus(std::string_view) override {}  // the progress line shows Step instead
  void SetStartCaption(std::string_view) override {}
  void SetCursor(CursorKind) override {}
  void ShowMessage(std::string_view text) override;
  void ShowFailure(std::string_view message, const std::filesystem::path& path, int error) override;
  void ShowUnclosedExpression(const UnclosedExpression& notice) override;
  void Step(std::string_view phase, int done, int total, std::string_view file) override;
  // Clears the progress line; the result itself is printed by PrintResult,
  // after the summary, as the last line of standard output.
  void ShowResult(std::string_view text) override;
  // The job's result text (Shift-JIS) on standard output, unless quiet or JSON.
  void PrintResult(std::string_view text);
  bool ListingKeyHeld() override { return options_.listing_key; }
  void Diagnostic(std::string_view utf8) override;
  void Detail(std::string_view utf8) override;

  // An error or a warning of the front end itself, UTF-8, without the prefix.
  void Error(std::string_view utf8);
  void Warning(std::string_view utf8);

  // Everything said so far, for the JSON object (UTF-8, without prefixes).
  std::vector<std::string> errors() const;
  std::vector<std::string> warnings() const;
  std::string PathText(const std::filesystem::path& path) override;

 private:
  void Line(std::string_view level, std::string_view utf8);  // with mutex_ held
  // Redraws at most every 50 ms unless `force`: a terminal write per picture
  // would cost more than the conversion itself.
  void Redraw(bool force = false);
  void ClearLine();

  mutable std::mutex mutex_;
  Options options_;
  bool interactive_;
  bool line_shown_ = false;
  std::string percent_ = "0.0%";
  std::string step_;
  std::chrono::steady_clock::time_point last_draw_{};
  std::vector<std::string> errors_;
  std::vector<std::string> warnings_;
};

}  // namespace zodader::cli
