// The tests that need what only a POSIX system offers (a shell to run the
// command line as a user does, fork, signals, FIFOs, resource limits, the Perl
// and Python references) skip themselves on Windows, saying what they need;
// every other test runs on both systems.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#define ZODADER_SKIP_ON_WINDOWS(needs) GTEST_SKIP() << "needs " needs ", which Windows lacks"
#else
#define ZODADER_SKIP_ON_WINDOWS(needs) static_cast<void>(0)
#endif
