// A small Windows program over the file-safety library, for run_wine_lock.sh:
// it takes an output folder's lock and holds a live temporary file, or looks for
// stale temporaries, so that the test can set it against the Linux command line.
//
//   lock_probe try FOLDER          exit 0 when the lock was taken, 1 busy, 2 unavailable
//   lock_probe hold FOLDER GO [NAME]  takes the lock, writes FOLDER\NAME (ulvseen.pdb) through
//                                  the atomic writer, creates GO.reached, waits for GO, commits
//   lock_probe stale FOLDER        removes stale temporaries; prints how many
#include <windows.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/files.h"

namespace fs = std::filesystem;
using zodader::FolderLock;

namespace {

const char* Name(FolderLock::Outcome outcome) {
  switch (outcome) {
    case FolderLock::Outcome::kAcquired:
      return "acquired";
    case FolderLock::Outcome::kBusy:
      return "busy";
    case FolderLock::Outcome::kUnavailable:
      return "unavailable";
  }
  return "?";
}

int Try(const fs::path& folder) {
  const FolderLock lock = FolderLock::Acquire(folder);
  std::printf("%s\n", Name(lock.outcome()));
  return lock.outcome() == FolderLock::Outcome::kAcquired ? 0
         : lock.outcome() == FolderLock::Outcome::kBusy   ? 1
                                                          : 2;
}

int Hold(const fs::path& folder, const fs::path& go, const fs::path& name) {
  const FolderLock lock = FolderLock::Acquire(folder);
  std::printf("%s\n", Name(lock.outcome()));
  std::fflush(stdout);
  if (lock.outcome() != FolderLock::Outcome::kAcquired) return 1;
  zodader::AtomicFileWriter writer(folder / name);
  constexpr std::string_view kBytes{"written under wine\n"};
  if (!writer.Write({reinterpret_cast<const uint8_t*>(kBytes.data()), kBytes.size()})) return 3;
  fs::path reached = go;
  reached += ".reached";
  CloseHandle(CreateFileW(reached.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  std::error_code ec;
  for (int waited = 0; !fs::exists(go, ec); ++waited) {
    if (waited > 60000) return 4;
    Sleep(5);
  }
  return writer.Commit() ? 0 : 5;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 2 ? argv[1] : L"";
  if (command == L"try" && argc == 3) return Try(argv[2]);
  if (command == L"hold" && (argc == 4 || argc == 5)) {
    return Hold(argv[2], argv[3], argc == 5 ? argv[4] : L"ulvseen.pdb");
  }
  if (command == L"stale" && argc == 3) {
    constexpr std::array<std::string_view, 2> kTargets{"ulvpdt.pdb", "ulvseen.pdb"};
    std::printf("%d\n", zodader::RemoveStaleTemporaries(argv[2], kTargets));
    return 0;
  }
  std::fprintf(stderr, "usage: lock_probe try|hold|stale FOLDER [GO [NAME]]\n");
  return 64;
}
