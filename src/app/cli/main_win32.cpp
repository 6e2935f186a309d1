// The arguments come from the wide command line, so that names beyond the ANSI
// code page (a Japanese folder on an English system) reach the commands intact,
// as UTF-8 like on Linux.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/console.h"

int wmain(int argc, wchar_t** argv) {
  zodader::cli::PrepareStandardStreams();
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    // Fails on a lone surrogate: such a name could not be given back unchanged.
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], -1, nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) {
      std::fprintf(stderr, "zodader: error: argument %d is not valid Unicode\n", i);
      return zodader::cli::kExitUsage;
    }
    std::string arg(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], -1, arg.data(), n, nullptr,
                        nullptr);
    arg.resize(static_cast<size_t>(n - 1));  // without the terminating NUL
    args.push_back(std::move(arg));
  }
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return zodader::cli::RunCommandLine(argc, pointers.data());
}
