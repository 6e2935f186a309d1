#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/console.h"
#include "zodader_version.h"

namespace zodader::cli {

std::filesystem::path ArgumentPath(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

CLI::Validator ExistingFileArgument() {
  return CLI::Validator(
      [](std::string& arg) {
        std::error_code ec;
        const auto status = std::filesystem::status(ArgumentPath(arg), ec);
        if (!std::filesystem::exists(status)) return "File does not exist: " + arg;
        if (std::filesystem::is_directory(status)) return "File is actually a directory: " + arg;
        return std::string();
      },
      "FILE");
}

int RunCommandLine(int argc, char** argv) {
  // Named here, so that the usage line says "zodader" however the program was started.
  CLI::App app{
      "zodader: converts a Windows visual-novel game's pictures and scenario into Palm databases",
      "zodader"};
  // A usage error is one line like every other error; subcommands inherit this.
  app.failure_message([](const CLI::App* top, const CLI::Error& e) {
    const auto chosen = top->get_subcommands();
    const std::string where = chosen.empty() ? std::string() : chosen.front()->get_name() + " ";
    return "zodader: error: " + std::string(e.what()) + " (see zodader " + where + "--help)\n";
  });
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 all is well; 1 convert did not write every database of its scope (its "
      "last line says which and why), or info, verify or diff found a problem or a "
      "difference, or the output could not be written; 2 bad usage; 130 cancelled.");
  app.set_version_flag("--version", VersionText());
  int status = 0;
  AddConvertCommand(app, &status);
  AddNamesCommand(app, &status);
  AddListCommand(app, &status);
  AddRenderCommand(app, &status);
  AddSampleGameCommand(app, &status);
  AddInfoCommand(app, &status);
  AddVerifyCommand(app, &status);
  AddDisasmCommand(app, &status);
  AddDiffCommand(app, &status);
  AddExtractCommand(app, &status);
  AddPdtCommand(app, &status);
  AddStoryCommand(app, &status);
  AddVersionCommand(app, &status);
  if (argc <= 1) {
    // Nothing asked: the help, as for a usage error.
    std::fputs(app.help().c_str(), stdout);
    return kExitUsage;
  }
  // A mistyped command is named as such, not as "a subcommand is required".
  if (argv[1][0] != '-') {
    const auto known = app.get_subcommands([&](CLI::App* sub) { return sub->check_name(argv[1]); });
    if (known.empty()) {
      std::fprintf(stderr, "zodader: error: %s: no such command (see zodader --help)\n", argv[1]);
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }
  // What a command printed must have reached its destination (a full disk, a
  // closed pipe or /dev/full): else the run failed, whatever the command said.
  // A reader that went away (`zodader ... | head`) is no failure to report.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    if (!ReaderWentAway(error)) {
      std::fprintf(stderr, "zodader: error: standard output: %s\n",
                   error != 0 ? std::strerror(error) : "write error");
      if (status == 0) status = kExitWriteFailed;
    }
  }
  return status;
}

}  // namespace zodader::cli
