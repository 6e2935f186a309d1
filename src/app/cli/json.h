// A small JSON writer for the command line's --json output.
#pragma once

#include <string>
#include <string_view>

namespace zodader::cli {

// `text` as a JSON string literal, quotes included. Control characters, the
// quote and the backslash are escaped; a byte that is not part of valid UTF-8
// (a file name need not be) becomes U+FFFD, so the output is always valid JSON.
std::string JsonString(std::string_view text);

}  // namespace zodader::cli
