/*
 * Puts a job's messages, progress line and result on the terminal. Operations that touch the
 * shared state take mutex_ and then use Line, Redraw and ClearLine, which expect it held. The
 * mutex is not recursive, so ShowMessage and ShowFailure leave the locking to Error, which they
 * end in. The progress line is drawn from the last percentage and step, wiped before a message is
 * written and drawn again below it.
 */
#include "app/cli/terminal_ui.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/cli/console.h"
#include "app/outcome.h"
#include "common/characters.h"
#include "common/texts.h"

namespace zodader::cli {

namespace {

// The length of the printable character at text[i]: ASCII, the tab, or a
// well-formed UTF-8 sequence other than a C1 control (U+0080..U+009F); else 0.
size_t PrintableUtf8Length(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if ((c >= 0x20 && c < 0x7F) || c == '\t') return 1;
  // U+0080..U+009F are encoded as C2 80..C2 9F: C2 85 gives 0 here, while C2 A0 goes on to the
  // sequence check.
  if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return 0;
  return Utf8SequenceLength(text, i);
}

}  // namespace

std::string TerminalSafe(std::string_view text, TextBytes bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t keep = 0;
    switch (bytes) {
      case TextBytes::kAscii:
        keep = c >= 0x20 && c < 0x7F ? 1 : 0;
        break;
      case TextBytes::kUtf8:
        keep = PrintableUtf8Length(text, i);
        break;
      case TextBytes::kShiftJis:
        // Bytes are judged one by one: the lead and trail bytes of a two-byte character each pass
        // on their own.
        keep = (c >= 0x20 && c != 0x7F) || c == '\t' ? 1 : 0;
        break;
    }
    if (keep > 0) {
      out.append(text.substr(i, keep));
      i += keep;
    } else {
      // Only this one byte is escaped, 0x1B as \x1b, and the scan resumes at the next, so a valid
      // character after a broken byte survives.
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
      ++i;
    }
  }
  return out;
}

std::string TerminalSafeLines(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const size_t end = std::min(utf8.find('\n'), utf8.size());
    out += TerminalSafe(utf8.substr(0, end), TextBytes::kUtf8);
    if (end < utf8.size()) out.push_back('\n');
    // The last line may lack its newline. For "a\nb" the first pass removes 2 bytes; the second
    // finds end = 1 and removes 1, since removing end + 1 would run past the view.
    utf8.remove_prefix(std::min(end + 1, utf8.size()));
  }
  return out;
}

std::string TerminalUi::PathText(const std::filesystem::path& path) {
  return Utf8ToShiftJis(path.string());
}

std::string ErrorText(int error) {
  return error == 0 ? std::string() : std::string(std::strerror(error));
}

std::string EnglishMessage(std::string_view sjis) {
  const MessageWords words = WordsOf(sjis);
  // Without a Japanese part the English words go out unconverted.
  if (words.japanese.empty()) return words.english;
  return ShiftJisToUtf8(words.english) + " (" + ShiftJisToUtf8(words.japanese) + ")";
}

TerminalUi::TerminalUi() : TerminalUi(Options{}) {}

TerminalUi::TerminalUi(const Options& options)
    : options_(options),
      interactive_(IsTerminal(stderr) && options.verbosity != Verbosity::kQuiet) {}

void TerminalUi::ClearLine() {
  // Set only by a draw, so no escape sequence reaches a standard error that is not a terminal.
  if (line_shown_) {
    std::fputs("\r\033[K", stderr);
    line_shown_ = false;
  }
}

