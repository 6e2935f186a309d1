#include "app/cli/terminal_ui.h"

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zodader::cli {

std::string ShiftJisToUtf8(std::string_view sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(sjis);
  std::string out;
  std::string in(sjis);
  char* inp = in.data();
  size_t inleft = in.size();
  char buf[1024];
  while (inleft > 0) {
    char* outp = buf;
    size_t outleft = sizeof buf;
    const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    out.append(buf, static_cast<size_t>(outp - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte that is not Shift-JIS: show it as '?' and go on.
      out.push_back('?');
      ++inp;
      --inleft;
    }
  }
  iconv_close(cd);
  return out;
}

std::string Utf8ToShiftJis(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::string out;
  std::string in(utf8);
  char* inp = in.data();
  size_t inleft = in.size();
  char buf[1024];
  while (inleft > 0) {
    char* outp = buf;
    size_t outleft = sizeof buf;
    const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    out.append(buf, static_cast<size_t>(outp - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // One '?' for the whole character: its lead byte and its continuation bytes.
      out.push_back('?');
      do {
        ++inp;
        --inleft;
      } while (inleft > 0 && (static_cast<unsigned char>(*inp) & 0xC0) == 0x80);
    }
  }
  iconv_close(cd);
  return out;
}

std::string TerminalUi::PathText(const std::filesystem::path& path) {
  return Utf8ToShiftJis(path.string());
}

TerminalUi::TerminalUi(bool listing_key)
    : interactive_(isatty(STDERR_FILENO) != 0), listing_key_(listing_key) {}

void TerminalUi::ClearLine() {
  if (line_shown_) {
    std::fputs("\r\033[K", stderr);
    line_shown_ = false;
  }
}

void TerminalUi::Redraw(bool force) {
  if (!interactive_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && line_shown_ && now - last_draw_ < std::chrono::milliseconds(50)) return;
  last_draw_ = now;
  std::fprintf(stderr, "\r\033[K%6s  %s", percent_.c_str(), ShiftJisToUtf8(status_).c_str());
  std::fflush(stderr);
  line_shown_ = true;
}

void TerminalUi::SetProgressPosition(int) {}

void TerminalUi::SetPercentText(std::string_view text) {
  std::lock_guard lock(mutex_);
  percent_ = std::string(text);
  Redraw(percent_ == "100.0%");
}

void TerminalUi::SetStatus(std::string_view text) {
  std::lock_guard lock(mutex_);
  status_ = std::string(text);
  Redraw();
}

void TerminalUi::ShowMessage(std::string_view text) {
  std::lock_guard lock(mutex_);
  ClearLine();
  std::fprintf(stderr, "%s\n", ShiftJisToUtf8(text).c_str());
  std::fflush(stderr);
  Redraw();
}

void TerminalUi::ShowResult(std::string_view text) {
  std::lock_guard lock(mutex_);
  ClearLine();
  std::fprintf(stdout, "%s\n", ShiftJisToUtf8(text).c_str());
  std::fflush(stdout);
}

void TerminalUi::Diagnostic(std::string_view utf8) {
  std::lock_guard lock(mutex_);
  ClearLine();
  std::fprintf(stderr, "zodader: %.*s\n", static_cast<int>(utf8.size()), utf8.data());
  std::fflush(stderr);
  Redraw();
}

}  // namespace zodader::cli
