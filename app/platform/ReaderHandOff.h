// Handing a finished book to the reader. Linux has no reader to launch, so the
// user names one: the stored "reader.command" (an argument list; the first is
// the program, found on PATH). The book's absolute path is added as one more
// argument and the program is started directly (no shell sees the path), with
// stdin and stdout on /dev/null, and not waited for.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vf {

// The key of the reader command in the user defaults.
inline constexpr const char* kReaderCommandKey = "reader.command";

enum class HandOffResult {
    kStarted,
    kNoCommand,    // none stored: nothing happens
    kNotABook,     // the path is not a regular file
    kStartFailed,  // the program cannot be started
};

// Starts command + book; a message on err for kNotABook and kStartFailed.
// The process id of the started program goes to *pid when pid is not null.
HandOffResult HandOffBook(const std::vector<std::string>& command, const std::string& book,
                          std::FILE* err, int* pid = nullptr);

}  // namespace vf
