#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <initializer_list>

#include "app/cli/console.h"

namespace zodader::cli {

namespace {

HANDLE HandleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

}  // namespace

void PrepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    if (IsConsole(h) && GetConsoleMode(h, &mode)) {
      SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
}

bool IsTerminal(std::FILE* stream) {
  // Not _isatty: it says yes for every character device, NUL among them.
  return IsConsole(HandleOf(stream));
}

bool ReaderWentAway(int error) {
  // The C library reports a write into a pipe whose reader closed as EPIPE, or
  // as EINVAL with the system's ERROR_NO_DATA behind it.
  if (error == EPIPE) return true;
  return (error == 0 || error == EINVAL) && GetFileType(HandleOf(stdout)) == FILE_TYPE_PIPE;
}

}  // namespace zodader::cli
