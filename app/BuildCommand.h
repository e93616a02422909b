// The "build" subcommand: the build window on the command line. It compiles
// FILE into a book beside it with the window's options, prints the book's and
// the log's paths on stdout and the progress on stderr, and exits with the
// build's result code.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vf {

// argv[0] is "build". Answers the build's result code, or 2 for a usage error
// or a replacements file that cannot be read.
int RunBuildCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// The replacement pairs of a file: one pair a line, the text to replace, a
// tab and its replacement ("\r\n" line ends accepted); a line without a tab
// deletes its text, a line whose text is empty is skipped. False when the
// file cannot be read.
bool ReadReplacementPairs(const char* path, std::vector<std::string>& replace,
                          std::vector<std::string>& with);

// The build window's message for a result code other than 0.
std::string BuildResultMessage(unsigned code);

}  // namespace vf
