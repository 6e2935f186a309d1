#include "job/context.h"

#include <cstdio>
#include <thread>

namespace zodader {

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

bool PollCancel(const ConversionContext& ctx) {
  std::this_thread::yield();
  return CancelRequested(ctx);
}

}  // namespace zodader
