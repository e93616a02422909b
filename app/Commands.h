// The volumeforge command line: one subcommand per tool of the application,
// standing in for its windows. Progress and messages go to stderr, the paths
// of what was written to stdout; the exit code is the tool's own result code,
// and 2 is a usage error.
#pragma once

#include <cstdio>

namespace vf {

// Exit code of a usage error (unknown subcommand, bad or missing argument).
inline constexpr int kUsageError = 2;

// Runs one command line; argv[0] is the program name. Output goes to the given
// streams so tests can run it in-process.
int RunCommandLine(int argc, const char* const* argv, std::FILE* out = stdout,
                   std::FILE* err = stderr);

}  // namespace vf
