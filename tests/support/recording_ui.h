// A user interface that records every call, for tests of the job and converters.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/conversion_job.h"

namespace zodader::testing {

// Text kinds fill text and leave number 0; kPosition and kCursor fill number and leave text empty,
// so whole events compare with ==.
struct UiEvent {
  enum Kind { kPosition, kPercent, kStatus, kCaption, kCursor, kMessage, kResult } kind;
  std::string text;
  int number = 0;
  bool operator==(const UiEvent&) const = default;
};

class RecordingUi : public JobUserInterface {
 public:
  void SetProgressPosition(int position) override { Add({UiEvent::kPosition, {}, position}); }
  void SetPercentText(std::string_view text) override {
    Add({UiEvent::kPercent, std::string(text)});
  }
  void SetStatus(std::string_view text) override { Add({UiEvent::kStatus, std::string(text)}); }
  void SetStartCaption(std::string_view text) override {
    Add({UiEvent::kCaption, std::string(text)});
  }
  void SetCursor(CursorKind c) override {
    // The cursor is stored as a number: 1 for Wait, 0 for any other kind.
    Add({UiEvent::kCursor, {}, c == CursorKind::Wait ? 1 : 0});
  }
  void ShowMessage(std::string_view text) override { Add({UiEvent::kMessage, std::string(text)}); }
  void ShowResult(std::string_view text) override { Add({UiEvent::kResult, std::string(text)}); }
  bool ListingKeyHeld() override { return listing_key; }

  std::vector<UiEvent> Events() {
    // Copied under the lock, so callers can loop over the result while Add appends.
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> Texts(UiEvent::Kind kind);
  std::vector<int> Positions();

  // Read without the mutex, so set it before another thread can call ListingKeyHeld.
  bool listing_key = false;
  // Called after each recorded event (outside the lock), e.g. to cancel mid-run.
  std::function<void(const UiEvent&)> on_event;

 private:
  void Add(UiEvent e) {
    {
      // The inner block releases the mutex before on_event runs; std::mutex is not recursive, so a
      // callback that calls Events() would otherwise deadlock.
      std::lock_guard lock(mutex_);
      events_.push_back(e);
    }
    if (on_event) on_event(e);
  }
  std::mutex mutex_;
  std::vector<UiEvent> events_;
};

}  // namespace zodader::testing
