/*
 * Registers the subcommand that prints one of two built-in name tables to stdout, chosen by a
 * required argument that the parser checks against the two accepted words before the callback
 * runs.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "app/cli/commands.h"
#include "image/image_names.h"
#include "scenario/scenario_names.h"

namespace zodader::cli {

void AddNamesCommand(CLI::App& app, int* status) {
  auto* cmd =
      app.add_subcommand("names", "Print a fixed name table, one name a line, in record order");
  auto which = std::make_shared<std::string>();
  cmd->add_option("table", *which, "images or scenarios")
      ->required()
      ->check(CLI::IsMember({"images", "scenarios"}));
  cmd->callback([which, status] {
    if (*which == "images") {
      // The precision argument limits printf to the name's own length, so no terminating zero is
      // needed.
      for (auto name : ImageNameTable)
        std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    } else {
      for (auto name : ScenarioNameTable)
        std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    }
    *status = kExitOk;
  });
}

}  // namespace zodader::cli
