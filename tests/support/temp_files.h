// Files and folders for tests: a temporary folder removed with its contents,
// whole-file reads and writes, and the output of a shell command (POSIX: the
// tests that run one skip themselves on Windows, see posix_only.h).
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zodader::testing {

struct TempDir {
  explicit TempDir(std::string_view prefix = "zodader-test") {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() /
           (std::string(prefix) + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
};

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes, creating the parent folders.
inline void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::string> FolderContents(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// Standard output of a shell command ("" when it cannot be started).
inline std::string RunCommand(const std::string& command) {
#ifdef _WIN32
  std::fprintf(stderr, "RunCommand(%s): no POSIX shell; the test should have skipped\n",
               command.c_str());
  std::abort();
#endif
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

// The path in single quotes, for a shell command.
inline std::string ShellQuoted(const std::filesystem::path& p) {
  std::string s = p.string();
  s.insert(s.begin(), '\'');
  s.push_back('\'');
  return s;
}

struct ShellResult {
  int status = -1;  // the exit status, -1 when the shell did not exit
  std::string out;
  std::string err;
};

// Runs `script` in a subshell with no input; its standard output and error go
// through files in `folder`.
inline ShellResult RunShell(const std::filesystem::path& folder, const std::string& script) {
  const std::filesystem::path out = folder / "stdout.txt";
  const std::filesystem::path err = folder / "stderr.txt";
  const std::string cmd =
      "(" + script + ") >" + ShellQuoted(out) + " 2>" + ShellQuoted(err) + " </dev/null";
  ShellResult r;
#ifdef _WIN32
  std::fprintf(stderr, "RunShell(%s): no POSIX shell; the test should have skipped\n", cmd.c_str());
  std::abort();
#else
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  const std::vector<uint8_t> o = ReadAll(out);
  const std::vector<uint8_t> e = ReadAll(err);
  r.out.assign(o.begin(), o.end());
  r.err.assign(e.begin(), e.end());
  return r;
}

#ifdef ZODADER_CLI
// The command line under test with `args` (already quoted for the shell).
inline ShellResult RunCli(const std::filesystem::path& folder, const std::string& args) {
  return RunShell(folder, ShellQuoted(ZODADER_CLI) + " " + args);
}
#endif

}  // namespace zodader::testing
