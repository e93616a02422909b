/*
 * Checks that the book is a regular file, then starts the reader command with the book as its last
 * argument, reporting failures on err.
 */
#include "app/platform/ReaderHandOff.h"

#include <sys/stat.h>

#include <cstring>

#include "app/platform/Process.h"

namespace vf {

HandOffResult HandOffBook(const std::vector<std::string>& command, const std::string& book,
                          std::FILE* err, int* pid) {
    if (command.empty() || command[0].empty()) return HandOffResult::kNoCommand;
    struct stat st;
    // stat follows links, so a link to a regular file is accepted.
    if (stat(book.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(err, "volumeforge: the book is not handed to the reader: %s is not a file\n",
                     book.c_str());
        return HandOffResult::kNotABook;
    }
    std::vector<std::string> argv = command;
    // The command {"view", "-n"} with "/b/my book" gives three arguments; the space does not split
    // the path.
    argv.push_back(book);
    ProgramOptions options;
    options.quiet = true;
    int error = 0;
    const pid_t child = StartProgram(argv, options, &error);
    if (error != 0) {
        std::fprintf(err, "volumeforge: cannot start the reader '%s': %s\n", command[0].c_str(),
                     std::strerror(error));
        return HandOffResult::kStartFailed;
    }
    if (pid) *pid = child;
    return HandOffResult::kStarted;
}

}  // namespace vf
