// The "analyze" subcommand: the Document Analyzer on the command line, with
// the analyzer window's options as flags and their defaults.
#pragma once

#include <cstdio>

namespace vf {

// argv[0] is "analyze". Answers the engine's result code, or 2 for a usage error.
int RunAnalyzeCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vf
