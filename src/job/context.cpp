#include "job/context.h"

#include <cstdio>
#include <thread>

#include "common/texts.h"

namespace zodader {

void UserInterface::UnclosedExpression(std::string_view, uint32_t) {
  ShowMessage(texts::kLevelNotZero);
}

std::string FormatPercent(int32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%d%%", value / 10, value % 10);
  return buf;
}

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

bool PollCancel(const ConversionContext& ctx) {
  std::this_thread::yield();
  return CancelRequested(ctx);
}

}  // namespace zodader
