/*
 * Builds the one version text that both the version subcommand and the --version flag print.
 */
#include <cstdio>
#include <string>

#include "app/cli/commands.h"
#include "zodader_version.h"

namespace zodader::cli {

std::string VersionText() {
  return std::string("zodader ") + ZODADER_VERSION_TEXT + " (build " +
         std::to_string(ZODADER_VERSION_BUILD) + ")";
}

void AddVersionCommand(CLI::App& app, int* status) {
  auto* cmd = app.add_subcommand("version", "Print the version (as --version does)");
  // The flush forces the buffered line out here, so that a full disk or closed pipe shows in the
  // exit status.
  cmd->callback([status] {
    std::printf("%s\n", VersionText().c_str());
    *status = std::fflush(stdout) == 0 ? kExitOk : kExitWriteFailed;
  });
}

}  // namespace zodader::cli
