// The "replacements" subcommand: the build window's replacements editor.
// Every change opens the editor on the stored pairs, edits its ten rows and
// presses Done, which stores the filled rows in order.
#pragma once

#include <cstdio>

namespace vf {

// argv[0] is "replacements". 0; 1 the store or a file cannot be used, or the
// rows are full; 2 usage.
int RunReplacementsCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vf
