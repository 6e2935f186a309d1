#include <CLI/CLI.hpp>

#include "app/cli/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"zodader: converts a Windows visual-novel game's pictures and scenario into Palm databases"};
  app.require_subcommand(1);
  int status = 0;
  zodader::cli::AddConvertCommand(app, &status);
  zodader::cli::AddNamesCommand(app, &status);
  zodader::cli::AddListCommand(app, &status);
  zodader::cli::AddRenderCommand(app, &status);
  zodader::cli::AddSampleGameCommand(app, &status);
  zodader::cli::AddInfoCommand(app, &status);
  zodader::cli::AddVerifyCommand(app, &status);
  zodader::cli::AddDisasmCommand(app, &status);
  zodader::cli::AddExtractCommand(app, &status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : zodader::cli::kExitUsage;
  }
  return status;
}
