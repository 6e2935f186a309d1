/*
 * Filters a copy of the recorded events by kind, in recording order, so events added meanwhile by
 * another thread do not disturb the loops.
 */
#include "support/recording_ui.h"

namespace zodader::testing {

std::vector<std::string> RecordingUi::Texts(UiEvent::Kind kind) {
  std::vector<std::string> out;
  for (const auto& e : Events()) {
    if (e.kind == kind) out.push_back(e.text);
  }
  return out;
}

std::vector<int> RecordingUi::Positions() {
  std::vector<int> out;
  for (const auto& e : Events()) {
    if (e.kind == UiEvent::kPosition) out.push_back(e.number);
  }
  return out;
}

}  // namespace zodader::testing
