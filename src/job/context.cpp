/*
 * Carries a converter's progress, status, failures and diagnostics to the front end held in the
 * context, and builds the texts they need. The reporting calls pass straight through to `ctx.ui`
 * and return at once when it is null, so a job can run without a front end. The two message box
 * functions still return their cause then.
 */
#include "job/context.h"

#include <cstdio>
#include <thread>

#include "common/parallel.h"

namespace zodader {

std::string FormatPercent(int32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%d%%", value / 10, value % 10);
  return buf;
}

// `value` is per mille: 537 moves the bar to 53, the division dropping the remainder, and shows
// "53.7%".
void ReportProgress(const ConversionContext& ctx, int32_t value) {
  if (ctx.ui == nullptr) return;
  ctx.ui->SetProgressPosition(value / 10);
  ctx.ui->SetPercentText(FormatPercent(value));
}

void ReportStatus(const ConversionContext& ctx, std::string_view text) {
  if (ctx.ui != nullptr) ctx.ui->SetStatus(text);
}

void ReportStep(const ConversionContext& ctx, std::string_view phase, size_t done, size_t total,
                std::string_view file) {
  if (ctx.ui != nullptr) {
    ctx.ui->Step(phase, static_cast<int>(done), static_cast<int>(total), file);
  }
}

namespace {

std::string AsciiPathText(const std::filesystem::path& path) {
  std::string out;
  for (const char8_t c : path.u8string()) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      // In UTF-8 a character's later bytes have the form 10xxxxxx and are dropped, so C3 A9 gives
      // one '?': C3 writes it, A9 nothing.
      out.push_back(static_cast<char>(b));
    } else if ((b & 0xC0) != 0x80) {
      out.push_back('?');  // one per character, not per byte
    }
  }
  return out;
}

}  // namespace

std::string UserInterface::PathText(const std::filesystem::path& path) {
  return AsciiPathText(path);
}

std::string WithPath(UserInterface* ui, std::string_view format,
                     const std::filesystem::path& path) {
  std::string text(format);
  // The byte search cannot match inside a Shift-JIS character, since '%' (0x25) is never a trail
  // byte.
  const size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  return text.replace(at, 2, ui != nullptr ? ui->PathText(path) : AsciiPathText(path));
}

std::string FillLastHole(std::string_view text, std::string_view with) {
  // Searching from the end skips a "%s" that the path already filled in may itself contain.
  const size_t at = text.rfind("%s");
  if (at == std::string_view::npos) return std::string(text);
  std::string filled(text.substr(0, at));
  filled += with;
  filled += text.substr(at + 2);
  return filled;
}

FailureCause ShowMessageBox(const ConversionContext& ctx, std::string_view text) {
  if (ctx.ui != nullptr) ctx.ui->ShowMessage(text);
  return {std::string(text), {}, 0};
}

FailureCause ShowFailureBox(const ConversionContext& ctx, std::string_view text,
                            const std::filesystem::path& path, int error) {
  if (ctx.ui != nullptr) ctx.ui->ShowFailure(text, path, error);
  return {std::string(text), path, error};
}

void ReportDiagnostic(const ConversionContext& ctx, std::string_view utf8) {
  if (ctx.ui != nullptr) ctx.ui->Diagnostic(utf8);
}

void ReportDetail(const ConversionContext& ctx, std::string_view utf8) {
  if (ctx.ui != nullptr) ctx.ui->Detail(utf8);
}

bool PollCancel(const ConversionContext& ctx) {
  // On one core the front end's thread runs only when the job gives way; with
  // more it has a core of its own, and giving way would only hand the job's
  // core to the picture workers. The cores are counted once.
  static const bool one_core = UsableCores() <= 1;
  // The yield comes before the flag is read, so a cancel set meanwhile is seen by this same call.
  if (one_core) std::this_thread::yield();
  return IsCancelRequested(ctx);
}

}  // namespace zodader
