#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/cli/commands.h"
#include "zodader_version.h"

int main(int argc, char** argv) {
  // A closed pipe (`zodader ... | head`) makes writes fail instead of killing the
  // process halfway through writing a file.
  std::signal(SIGPIPE, SIG_IGN);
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
  app.set_version_flag("--version", zodader::cli::VersionText());
  int status = 0;
  zodader::cli::AddConvertCommand(app, &status);
  zodader::cli::AddNamesCommand(app, &status);
  zodader::cli::AddListCommand(app, &status);
  zodader::cli::AddRenderCommand(app, &status);
  zodader::cli::AddSampleGameCommand(app, &status);
  zodader::cli::AddInfoCommand(app, &status);
  zodader::cli::AddVerifyCommand(app, &status);
  zodader::cli::AddDisasmCommand(app, &status);
  zodader::cli::AddDiffCommand(app, &status);
  zodader::cli::AddExtractCommand(app, &status);
  zodader::cli::AddPdtCommand(app, &status);
  zodader::cli::AddStoryCommand(app, &status);
  zodader::cli::AddVersionCommand(app, &status);
  if (argc <= 1) {
    // Nothing asked: the help, as for a usage error.
    std::fputs(app.help().c_str(), stdout);
    return zodader::cli::kExitUsage;
  }
  // A mistyped command is named as such, not as "a subcommand is required".
  if (argv[1][0] != '-') {
    const auto known = app.get_subcommands([&](CLI::App* sub) { return sub->check_name(argv[1]); });
    if (known.empty()) {
      std::fprintf(stderr, "zodader: error: %s: no such command (see zodader --help)\n", argv[1]);
      return zodader::cli::kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : zodader::cli::kExitUsage;
  }
  // What a command printed must have reached its destination (a full disk, a
  // closed pipe or /dev/full): else the run failed, whatever the command said.
  // A reader that went away (`zodader ... | head`) is no failure to report.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    struct stat out_stat {};
    const bool pipe = fstat(STDOUT_FILENO, &out_stat) == 0 && S_ISFIFO(out_stat.st_mode);
    if (error != EPIPE && !(error == 0 && pipe)) {
      std::fprintf(stderr, "zodader: error: standard output: %s\n",
                   error != 0 ? std::strerror(error) : "write error");
      if (status == 0) status = zodader::cli::kExitWriteFailed;
    }
  }
  return status;
}
