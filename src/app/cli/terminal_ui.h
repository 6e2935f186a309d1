// The job's user-interface operations on a terminal: one progress line on
// standard error, message boxes as lines on standard error, results on standard
// output. Shift-JIS texts are converted to UTF-8 for the terminal.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "job/context.h"

namespace zodader::cli {

std::string ShiftJisToUtf8(std::string_view sjis);
// UTF-8 to Shift-JIS; a character that Shift-JIS lacks becomes '?'.
std::string Utf8ToShiftJis(std::string_view utf8);

class TerminalUi : public UserInterface {
 public:
  explicit TerminalUi(bool listing_key = false);
  void SetProgressPosition(int position) override;
  void SetPercentText(std::string_view text) override;
  void SetStatus(std::string_view text) override;
  void SetStartCaption(std::string_view) override {}
  void SetCursor(CursorKind) override {}
  void ShowMessage(std::string_view text) override;
  void ShowResult(std::string_view text) override;
  bool ListingKeyHeld() override { return listing_key_; }
  void Diagnostic(std::string_view utf8) override;
  std::string PathText(const std::filesystem::path& path) override;

 private:
  // Redraws at most every 50 ms unless `force`: a terminal write per picture
  // would cost more than the conversion itself.
  void Redraw(bool force = false);
  void ClearLine();

  std::mutex mutex_;
  bool interactive_;
  bool listing_key_;
  bool line_shown_ = false;
  std::string percent_ = "0.0%";
  std::string status_;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace zodader::cli
