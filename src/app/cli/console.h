// The process's standard streams on each system: what they are connected to and
// how bytes reach them. The commands write UTF-8 (or the bytes of a file) with
// stdio; this layer makes those bytes arrive unchanged on Linux and on Windows.
#pragma once

#include <cstdio>

namespace zodader::cli {

// Once, before anything is written. POSIX: a closed pipe makes writes fail
// instead of killing the process. Windows: standard output and error carry bytes
// as they are (no LF -> CR LF), and a console shows them as UTF-8 and takes the
// progress line's cursor controls.
void PrepareStandardStreams();

// Whether `stream` is a terminal a person reads (a console on Windows; the NUL
// device, a file and a pipe are none).
bool IsTerminal(std::FILE* stream);

// Whether a failed write to standard output with `error` (an errno value, 0
// when unknown) means only that the reader went away (`zodader ... | head`).
bool ReaderWentAway(int error);

}  // namespace zodader::cli
