// A user interface that shows nothing, for benchmarks of whole conversions.
#pragma once

#include <string_view>

#include "app/conversion_job.h"

namespace zodader::bench {

class QuietUi : public JobUserInterface {
 public:
  void SetProgressPosition(int) override {}
  void SetPercentText(std::string_view) override {}
  void SetStatus(std::string_view) override {}
  void SetStartCaption(std::string_view) override {}
  void SetCursor(CursorKind) override {}
  void ShowMessage(std::string_view) override {}
};

}  // namespace zodader::bench
