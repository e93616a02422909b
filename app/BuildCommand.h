// The "build" subcommand: the build window on the command line. The window
// loads the stored settings; the options given change its controls; Go!
// stores them and compiles FILE into a book beside it. The book's and the
// log's paths go to stdout, the status lines, messages and alerts to stderr,
// and the exit code is the build's result code.
#pragma once

#include <cstdio>

#include "app/VolumeForgeWindowController.h"

namespace vf {

// argv[0] is "build". Answers the build's result code, or 2 for a usage error
// or a replacements file that cannot be read.
int RunBuildCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
// The same with the builders made by makeEngine (the compiler's above).
int RunBuildCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                    const BuildEngineFactory& makeEngine);

}  // namespace vf
