#include "common/live_files.h"

#include <atomic>
#include <cstring>
#include <string>

#include "common/native_file.h"

namespace zodader {
namespace {

// Fixed storage, so that a signal handler can delete the entries without
// allocating or locking. A slot is free (0), being filled (1) or live (2).
// Initialised at compile time: a start-up loop over the 768 KiB would make
// every page of it resident in every run.
constexpr int kLiveSlots = 192;
constexpr size_t kLivePathChars = 4096;
struct LiveSlot {
  std::atomic<int> state{0};
  bool folder = false;
  native::PathChar path[kLivePathChars]{};
};
constinit LiveSlot g_live[kLiveSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// Set once the handler has begun removing the live entries; counts the
// creations (record, then create) in progress on other threads.
std::atomic<int> g_stopping{0};
std::atomic<int> g_creating{0};

}  // namespace

namespace live {

int Register(const std::filesystem::path& path, bool folder) {
  const auto& s = path.native();
  if (s.size() >= kLivePathChars) return -1;
  for (int i = 0; i < kLiveSlots; ++i) {
    int expected = 0;
    if (g_live[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(g_live[i].path, s.c_str(), (s.size() + 1) * sizeof(native::PathChar));
      g_live[i].folder = folder;
      g_live[i].state.store(2);
      return i;
    }
  }
  return -1;
}

void Unregister(int slot) {
  if (slot >= 0) g_live[slot].state.store(0);
}

CreationScope::CreationScope() {
  g_creating.fetch_add(1);
  allowed_ = g_stopping.load() == 0;
}

CreationScope::~CreationScope() {
  g_creating.fetch_sub(1);
}

}  // namespace live

void RemoveLiveTemporariesNow() {
  g_stopping.store(1);
  for (int waited = 0; waited < 200 && g_creating.load() != 0; ++waited) native::PauseBriefly();
  // Files first, then the folders they were in.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = kLiveSlots - 1; i >= 0; --i) {
      if (g_live[i].state.load() != 2 || g_live[i].folder != (pass == 1)) continue;
      if (pass == 0) {
        native::RemoveFileNow(g_live[i].path);
      } else {
        native::RemoveFolderNow(g_live[i].path);
      }
    }
  }
}

}  // namespace zodader
