// The command line's subcommands; each file adds one to the app.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

namespace zodader::cli {

// The whole command line: `argv` in UTF-8, argv[0] the program; the exit status.
int RunCommandLine(int argc, char** argv);

// Each returns the exit status through `*status` once its callback ran.
void AddConvertCommand(CLI::App& app, int* status);
void AddNamesCommand(CLI::App& app, int* status);
void AddListCommand(CLI::App& app, int* status);
void AddRenderCommand(CLI::App& app, int* status);
void AddSampleGameCommand(CLI::App& app, int* status);
void AddInfoCommand(CLI::App& app, int* status);
void AddVerifyCommand(CLI::App& app, int* status);
void AddDisasmCommand(CLI::App& app, int* status);
void AddDiffCommand(CLI::App& app, int* status);
void AddExtractCommand(CLI::App& app, int* status);
void AddPdtCommand(CLI::App& app, int* status);
void AddStoryCommand(CLI::App& app, int* status);
void AddVersionCommand(CLI::App& app, int* status);

// The path an argument names. Arguments are UTF-8 on every system; a plain
// std::string would be read in the C library's code page on Windows.
std::filesystem::path ArgumentPath(std::string_view utf8);
// CLI::ExistingFile over ArgumentPath: the argument names something that is not
// a folder.
CLI::Validator ExistingFileArgument();

// The game folder, or the folder of the gameexe.ini the user named (--game).
std::filesystem::path GameFolderFrom(const std::string& arg);

// "zodader 0.1.0 (build 1216)", from the project version.
std::string VersionText();

inline constexpr int kExitOk = 0;
inline constexpr int kExitWriteFailed = 1;
// The inspection commands: a problem found, or the databases differ.
inline constexpr int kExitProblem = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCancelled = 130;

}  // namespace zodader::cli
