// Running another program: by its name on PATH with its arguments as given,
// never through a shell, so no argument can change what runs. The program
// starts with the signal mask and dispositions a fresh program has, whatever
// this process blocks or ignores.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vf {

struct ProgramOptions {
    // Written to its standard input (a program that stops reading early is no
    // error); when null, stdin is this process's, or /dev/null if quiet.
    const std::string* input = nullptr;
    // stdin (unless input is given) and stdout on /dev/null.
    bool quiet = false;
};

// Starts argv[0] with argv and does not wait for it: its process id, or -1
// with the reason (an errno value) in *error when it cannot start. With
// options.input, *inputFd gets the write end of its stdin, for the caller to
// write and close.
pid_t StartProgram(const std::vector<std::string>& argv, const ProgramOptions& options, int* error,
                   int* inputFd = nullptr);

// Starts argv[0] and waits for it, writing input to its stdin when given. The
// exit status, 128 + the signal that ended it, or -1 when it cannot start.
int RunProgram(const std::vector<std::string>& argv, const std::string* input = nullptr);

}  // namespace vf
