// The "check-updates" subcommand: the "Check For Updates..." menu item on the
// command line. It reads the update feed and says which build the updater
// delegate would offer; it never downloads, installs or runs anything.
#pragma once

#include <cstdio>

namespace vf {

// argv[0] is "check-updates". 0 checked; 1 no feed is known, or the feed
// cannot be read or is damaged; 2 a usage error.
int RunUpdateCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vf
