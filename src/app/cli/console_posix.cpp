/*
 * Answers for the standard streams with POSIX calls; ignoring SIGPIPE makes a closed pipe show up
 * as EPIPE.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "app/cli/console.h"

namespace zodader::cli {

void PrepareStandardStreams() {
  std::signal(SIGPIPE, SIG_IGN);
}

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) != 0;
}

bool ReaderWentAway(int error) {
  if (error == EPIPE) return true;
  struct stat out_stat {};
  // Without an errno value, standard output being a pipe decides.
  return error == 0 && fstat(STDOUT_FILENO, &out_stat) == 0 && S_ISFIFO(out_stat.st_mode);
}

}  // namespace zodader::cli
