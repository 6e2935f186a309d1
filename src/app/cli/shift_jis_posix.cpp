#include <iconv.h>

#include <cerrno>

#include "app/cli/shift_jis.h"

namespace zodader::cli {

namespace {

// Converts `text` with iconv from `from` to `to`. A sequence it cannot convert
// becomes one '?', and `skip` steps over it (at least one byte). Without the
// conversion (no such iconv) the text is returned as it is.
template <typename Skip>
std::string Convert(std::string_view text, const char* to, const char* from, Skip skip) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  std::string in(text);
  char* inp = in.data();
  size_t inleft = in.size();
  char buf[1024];
  while (inleft > 0) {
    char* outp = buf;
    size_t outleft = sizeof buf;
    const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    out.append(buf, static_cast<size_t>(outp - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out.push_back('?');
      skip(inp, inleft);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string ShiftJisToUtf8(std::string_view sjis) {
  // A byte that is not Shift-JIS: one '?' and go on with the next byte.
  return Convert(sjis, "UTF-8", "CP932", [](char*& p, size_t& left) {
    ++p;
    --left;
  });
}

std::string Utf8ToShiftJis(std::string_view utf8) {
  // One '?' for the whole character: its lead byte and its continuation bytes.
  return Convert(utf8, "CP932", "UTF-8", [](char*& p, size_t& left) {
    do {
      ++p;
      --left;
    } while (left > 0 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80);
  });
}

}  // namespace zodader::cli
