/*
 * Prepares the streams first, since even usage errors write to them.
 */
#include "app/cli/commands.h"
#include "app/cli/console.h"

int main(int argc, char** argv) {
  zodader::cli::PrepareStandardStreams();
  return zodader::cli::RunCommandLine(argc, argv);
}
