// The "preferences" subcommand: the stored settings by readable name: list
// them, get one, set one, or reset some to their defaults. The open-at-launch
// switches that the preferences window shows are set through its check boxes.
#pragma once

#include <cstdio>

namespace vf {

// argv[0] is "preferences". 0; 1 the store cannot be used; 2 usage.
int RunPreferencesCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vf
