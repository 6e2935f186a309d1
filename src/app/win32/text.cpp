/*
 * Converts between the job's byte encodings and the UTF-16 that the W functions take, and words
 * error numbers for display. Both byte-to-wide conversions go through ToWide, and MarkedToWide
 * picks one of them for each piece that SplitMarked returns. ErrnoText looks up a Windows error,
 * takes its wording from SystemErrorText and falls back on strerror.
 */
#include "app/win32/text.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "app/win32/dialog_texts.h"

namespace zodader::win32 {
namespace {

// The first call has no output buffer and only returns the length in UTF-16 units; the second
// fills a string of that size. Because the byte count is passed, `bytes` needs no terminator.
// Empty input returns early, since the API treats a length of 0 as an error.
std::wstring ToWide(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int wide = MultiByteToWideChar(code_page, 0, bytes.data(), length, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring out(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), length, out.data(), wide);
  return out;
}

}  // namespace

std::wstring ShiftJisToWide(std::string_view sjis) {
  constexpr UINT kShiftJis = 932;
  return ToWide(kShiftJis, sjis);
}

std::wstring Utf8ToWide(std::string_view utf8) {
  return ToWide(CP_UTF8, utf8);
}

std::string WideToShiftJis(std::wstring_view wide) {
  if (wide.empty()) return {};
  constexpr UINT kShiftJis = 932;
  const int length = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(kShiftJis, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(kShiftJis, 0, wide.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring MarkedToWide(std::string_view marked) {
  std::wstring out;
  for (const TextPiece& piece : SplitMarked(marked)) {
    out += piece.utf8 ? Utf8ToWide(piece.bytes) : ShiftJisToWide(piece.bytes);
  }
  return out;
}

std::wstring SystemErrorText(unsigned long error) {
  if (error == 0) return {};
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores the address of its own buffer in `text`, hence the cast
  // of `&text` and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 unexpanded, as no
  // arguments are passed.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring out = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  // System messages usually end in a line break: "Access is denied.\r\n" loses its last two
  // characters here.
  while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) {
    out.pop_back();
  }
  return out;
}

}  // namespace zodader::win32

namespace zodader::win32 {

std::wstring ErrnoText(int error) {
  if (error == 0) return {};
  // "An operation is not supported on a directory" (not in every SDK's headers).
  constexpr DWORD kErrorDirectoryNotSupported = 336;
  struct Same {
    int errno_value;
    DWORD windows;
  };
  static constexpr Same kSame[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_FILE_EXISTS},
      {ENOSPC, ERROR_DISK_FULL},
      {EROFS, ERROR_WRITE_PROTECT},
      {ENOTDIR, ERROR_DIRECTORY},
      {EISDIR, kErrorDirectoryNotSupported},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EIO, ERROR_IO_DEVICE},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {EBUSY, ERROR_BUSY},
  };
  // EPERM, for example, gets the wording of ERROR_ACCESS_DENIED. A number without a row, or whose
  // row yields no text, reaches strerror.
  for (const Same& same : kSame) {
    if (same.errno_value != error) continue;
    std::wstring text = SystemErrorText(same.windows);
    if (!text.empty()) return text;
  }
  return Utf8ToWide(std::strerror(error));
}

}  // namespace zodader::win32