void TerminalUi::Redraw(bool force) {
  if (!interactive_ || step_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  // A skipped draw loses nothing, as the next one shows the newest values: of calls at 0, 30 and
  // 60 ms, the one at 30 is dropped.
  if (!force && line_shown_ && now - last_draw_ < std::chrono::milliseconds(50)) return;
  last_draw_ = now;
  std::fprintf(stderr, "\r\033[K%6s  %s", percent_.c_str(), step_.c_str());
  std::fflush(stderr);
  line_shown_ = true;
}

void TerminalUi::Line(std::string_view level, std::string_view utf8) {
  ClearLine();
  // Messages carry names from the game (pictures, archive entries): one line,
  // escaped, so that they cannot drive the terminal or forge further lines.
  const std::string shown = TerminalSafe(utf8, TextBytes::kUtf8);
  std::fprintf(stderr, "zodader: %.*s: %s\n", static_cast<int>(level.size()), level.data(),
               shown.c_str());
  std::fflush(stderr);
  Redraw(true);
}

void TerminalUi::SetProgressPosition(int) {}

void TerminalUi::SetPercentText(std::string_view text) {
  std::lock_guard lock(mutex_);
  percent_ = std::string(text);
  // The final percentage is forced out, because no later call may come to replace a skipped draw.
  Redraw(percent_ == "100.0%");
}

void TerminalUi::Step(std::string_view phase, int done, int total, std::string_view file) {
  std::lock_guard lock(mutex_);
  step_ = std::string(phase) + " " + std::to_string(done) + "/" + std::to_string(total) + "  " +
          std::string(file);
  Redraw();
}

void TerminalUi::ShowMessage(std::string_view text) {
  Error(EnglishMessage(text));
}

void TerminalUi::ShowFailure(std::string_view message, const std::filesystem::path& path,
                             int error) {
  // "PATH: cannot write ulvpdt.pdb: Permission denied (ulvpdt.pdbの作成に失敗しました)"
  const MessageWords words = WordsOf(message);
  const std::string english =
      words.japanese.empty() ? words.english : ShiftJisToUtf8(words.english);
  std::string line = FailureEnglish(english, path.string(), error);
  if (!words.japanese.empty()) line += " (" + ShiftJisToUtf8(words.japanese) + ")";
  Error(line);
}

void TerminalUi::ShowUnclosedExpression(const UnclosedExpression& notice) {
  char at[64];
  // At most 27 bytes with a 32-bit offset: 16 of text, 8 digits, 2 more and the terminator.
  std::snprintf(at, sizeof at, ": file offset 0x%X: ", notice.offset);
  Warning(notice.file + at + "an expression does not close (level!=0)");
}

void TerminalUi::ShowResult(std::string_view) {
  // The command prints the result itself, after the summary (PrintResult).
  std::lock_guard lock(mutex_);
  ClearLine();
}

void TerminalUi::PrintResult(std::string_view text) {
  std::lock_guard lock(mutex_);
  // Wiped before the early return, so that JSON output does not leave a progress line behind
  // either.
  ClearLine();
  if (options_.json || options_.verbosity == Verbosity::kQuiet) return;
  std::fprintf(stdout, "%s\n", TerminalSafeLines(ShiftJisToUtf8(text)).c_str());
  std::fflush(stdout);
}

void TerminalUi::Diagnostic(std::string_view utf8) {
  Warning(utf8);
}

void TerminalUi::Detail(std::string_view utf8) {
  if (options_.verbosity != Verbosity::kVerbose) return;
  std::lock_guard lock(mutex_);
  Line("note", utf8);
}

void TerminalUi::Error(std::string_view utf8) {
  std::lock_guard lock(mutex_);
  // Kept unescaped, and shown at every verbosity.
  errors_.emplace_back(utf8);
  Line("error", utf8);
}

void TerminalUi::Warning(std::string_view utf8) {
  std::lock_guard lock(mutex_);
  // Recorded before the quiet check, so a warning that is not shown can still be listed by
  // warnings().
  warnings_.emplace_back(utf8);
  if (options_.verbosity == Verbosity::kQuiet) return;
  Line("warning", utf8);
}

std::vector<std::string> TerminalUi::errors() const {
  // The copy is made under the lock, as another thread may still be appending.
  std::lock_guard lock(mutex_);
  return errors_;
}

std::vector<std::string> TerminalUi::warnings() const {
  std::lock_guard lock(mutex_);
  return warnings_;
}

}  // namespace zodader::cli
