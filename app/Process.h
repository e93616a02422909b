// Running another program: by its name on PATH with its arguments as given,
// never through a shell, so no argument can change what runs.
#pragma once

#include <string>
#include <vector>

namespace vf {

// Runs argv[0] with argv and waits for it; input, when given, is written to
// its standard input (a program that stops reading early is no error). The
// exit status, 128 + the signal that ended it, or -1 when it cannot start.
int RunProgram(const std::vector<std::string>& argv, const std::string* input = nullptr);

}  // namespace vf
