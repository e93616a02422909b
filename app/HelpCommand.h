// The "help" subcommand: the help window on the command line. The page is
// assembled as the window assembles it and shown as text at a topic, or
// written out as HTML for a browser.
#pragma once

#include <cstdio>

namespace vf {

// argv[0] is "help". 0 shown or written; 1 the help cannot be read, the topic
// is unknown or the page cannot be written; 2 a usage error.
int RunHelpCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vf
